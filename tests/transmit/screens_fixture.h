// The transmit screens on a fresh machine: graphics open in 32768 colours,
// C: on a temporary folder, a station call sign, a VORDA box whose
// transmitted audio goes to a WAV file, and keys pressed at times counted
// from now. A screen that reads a key after the last one stops the machine
// (pc::Halt), which leaves its screen as the operator would see it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compose/script.h"
#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/files_fixture.h"
#include "input/input_fixture.h"
#include "input/mode_keys.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "transmit/screens.h"

namespace transmit_test {

namespace fs = std::filesystem;

class ScreensTest : public vorda::test::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    vorda::config.call = "OZ9TST";
    vorda::core.callsign_configured = true;
    vorda::config.cwtone = 800;
    vorda::config.sourcetxt1 = "RX1";
    vorda::config.bus_speed = 10;
    vorda::core.delay_unit = 4;
    for (int row = 1; row <= 16; ++row) {
      vorda::config.delay(1, row) = 300;  // fax start and stop tones
      vorda::config.delay(2, row) = 450;
      vorda::config.delay(3, row) = 300;
      vorda::config.delay(4, row) = 450;
      vorda::config.delay(5, row) = 1;
    }
    // The way the program registers its driver, so that a screen can
    // close graphics and open them again.
    vorda::config.bgidriver = "TEST";
    vorda::config.Grafmode = 0;
    ASSERT_GE(vorda::register_driver("TEST.BGI"), 0);
    vorda::open_graphics();
    wav = (dir / "tx.wav").string();
    station = std::make_unique<vorda::test::Station>(1, nullptr, wav, 8000);
    keys_at({});
  }
  void TearDown() override {
    station.reset();
    FilesTest::TearDown();
  }

  // The current and the second mode, set up as the dispatcher's mode key
  // leaves them, with the receive line clock in force.
  void set_mode(uint8_t mode) {
    vorda::core.mode = vorda::core.second_mode = mode;
    vorda::set_mode_parameters(mode);
    vorda::program_receive_line_clock();
  }

  // Keys at so many seconds from now: a key name, or a text in quotes.
  void keys_at(const std::vector<std::pair<double, std::string>>& at) {
    std::vector<pc::ScriptedKey> k;
    for (const auto& [t, name] : at) {
      const auto pair = pc::key_pair_for(name, false);
      ASSERT_TRUE(pair.has_value()) << name;
      k.push_back({pc::now() + pc::seconds_to_ticks(t), *pair, 0});
    }
    pc::set_key_script(std::move(k));
  }

  // Runs a screen (or loop) until it returns or reads past the last key.
  // True when it returned by itself.
  static bool run(void (*screen)()) {
    try {
      screen();
      return true;
    } catch (const pc::Halt&) {
      return false;
    }
  }

  // What the box sent, read back once the screen is done.
  std::vector<float> sent_audio() {
    station->finish();
    double rate = 0;
    return vorda::test::read_wav(wav, rate);
  }
  static constexpr double kRate = 8000;

  // Seconds of `audio` in 20 ms pieces whose tone lies within 15 Hz of hz.
  static double seconds_of_tone(const std::vector<float>& audio, double hz) {
    const size_t piece = static_cast<size_t>(0.02 * kRate);
    int n = 0;
    for (size_t i = 0; i + piece <= audio.size(); i += piece) {
      const double f = vorda::test::tone_frequency(audio, kRate, i, i + piece);
      if (std::fabs(f - hz) < 15) ++n;
    }
    return n * 0.02;
  }
  // An SSTV transmission began: the VIS code's 1900 Hz leader was sent.
  static bool vis_sent(const std::vector<float>& audio) { return seconds_of_tone(audio, 1900) > 0.4; }

  static bool shows(int x, int y, const std::string& text) {
    return shows_text(pc::graph::visible_pixels(), x, y, text);
  }
  // The colour of the first lit pixel in the box of a text at (x, y).
  static uint16_t colour_at(int x, int y, int width) {
    for (int yy = y; yy < y + 8; ++yy)
      for (int xx = x; xx < x + width; ++xx)
        if (uint16_t v = pc::graph::get_pixel(xx, yy)) return v;
    return 0;
  }
  static void paint(int x0, int y0, int x1, int y1, uint16_t (*colour)(int, int)) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) pc::graph::put_pixel(x, y, colour(x, y));
  }

  std::string wav;
  std::unique_ptr<vorda::test::Station> station;
};

}  // namespace transmit_test
