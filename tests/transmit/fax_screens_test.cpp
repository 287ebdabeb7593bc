// The fax transmit screens: the status lines, the enlargement of a window
// picture, the transmit-done rule, interlace, and what S and a cancelled
// picture send.
#include "compose/script.h"
#include "transmit/aids.h"
#include "transmit/fax_send.h"
#include "transmit/screens_fixture.h"
#include "transmit/sstv_send.h"
#include "viewers/draw.h"

namespace transmit_test {
namespace {

using vorda::compose;
using vorda::config;
using vorda::core;
using vorda::modes;

uint16_t pattern(int x, int y) { return vorda::test::pattern_pixel(x, y); }

TEST_F(ScreensTest, BwFaxStatusLines) {
  set_mode(4);
  core.interlace = 3;
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  EXPECT_TRUE(shows(1, 460, " FAX 120 LPM (F4) (CF4) G: Go (Transm.) S: Stop  Q: Receive   PageUp: Zoom Pict"));
  EXPECT_TRUE(shows(1, 470, " Interlace: 3/2  F1: Load file  F10: Edit  B: Interlace  Tab: Source RX1"));
  EXPECT_EQ(colour_at(1, 460, 200), vorda::kStatusGreen);
  // The picture's divisor while the screen is open.
  EXPECT_EQ(modes.reload_in_use, vorda::transmit_divisor(modes.base_reload_tx, modes.tx_offset, false));
}

TEST_F(ScreensTest, ColourFaxStatusLines) {
  set_mode(20);
  core.interlace = 4;
  EXPECT_FALSE(run(vorda::colour_fax_screen));
  EXPECT_TRUE(shows(1, 460, " FAX 120 LPM (F4) (CF4) G: Go (Transm.) S: Stop  Q: Receive   PageUp: Zoom Pict"));
  EXPECT_TRUE(shows(1, 470, " Interlace: 3/4  F1: Load file  F10: Edit  B: Interlace    Tab: Source RX1"));
}

TEST_F(ScreensTest, InterlaceTextsAndTheBKey) {
  const char* bw[] = {"1/1", "2/1", "3/2", "4/3", "4/5", "5/6"};
  const char* colour[] = {"1/1", "1/2", "2/3", "3/4", "4/5", "5/6"};
  for (uint8_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(vorda::bw_fax_interlace_text(n), bw[n - 1]);
    EXPECT_EQ(vorda::colour_fax_interlace_text(n), colour[n - 1]);
  }
  // B steps 1..6 in B/W fax and 1..4 in colour fax.
  struct Case { uint8_t mode, from, to; };
  for (const Case c : {Case{4, 5, 6}, Case{4, 6, 1}, Case{20, 3, 4}, Case{20, 4, 1}, Case{20, 6, 1}}) {
    SCOPED_TRACE(std::to_string(c.mode) + ": " + std::to_string(c.from));
    set_mode(c.mode);
    core.transmit_done = false;
    core.interlace = c.from;
    keys_at({{0.1, "b"}});
    EXPECT_FALSE(run(vorda::is_colour_fax(c.mode) ? vorda::colour_fax_screen : vorda::bw_fax_screen));
    EXPECT_EQ(core.interlace, c.to);
  }
}

// A picture that fills only the transmit window is enlarged to the whole
// screen before it is sent.
TEST_F(ScreensTest, BwFaxEnlargesAWindowPicture) {
  set_mode(4);
  paint(0, 0, 320, 240, pattern);
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  for (int y : {0, 100, 228})  // the status lines take the rows from 458
    for (int x : {0, 77, 318}) {
      EXPECT_EQ(pc::graph::get_pixel(2 * x, 2 * y), pattern(x, y)) << x << "," << y;
      EXPECT_EQ(pc::graph::get_pixel(2 * x + 1, 2 * y),
                vorda::average_colour(pattern(x, y), pattern(x + 1, y)));
    }
}

// A picture beyond the window (here one pixel in the test row) stays as it is.
TEST_F(ScreensTest, BwFaxKeepsAWholeScreenPicture) {
  set_mode(4);
  paint(0, 0, 320, 240, pattern);
  pc::graph::put_pixel(50, 260, vorda::kWhite);
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  EXPECT_EQ(pc::graph::get_pixel(2 * 77, 2 * 100), pattern(154, 200));
  EXPECT_EQ(pc::graph::get_pixel(50, 260), vorda::kWhite);
}

// Leaving sets the transmit-done flag; the screen opened again without a
// new picture returns at once, touching nothing.
TEST_F(ScreensTest, BwFaxOpenedAgainWithoutAPictureReturnsAtOnce) {
  set_mode(4);
  keys_at({{0.1, "Q"}});
  EXPECT_TRUE(run(vorda::bw_fax_screen));
  EXPECT_TRUE(core.transmit_done);
  EXPECT_EQ(modes.reload_in_use, vorda::receive_reload());

  vorda::open_graphics();
  paint(0, 0, 640, 480, pattern);
  core.key_ch = 'x';
  const double before = pc::now_seconds();
  keys_at({{0, "G"}});
  EXPECT_TRUE(run(vorda::bw_fax_screen));
  EXPECT_EQ(core.key_ch, 'x');
  EXPECT_TRUE(pc::key_waiting());
  EXPECT_LT(pc::now_seconds() - before, 0.05);
  EXPECT_EQ(pc::graph::get_pixel(600, 470), pattern(600, 470));  // no status lines drawn
  EXPECT_TRUE(vorda::test::bursts(sent_audio(), kRate).empty());
}

TEST_F(ScreensTest, FaxScreensLeaveWithTheReceiveDivisor) {
  for (uint8_t mode : {3, 19}) {
    SCOPED_TRACE(int(mode));
    set_mode(mode);
    modes.rx_offset = 30;
    modes.tx_offset = -30;
    core.transmit_done = false;
    keys_at({{0.1, "Tab"}, {0.2, "F1"}});
    EXPECT_TRUE(run(vorda::is_colour_fax(mode) ? vorda::colour_fax_screen : vorda::bw_fax_screen));
    EXPECT_EQ(core.key_scan, vorda::scan::F1);
    EXPECT_EQ(modes.reload_in_use, vorda::receive_reload());
    EXPECT_FALSE(pc::graph::active());
    vorda::open_graphics();
  }
}

// PageUp enlarges rows 5..239 and holds the picture until a key, which the
// screen then acts on; Alt+C shows the colour scale until a key.
TEST_F(ScreensTest, FaxViewingAids) {
  set_mode(4);
  paint(0, 0, 640, 480, pattern);
  auto shots = snap_at({pc::now_seconds() + 1.0, pc::now_seconds() + 3.0});
  keys_at({{0.1, "PgUp"}, {2.0, "Alt+C"}, {4.0, "x"}});
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  ASSERT_EQ(shots->shots.size(), 2u);
  EXPECT_EQ(shots->shots[0][0], pattern(0, 5));
  EXPECT_EQ(shots->shots[0][static_cast<size_t>(2 * 100) * 640 + 2 * 50], pattern(50, 105));
  EXPECT_EQ(shots->shots[1][static_cast<size_t>(480 - 224 + 14 * 15 + 12) * 640 + 40 * 15 + 38],
            vorda::colour_scale_colour(255));
  EXPECT_TRUE(vorda::test::bursts(sent_audio(), kRate).empty());
}

// Only G sends a picture; the other keys redraw.
TEST_F(ScreensTest, FaxSendsOnlyOnG) {
  set_mode(1);  // 480 LPM: the shortest lines
  keys_at({{0.1, "x"}, {0.2, "Enter"}, {0.3, "c"}});
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  EXPECT_TRUE(vorda::test::bursts(sent_audio(), kRate).empty());
}

// S sends the stop signal and the closing call on the air.
TEST_F(ScreensTest, FaxStopSignalIsSentOnTheAir) {
  set_mode(4);
  config.CW_stop_flag = 1;
  keys_at({{0.1, "s"}});
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  const std::vector<float> audio = sent_audio();
  // 450 Hz of black and white for about 8.8 s from the key, then 800 Hz Morse.
  const auto b = vorda::test::bursts(audio, kRate, 0.2);
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.front().start / kRate, 0.1, 0.01);
  EXPECT_GT(b.front().seconds(kRate), 8.7);
  EXPECT_EQ(seconds_of_tone(std::vector<float>(audio.begin(), audio.begin() + 8 * 8000), 800), 0);
  EXPECT_GT(seconds_of_tone(audio, 800), 0.5);
  EXPECT_EQ(core.key_ch, 0);
}

// The ViewPort modem is keyed for S too: transmit_on leaves it alone.
TEST_F(ScreensTest, FaxStopSignalOnTheViewportModem) {
  station.reset();
  station = std::make_unique<vorda::test::Station>(2, nullptr, wav, 8000);
  set_mode(4);
  keys_at({{0.1, "s"}});
  const double key_s = pc::now_seconds() + 0.1;
  EXPECT_FALSE(run(vorda::bw_fax_screen));
  const auto b = vorda::test::bursts(sent_audio(), kRate, 0.2);
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.front().start / kRate, key_s, 0.1);  // after the keying pulses
  EXPECT_GT(b.front().seconds(kRate), 8.7);
}

// A cancelled picture: the colour fax screen sends the closing sequence,
// marks the picture as sent and goes back to the list.
TEST_F(ScreensTest, ColourFaxAfterACancelledPicture) {
  set_mode(20);
  core.abort_flag = true;
  EXPECT_TRUE(run(vorda::colour_fax_screen));
  EXPECT_FALSE(core.abort_flag);
  EXPECT_TRUE(core.transmit_done);
  EXPECT_EQ(core.key_scan, vorda::scan::F1);
  EXPECT_FALSE(pc::graph::active());
  EXPECT_EQ(modes.reload_in_use, vorda::receive_reload());
  const auto b = vorda::test::bursts(sent_audio(), kRate, 0.2);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b.front().seconds(kRate), 8.8, 0.4);
}

TEST_F(ScreensTest, FaxReplayBanner) {
  for (uint8_t mode : {4, 20}) {
    SCOPED_TRACE(int(mode));
    set_mode(mode);
    core.transmit_done = false;
    vorda::transmit.script_name = "*";
    pc::graph::put_pixel(330, 100, vorda::kWhite);  // the whole screen holds a picture
    EXPECT_FALSE(run(vorda::is_colour_fax(mode) ? vorda::colour_fax_screen : vorda::bw_fax_screen));
    EXPECT_EQ(pc::graph::get_pixel(2, 15), mode == 4 ? 5 : 23);
    int white = 0;
    for (int y = 1; y < 17; ++y)
      for (int x = 15; x < 15 + 16 * 16; ++x) white += pc::graph::get_pixel(x, y) == vorda::kWhite;
    EXPECT_GT(white, 200);  // "REPLAY BY OZ9TST" in size 2
  }
}

}  // namespace
}  // namespace transmit_test
