// The colour fax screen piece by piece: components in turn into the line
// store (filled with 216 at entry), each pixel painted from all three, the
// picture-full rule, the colour rotation and the keys.
#include <cmath>
#include <memory>
#include <vector>

#include "core/helpers.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "receive/fax_colour.h"
#include "receive/sstv_modem.h"
#include "receive_fixture.h"

namespace receive_test {
namespace {

using namespace vorda;

constexpr double kRate = 11025;

// FM lines of 0.5 s, each at the tone of one gray level (1500 + 25 per level).
std::vector<float> fm_lines(const std::vector<int>& levels) {
  std::vector<float> out(static_cast<size_t>(0.5 * kRate * static_cast<double>(levels.size())));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t k = std::min(levels.size() - 1, static_cast<size_t>(i / (0.5 * kRate)));
    phase += 2 * M_PI * (1500.0 + 800.0 / 31.0 * levels[k]) / kRate;
    out[i] = static_cast<float>(0.5 * std::sin(phase));
  }
  return out;
}

class FaxColour : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_graphics();
    config.modemtype = 1;
    config.Base = 0x378;
    config.delay(5, 4) = 1;
    core.mode = 20;
    set_mode_parameters(20);
    set_pixel_step();
    fill_line_store();
    restart_colour_fax(true);
  }
  void TearDown() override {
    if (source_) radio::detach_interface();
    ReceiveTest::TearDown();
  }
  void attach(std::vector<float> samples) {
    source_ = std::make_unique<radio::MemorySource>(kRate, std::move(samples));
    radio::InterfaceSettings s;
    radio::attach_interface(s, source_.get(), nullptr, nullptr);
    pc::set_input_end(INT64_MAX);
    receive_on();
    set_line_clock(receive_reload());
    core.last_line_index = 0;
    start_ = pc::now_seconds();
  }
  void receive_until(double seconds) {
    while (pc::now_seconds() - start_ < seconds) colour_fax_sample();
  }
  void press(const char* key, bool numlock = false) {
    keys({key}, numlock);
    read_key_extended();
  }

  std::unique_ptr<radio::MemorySource> source_;
  double start_ = 0;
};

// The first line after a restart is green, then blue, then red, which
// starts the next row. Until a column has all three, the 216 of the fill
// stands in, shown at full strength.
TEST_F(FaxColour, ComponentsInTurnPaintedTogether) {
  attach(fm_lines({10, 20, 30, 5}));
  receive_until(0.4);
  EXPECT_EQ(pixel(300, 0), rgb15(31, 10, 31));
  receive_until(0.9);
  EXPECT_EQ(pixel(300, 0), rgb15(31, 10, 20));
  receive_until(1.4);
  EXPECT_EQ(fax_colour.component, 0);
  EXPECT_EQ(rx_row(), 1);
  EXPECT_EQ(pixel(300, 1), rgb15(30, 10, 20));
  EXPECT_EQ(pixel(300, 0), rgb15(31, 10, 20));
  receive_until(1.9);
  EXPECT_EQ(pixel(300, 1), rgb15(30, 5, 20));  // the next green over the same row
}

TEST_F(FaxColour, PictureFullScrollsOrSaves) {
  attach(fm_lines(std::vector<int>(20, 12)));
  core.interlace = 1;
  // The blue line of the last row: the next red line would start row 450.
  core.colour_fax_autosave = false;
  fax_colour.component = 2;
  set_rx_row(449);
  bool saved = false;
  while (!saved && rx_row() == 449) saved = colour_fax_sample();
  EXPECT_FALSE(saved);
  EXPECT_EQ(rx_row(), 450 - 114);  // scrolled by a quarter

  // With autosave the picture is saved under a typed call, the screen is
  // cleared and the start wait comes again.
  core.colour_fax_autosave = true;
  fax_colour.component = 2;
  set_rx_row(449);
  rx.start_wait_armed = false;
  pc::graph::put_pixel(10, 10, rgb15(1, 2, 3));
  keys({"A", "B", "Enter"});
  while (!saved) saved = colour_fax_sample();
  EXPECT_TRUE(fs::exists(root / "AB00.BMP"));
  EXPECT_TRUE(rx.start_wait_armed);
  EXPECT_EQ(rx_row(), 1);
  EXPECT_EQ(pixel(10, 10), 0);
}

TEST_F(FaxColour, RestartKeepsOrClearsThePicture) {
  pc::graph::put_pixel(20, 20, rgb15(4, 5, 6));
  fax_colour.component = 0;
  set_rx_row(77);
  restart_colour_fax(false);
  EXPECT_EQ(fax_colour.component, 1);
  EXPECT_EQ(rx_row(), 0);
  EXPECT_EQ(pixel(20, 20), rgb15(4, 5, 6));
  restart_colour_fax(true);
  EXPECT_EQ(pixel(20, 20), 0);
}

struct InterlaceKey {
  const char* key;
  bool numlock;
  uint8_t before, after;
};

TEST_F(FaxColour, InterlaceKeys) {
  const InterlaceKey cases[] = {
      {"1", false, 3, 1}, {"6", false, 3, 6}, {"7", false, 3, 3},  // 7 does nothing here
      {"KP3", true, 6, 1}, {"KP2", true, 2, 3}, {"b", false, 6, 1}, {"B", false, 4, 5},
  };
  for (const InterlaceKey& c : cases) {
    SCOPED_TRACE(c.key);
    core.interlace = c.before;
    press(c.key, c.numlock);
    EXPECT_TRUE(handle_colour_fax_key());
    EXPECT_EQ(core.interlace, c.after);
  }
}

TEST_F(FaxColour, KeysThatLeaveRestartOrAdjust) {
  struct Case {
    const char* key;
    bool stays;
  };
  for (const Case c : {Case{"?", false}, Case{"m", false}, Case{"Esc", false},
                       Case{"Ctrl+F4", false}, Case{"F10", false}, Case{"Alt+Z", false},
                       Case{"x", true}, Case{"Alt+K", true}}) {
    SCOPED_TRACE(c.key);
    press(c.key);
    EXPECT_EQ(handle_colour_fax_key(), c.stays);
  }

  // Z: cursor home, then out.
  set_rx_row(40);
  press("z");
  EXPECT_FALSE(handle_colour_fax_key());
  EXPECT_EQ(rx_row(), 0);

  // Alt+S: autosave toggled and the picture restarted (key 219).
  const bool autosave = core.colour_fax_autosave;
  press("Alt+S");
  EXPECT_TRUE(handle_colour_fax_key());
  EXPECT_NE(core.colour_fax_autosave, autosave);
  EXPECT_EQ(core.key_ch, kKeyRedraw);

  // Space pauses until a key, then the picture restarts as well.
  keys({"Space", "x"});
  read_key_extended();
  EXPECT_TRUE(handle_colour_fax_key());
  EXPECT_EQ(core.key_ch, kKeyRedraw);
  EXPECT_FALSE(pc::key_waiting());

  // Alt+I stores nothing here: it blacks the right-most columns and pauses.
  pc::graph::put_pixel(W() - 3, 100, rgb15(9, 9, 9));
  keys({"Alt+I", "x"});
  read_key_extended();
  EXPECT_TRUE(handle_colour_fax_key());
  EXPECT_EQ(pixel(W() - 3, 100), 0);
  EXPECT_EQ(core.key_ch, kKeyRedraw);
  for (const auto& e : fs::directory_iterator(root)) EXPECT_NE(e.path().extension(), ".BMP");

  // Alt+Y: back to the top, the picture counts as restarted.
  set_rx_row(33);
  press("Alt+Y");
  handle_colour_fax_key();
  EXPECT_EQ(rx_row(), 0);
  EXPECT_TRUE(rx.picture_restarted);

  // Gray Right shortens the line, Left lengthens it; Down is no key here.
  modes.rx_offset = 0;
  for (const auto& [key, offset] :
       {std::pair{"GrayRight", -1}, std::pair{"GrayLeft", 0}, std::pair{"GrayDown", 0}}) {
    press(key);
    handle_colour_fax_key();
    EXPECT_EQ(modes.rx_offset, offset) << key;
  }
}

// (red, green, blue) becomes (blue, red, green) row by row, each row marked;
// a key stops it after the row in hand.
TEST_F(FaxColour, ColourRotation) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) pc::graph::put_pixel(x, y, rgb15(1, 2, 3));
  rotate_colours(1, 5, 8);
  EXPECT_EQ(pixel(4, 0), rgb15(3, 1, 2));
  EXPECT_EQ(pixel(0, 1), rgb15(3, 1, 2));
  EXPECT_EQ(pixel(0, 2), rgb15(1, 2, 3));
  EXPECT_EQ(pixel(8, 1), 0x5EE0);
  EXPECT_EQ(pixel(8, 2), 0);
  // Three turns bring the colours back.
  rotate_colours(0, 5, 8);
  rotate_colours(0, 5, 8);
  EXPECT_EQ(pixel(4, 0), rgb15(1, 2, 3));

  keys({"x"});
  rotate_colours(2, 5, 8);
  EXPECT_EQ(pixel(0, 0), rgb15(3, 1, 2));
  EXPECT_EQ(pixel(0, 1), rgb15(3, 1, 2));  // as the first call left it
  EXPECT_EQ(pixel(0, 2), rgb15(1, 2, 3));
  EXPECT_TRUE(pc::key_waiting());
}

}  // namespace
}  // namespace receive_test
