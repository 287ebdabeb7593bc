// The picture-file fixture with the graphics screen open the way the
// program opens it again after a text screen, a mode set, and key scripts
// that can hold Shift down.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/modes.h"
#include "core/screen.h"
#include "files/files_fixture.h"
#include "tools/adjustments.h"
#include "tools/picture_tools.h"

namespace vorda::test {

class PictoolsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    config.Grafmode = 0;
    ASSERT_GE(register_driver("TEST.BGI"), 0);
    open_graphics();
    core.mode = core.second_mode = 1;
    // A tool still waiting five clock seconds after the last key ends the
    // run, as a headless run of the program does.
    pc::set_input_end(-1);
  }

  // Keys as a script, one every `gap` seconds: key names ("Shift+Left"
  // holds Shift while the key is read) or, in quotes, texts typed key by key.
  static void keys(const std::vector<std::string>& items, double gap = 0.05) {
    std::vector<pc::ScriptedKey> out;
    double t = pc::now_seconds() + gap;
    auto add = [&](pc::KeyPair k, uint8_t flags) {
      out.push_back(pc::ScriptedKey{pc::seconds_to_ticks(t), k, flags});
      t += gap;
    };
    for (const auto& item : items) {
      if (item.size() >= 2 && item.front() == '"') {
        for (char c : item.substr(1, item.size() - 2)) add(pc::KeyPair{static_cast<uint8_t>(c), 0}, 0);
        continue;
      }
      const bool shift = item.rfind("Shift+", 0) == 0;
      auto k = pc::key_pair_for(item, false);
      if (!k) ADD_FAILURE() << "unknown key " << item;
      else add(*k, shift ? 0x02 : 0);
    }
    pc::set_key_script(out);
  }
  // Runs f; false when it was still waiting for a key after the script.
  static bool ran_out(const std::function<void()>& f) {
    try {
      f();
    } catch (const pc::Halt&) {
      return true;
    }
    return false;
  }

  static uint16_t px(int x, int y) { return pc::graph::get_pixel(x, y); }
  static void paint(const std::function<uint16_t(int, int)>& v) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pc::graph::put_pixel(x, y, v(x, y));
  }
  static uint16_t gray(int g) { return rgb15(g, g, g); }
  // A 16-bit picture as the station saves it, from a pixel function.
  static std::vector<uint8_t> picture16(int w, int h, const std::function<uint16_t(int, int)>& v) {
    std::vector<uint8_t> body;
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) {
        const uint16_t p = v(x, y);
        body.push_back(static_cast<uint8_t>(p));
        body.push_back(static_cast<uint8_t>(p >> 8));
      }
    return bmp_bytes(make_bmp_header(16, w, h - 1), body);
  }
  // A saved 16-bit file read back: pixel (x, y) from the top-left.
  struct Saved {
    int width = 0, rows = 0;
    std::vector<uint16_t> px;
    uint16_t at(int x, int y) const { return px[static_cast<size_t>((rows - 1 - y) * width + x)]; }
  };
  Saved saved(const std::string& host_name) const {
    const std::vector<uint8_t> b = file(host_name);
    Saved s;
    if (b.size() < 54) return s;
    s.width = static_cast<int>(le32(b, 18));
    s.rows = static_cast<int>((b.size() - 54) / (2 * static_cast<size_t>(s.width)));
    for (size_t at = 54; at + 1 < b.size(); at += 2) s.px.push_back(le16(b, at));
    return s;
  }
};

}  // namespace vorda::test
