// The picture-file test PC, set up for composing: a colour SSTV second
// mode, a transmit directory TX\, a receive directory RX\, the battery
// clock at a fixed time, the composer's state reset.
#pragma once
#include "files/files_fixture.h"

#include <array>
#include <cmath>
#include <map>

#include "compose/effects.h"
#include "compose/interpreter.h"
#include "compose/placement.h"
#include "compose/rows.h"
#include "compose/script.h"
#include "core/random.h"
#include "files/gif.h"
#include "input/tones.h"

namespace vorda::test {

// 2026-05-04 12:34:56 local time, as the battery clock's start.
inline constexpr int64_t kClockStart = 1777898096;

class ComposeTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    pc::set_wall_clock_start(kClockStart);
    core.mode = core.second_mode = 27;
    core.file_context = 255;
    config.sstv_farve_txt = "TX\\";
    config.sstv_bw_txt = "TX\\";
    config.sstv_farve_modtage = "RX\\";
    fs::create_directories(dir / "TX");
    fs::create_directories(dir / "RX");
    seed_random(1);
  }

  static uint16_t px(int x, int y) { return pc::graph::get_pixel(x, y); }
  static std::array<int, 3> rgb(uint16_t v) { return {(v >> 10) & 31, (v >> 5) & 31, v & 31}; }

  // The bounding box of the pixels inside (x1, y1)–(x2, y2) that differ from `background`.
  struct Box {
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
    bool empty() const { return x2 < 0; }
  };
  static Box lit_box(int x1, int y1, int x2, int y2, uint16_t background = 0) {
    Box b;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (px(x, y) != background) {
          b.x1 = std::min(b.x1, x);
          b.y1 = std::min(b.y1, y);
          b.x2 = std::max(b.x2, x);
          b.y2 = std::max(b.y2, y);
        }
    return b;
  }
  static int count(int x1, int y1, int x2, int y2, uint16_t v) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += px(x, y) == v;
    return n;
  }
  static bool screen_black() { return lit_box(0, 0, 639, 479).empty(); }

  // A BMP of the given depth (8, 16 or 24) whose pixel (x, y), y counted
  // from the top, is f(x, y) as a screen colour; `rows` rows with the
  // station's height field (rows − 1) unless height_field is given.
  template <typename F>
  void put_bmp(const std::string& host_name, int bits, int width, int rows, F f, int height_field = -1) {
    std::vector<uint8_t> body;
    if (bits == 8) {
      // The gray entries 0..255 (6-bit values in the file times 4) cover what f gives below.
      for (int k = 0; k < 256; ++k) {
        body.push_back(static_cast<uint8_t>(4 * (k & 63)));
        body.push_back(static_cast<uint8_t>(4 * (k & 63)));
        body.push_back(static_cast<uint8_t>(4 * (k & 63)));
        body.push_back(0);
      }
    }
    const int row_bytes = static_cast<int>(bmp_row_bytes(static_cast<uint16_t>(bits), width));
    for (int r = rows - 1; r >= 0; --r) {
      std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
      for (int x = 0; x < width; ++x) {
        uint16_t v = f(x, r);
        if (bits == 16) {
          row[2 * size_t(x)] = static_cast<uint8_t>(v);
          row[2 * size_t(x) + 1] = static_cast<uint8_t>(v >> 8);
        } else if (bits == 24) {
          to_bgr24(v, &row[3 * size_t(x)]);
        } else {
          row[size_t(x)] = static_cast<uint8_t>(v & 63);  // f gives the gray level index
        }
      }
      body.insert(body.end(), row.begin(), row.end());
    }
    BmpHeader h = make_bmp_header(static_cast<uint16_t>(bits), width, height_field >= 0 ? height_field : rows - 1);
    put_file(host_name, bmp_bytes(h, body));
  }

  void put_script(const std::string& host_name, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    write_host_text(dir / host_name, text);
  }

  // Runs lines as the table of a "#" composition.
  static void run_lines(const std::vector<std::string>& lines) {
    for (auto& l : compose.script_text) l.clear();
    for (size_t k = 0; k < lines.size() && k < kScriptLines; ++k) compose.script_text[k + 1] = lines[k];
    compose_script("#");
  }
};

}  // namespace vorda::test
