// The fax receive mechanics on their own: the row advance with interlace,
// the pair average of interlace 2, the rotated picture's position, the
// scroll by a quarter, stretched sampling, re-phasing, the manual line
// sync and the RX timer offset keys.
#include <vector>

#include "pc/ports.h"
#include "receive/fax_bw.h"
#include "receive_fixture.h"

namespace receive_test {
namespace {

using namespace vorda;

class FaxMechanics : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_graphics();
    core.mode = 4;
    set_mode_parameters(4);
    core.display_direction = 1;
  }
};

struct InterlaceCase {
  uint8_t factor;
  std::vector<int> rows;  // rows after successive line starts from row 10
};

TEST_F(FaxMechanics, InterlaceRowSequences) {
  const InterlaceCase cases[] = {
      {1, {11, 12, 13, 14, 15, 16, 17}},
      {2, {11, 12, 12, 13, 13, 14, 14}},
      {3, {11, 12, 13, 13, 14, 15, 15}},
      {4, {11, 12, 13, 14, 14, 15, 16}},
      {6, {11, 12, 13, 14, 15, 16, 16}},
      // Every third line falls back two rows: each row ends with every third line.
      {7, {11, 12, 13, 12, 13, 14, 13}},
  };
  for (const InterlaceCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.factor));
    core.interlace = c.factor;
    rx.repeat_counter = 0;
    set_rx_row(10);
    for (int expected : c.rows) {
      set_rx_column(300);
      advance_row();
      EXPECT_EQ(rx_row(), expected);
      EXPECT_EQ(rx_column(), 1);
    }
  }
  EXPECT_EQ(interlace_text(7), "1/3");
  EXPECT_EQ(interlace_text(2), "1/2");
}

// Under interlace 2 the first line of a pair only fills the line buffer;
// the row shows the average of the pair. The first lines after entry are
// never painted.
TEST_F(FaxMechanics, InterlaceTwoPaintsThePairAverage) {
  core.interlace = 2;
  set_rx_row(0);
  rx.previous_row = 1;  // as at entry
  const uint16_t lines[] = {31, 31, 10, 20, 4, 7};
  for (uint16_t g : lines) {
    set_rx_column(3);
    rx.gray = g;
    plot_fax_sample();
    advance_row();
  }
  EXPECT_EQ(pixel(3, 0), 0);
  EXPECT_EQ(pixel(3, 1), 0);
  EXPECT_EQ(pixel(3, 2), gray(15));
  EXPECT_EQ(pixel(3, 3), gray(5));
  EXPECT_EQ(rx.line_buffer[3], 0);  // cleared after the average
}

TEST_F(FaxMechanics, RotatedPictureStartsAtTheBottomRight) {
  core.interlace = 1;
  core.display_direction = 2;
  set_rx_column(2);
  set_rx_row(1);
  rx.gray = 25;
  plot_fax_sample();
  EXPECT_EQ(pixel(screen.maxx - 2, screen.maxy - 31), gray(25));
  core.display_direction = 1;
  plot_fax_sample();
  EXPECT_EQ(pixel(2, 1), gray(25));
}

TEST_F(FaxMechanics, GrayMapping) {
  EXPECT_EQ(fax_gray(5), 5);
  core.negative_picture = true;
  EXPECT_EQ(fax_gray(5), 26);
  core.negative_picture = false;
  rx.logarithmic = true;
  EXPECT_EQ(fax_gray(1), 4);
  EXPECT_EQ(fax_gray(16), 24);
  EXPECT_EQ(fax_gray(31), 31);
}

// A 480-row screen: strips of 28 rows; strips 4..15 move up to 0..11,
// rows 336..449 are cleared and the row falls back by 114.
TEST_F(FaxMechanics, ScrollByAQuarter) {
  pc::graph::put_pixel(100, 112, gray(9));  // first row of strip 4
  pc::graph::put_pixel(200, 447, gray(7));  // last row of strip 15
  pc::graph::put_pixel(50, 20, gray(3));    // strip 0: scrolled away
  pc::graph::put_pixel(60, 449, gray(5));   // below strip 15: cleared
  set_rx_row(450);
  scroll_quarter();
  EXPECT_EQ(rx_row(), 336);
  EXPECT_EQ(pixel(100, 0), gray(9));
  EXPECT_EQ(pixel(200, 335), gray(7));
  EXPECT_EQ(pixel(200, 447), 0);
  EXPECT_EQ(pixel(50, 20), 0);
  EXPECT_EQ(pixel(60, 449), 0);

  // Rotated: the picture grows upward, so the strips move down.
  core.display_direction = 2;
  pc::graph::clear_device();
  pc::graph::put_pixel(10, 0, gray(11));     // strip 0 → strip 4
  pc::graph::put_pixel(20, 335, gray(12));   // strip 11 → strip 15
  pc::graph::put_pixel(30, 400, gray(13));   // strip 14: overwritten
  set_rx_row(10);                            // below one strip: no fall-back
  scroll_quarter();
  EXPECT_EQ(rx_row(), 10);
  EXPECT_EQ(pixel(10, 112), gray(11));
  EXPECT_EQ(pixel(20, 447), gray(12));
  EXPECT_EQ(pixel(10, 0), 0);
  EXPECT_EQ(pixel(30, 400), 0);
}

struct StretchCase {
  uint8_t mode;
  int digit;
  bool acts;
  uint16_t divisor;
  uint8_t interlace;
};

TEST_F(FaxMechanics, StretchedSampling) {
  const StretchCase cases[] = {
      {3, 0, true, 971 * 15 / 22, 1},    {4, 0, true, 1943 * 15 / 34, 3},
      {1, 0, false, 0, 0},               {6, 0, false, 0, 0},
      {4, 9, true, 1943 * 7 / 34, 1},    {3, 9, false, 0, 0},
      {6, 1, true, 3886 / 3, 1},         {1, 3, true, 485 * 8 / 30, 1},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " keypad " << c.digit);
    core.mode = c.mode;
    set_mode_parameters(c.mode);
    rx.entry_interlace = 5;
    core.interlace = 5;
    rx.noaa_special = false;
    clocks.pixel_step = 1234;
    EXPECT_EQ(stretched_sampling(c.digit), c.acts);
    if (!c.acts) {
      EXPECT_EQ(clocks.pixel_step, 1234);
      EXPECT_FALSE(rx.noaa_special);
      continue;
    }
    EXPECT_EQ(clocks.pixel_step, c.divisor);
    EXPECT_EQ(core.interlace, c.interlace);
    EXPECT_TRUE(rx.noaa_special);
    // Keypad 5 puts the normal divisor and the entry interlace back.
    EXPECT_TRUE(stretched_sampling(5));
    EXPECT_EQ(clocks.pixel_step, pixel_step_for(640, modes.lpm));
    EXPECT_EQ(core.interlace, 5);
    EXPECT_FALSE(rx.noaa_special);
  }
}

// After a manual sync (countdown 2) the first pass of the marked column is
// skipped; at the second the line clock restarts there with the picture at
// the top left.
TEST_F(FaxMechanics, RephasingAtTheSecondPassOfTheSyncColumn) {
  set_line_clock(receive_reload());
  rx.sync_column = 200;
  detect.resync_countdown = 2;
  set_rx_column(200);
  set_rx_row(57);
  rephase_if_due();
  EXPECT_EQ(detect.resync_countdown, 1);
  EXPECT_EQ(rx_row(), 57);

  set_rx_column(150);
  rephase_if_due();  // another column: nothing
  EXPECT_EQ(detect.resync_countdown, 1);

  pc::delay(700);  // more than a line of ticks
  ASSERT_GT(pc::bios_ticks(), 0u);
  core.last_line_index = 1;
  set_rx_column(200);
  rephase_if_due();
  EXPECT_EQ(detect.resync_countdown, 0);
  EXPECT_EQ(rx_row(), 0);
  EXPECT_EQ(rx_column(), 0);
  EXPECT_EQ(core.last_line_index, 0);
  EXPECT_EQ(pc::bios_ticks(), 0u);
  EXPECT_EQ(modes.reload_in_use, receive_reload());
}

// Under interlace 7 a re-phase (or Alt+Y, or a found start) puts the row
// back to 0 while the repeat counter may already stand at 3. The fall-back
// of the next line must not take the row past 0: a wrapped row reads as a
// full picture, which scrolls (or saves and clears) at every line.
TEST_F(FaxMechanics, InterlaceSevenFallBackStopsAtTheTop) {
  core.interlace = 7;
  core.colour_fax_autosave = false;
  set_line_clock(receive_reload());
  rx.repeat_counter = 0;
  set_rx_row(40);
  for (int i = 0; i < 3; ++i) advance_row();
  ASSERT_EQ(rx.repeat_counter, 3);
  rx.sync_column = 200;
  detect.resync_countdown = 1;
  set_rx_column(200);
  rephase_if_due();
  ASSERT_EQ(rx_row(), 0);
  EXPECT_FALSE(fax_line_start());
  EXPECT_EQ(rx_row(), 0);
  EXPECT_FALSE(rx.picture_restarted);
  // From row 1 the fall-back already lands on row 0.
  rx.repeat_counter = 3;
  set_rx_row(1);
  advance_row();
  EXPECT_EQ(rx_row(), 0);
}

TEST_F(FaxMechanics, ManualLineSyncMovesTheMarkerByTens) {
  set_rx_row(100);
  keys({"Left", "Left", "Right", "Left", "Enter"});
  manual_line_sync(210, 130, 170);
  EXPECT_EQ(rx.sync_column, 319 - 20);
  EXPECT_EQ(detect.resync_countdown, 2);
  // The marker band: white up to M on row + 3, the green guide from M on row + 5.
  EXPECT_EQ(pixel(150, 103), kWhite);
  EXPECT_EQ(pixel(400, 103), 0);
  EXPECT_EQ(pixel(400, 105), 0x05E0);

  // Rotated: Left moves the marker the other way; Esc leaves it unchosen.
  detect.resync_countdown = 0;
  core.display_direction = 2;
  keys({"Left", "Enter"});
  manual_line_sync(0, 0, 0);
  EXPECT_EQ(rx.sync_column, 329);
  keys({"Left", "Esc"});
  manual_line_sync(0, 0, 0);
  EXPECT_EQ(rx.sync_column, 329);

  // Not on the SSTV layouts.
  core.display_direction = 200;
  manual_line_sync(0, 0, 0);
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(FaxMechanics, GuideOffsetsByLineRate) {
  int16_t d1, d2, d3;
  fax_guide_offsets(d1, d2, d3);
  EXPECT_EQ(d1, 210);
  EXPECT_EQ(d2, 130);
  EXPECT_EQ(d3, 170);
  set_mode_parameters(3);
  fax_guide_offsets(d1, d2, d3);
  EXPECT_EQ(d1, 430);
  EXPECT_EQ(d2 + d3, 0);
  set_mode_parameters(2);
  fax_guide_offsets(d1, d2, d3);
  EXPECT_EQ(d1 + d2 + d3, 0);
}

// Only the gray arrows (character code 224) change the offset: Right
// subtracts, Left adds, Down shows it; each restarts the line clock.
TEST_F(FaxMechanics, RxTimerOffsetKeys) {
  modes.rx_offset = 3;
  EXPECT_TRUE(handle_rx_timer_offset_key(224, scan::Right, +1, -1));
  EXPECT_EQ(modes.rx_offset, 2);
  EXPECT_EQ(modes.reload_in_use, 59659 + 2);
  EXPECT_TRUE(handle_rx_timer_offset_key(224, scan::Left, +1, -1));
  EXPECT_TRUE(handle_rx_timer_offset_key(224, scan::Left, +1, -1));
  EXPECT_EQ(modes.rx_offset, 4);
  EXPECT_TRUE(handle_rx_timer_offset_key(224, scan::Down, +1, -1));
  EXPECT_EQ(modes.rx_offset, 4);
  // The keypad's arrows (NumLock off) come with character code 0.
  EXPECT_FALSE(handle_rx_timer_offset_key(0, scan::Left, +1, -1));
  EXPECT_FALSE(handle_rx_timer_offset_key(224, scan::Up, +1, -1));
  EXPECT_EQ(modes.rx_offset, 4);
}

TEST_F(FaxMechanics, KeysThatLeaveTheFaxScreen) {
  struct K {
    const char* name;
    bool leaves;
  };
  const K table[] = {{"F1", true},      {"F8", true},       {"F9", false},  {"F10", true},
                     {"Shift+F1", true}, {"Alt+F10", true},  {"F12", true},  {"Esc", true},
                     {"L", true},        {"m", true},        {"?", true},    {"z", true},
                     {"Alt+Z", true},    {"Alt+I", false},   {"Tab", false}, {"b", false},
                     {"GrayLeft", false}};
  for (const K& k : table) {
    auto p = pc::key_pair_for(k.name, false);
    ASSERT_TRUE(p.has_value()) << k.name;
    EXPECT_EQ(is_fax_leave_key(p->ch, p->scan), k.leaves) << k.name;
  }
  // Keypad digits with NumLock on are keys of the screen, main-row digits too.
  auto kp = pc::key_pair_for("KP7", true);
  EXPECT_EQ(keypad_digit(kp->ch, kp->scan), 7);
  auto row = pc::key_pair_for("7", false);
  EXPECT_EQ(keypad_digit(row->ch, row->scan), -1);
  EXPECT_EQ(main_row_digit(row->ch, row->scan), 7);
}

TEST_F(FaxMechanics, AKeyWaitingAtEntryReturnsAtOnce) {
  pc::graph::close();
  keys({"F3"});
  bw_fax_receive();
  EXPECT_FALSE(pc::graph::active());
  ASSERT_TRUE(pc::key_waiting());
  EXPECT_EQ(pc::read_key_extended().scan, scan::F3);
  EXPECT_FALSE(core.key_pending);
}

// With autosave on, the full picture is written as an 8-bit gray -FAX file
// of the picture area, the screen cleared and drawing goes on at row 1.
TEST_F(FaxMechanics, PictureFullWithAutosave) {
  core.colour_fax_autosave = true;
  core.interlace = 1;
  pc::graph::put_pixel(10, 10, gray(20));
  set_line_clock(receive_reload());
  set_rx_row(449);
  EXPECT_TRUE(fax_line_start());
  EXPECT_EQ(rx_row(), 1);
  EXPECT_EQ(rx_column(), 1);
  EXPECT_TRUE(rx.picture_restarted);
  EXPECT_EQ(core.key_ch, kKeyRedraw);
  EXPECT_EQ(pixel(10, 10), 0);
  ASSERT_TRUE(fs::exists(root / "-FAX000.BMP"));
  // 640 columns of rows 0..450: 1078 bytes of header and palette, a byte a pixel.
  EXPECT_EQ(fs::file_size(root / "-FAX000.BMP"), 1078u + 640u * 451u);

  // Autosave off: scrolled instead, no file.
  core.colour_fax_autosave = false;
  set_rx_row(449);
  EXPECT_TRUE(fax_line_start());
  EXPECT_EQ(rx_row(), 450 - 114);
  EXPECT_FALSE(fs::exists(root / "-FAX001.BMP"));
}

// The HAMCOM comparator as a square wave of `before` Hz that turns into
// `after` Hz at `switch_at` (a whole number of periods of `before`).
class ComparatorLines : public pc::ModemStatusSource {
 public:
  ComparatorLines(double before, double after, double switch_at)
      : h1_(half(before)), h2_(half(after)),
        sw_(2 * h1_ * static_cast<pc::ticks_t>(pc::seconds_to_ticks(switch_at) / (2 * h1_))) {}
  uint8_t lines(pc::ticks_t t) override {
    const pc::ticks_t n = t < sw_ ? t / h1_ : (t - sw_) / h2_;
    return n % 2 ? 0x10 : 0x00;
  }
  pc::ticks_t next_change_after(pc::ticks_t t) override {
    if (t < sw_) {
      const pc::ticks_t next = (t / h1_ + 1) * h1_;
      return next < sw_ ? next : sw_ + h2_;
    }
    return sw_ + ((t - sw_) / h2_ + 1) * h2_;
  }
  void modem_control_written(uint8_t, pc::ticks_t) override {}

 private:
  static pc::ticks_t half(double f) {
    return static_cast<pc::ticks_t>(static_cast<double>(pc::kTicksPerSecond) / (2 * f));
  }
  pc::ticks_t h1_, h2_, sw_;
};

// A manual tone switches the HAMCOM interface to transmit, which masks its
// interrupt line; the screen must arm the period measurement again, or the
// rest of the picture is painted from the last period measured before it.
TEST_F(FaxMechanics, HamcomMeasuresAgainAfterAManualTone) {
  config.modemtype = 3;
  config.Base = 0x3F8;
  config.IRQ_nr = 4;
  config.baud = 9600;
  config.baandbredde = 4;
  ComparatorLines audio(1500.0, 2300.0, 2.5);
  pc::attach_uart(0x3F8, 4, &audio);
  hamcom_install();
  auto key = [](double t, const char* name) {
    return pc::ScriptedKey{pc::seconds_to_ticks(t), *pc::key_pair_for(name, false), 0};
  };
  // Enter ends the start wait, "!" sends the steady tone until the next
  // Enter, white arrives at 2.5 s and Esc leaves at 3 s.
  pc::set_key_script({key(1.0, "Enter"), key(1.5, "!"), key(2.0, "Enter"), key(3.0, "Esc")}, false);
  bw_fax_receive();
  EXPECT_EQ(core.key_ch, 27);
  // 2300 Hz is 518 counts (a few less as measured), 1500 Hz 795.
  EXPECT_LT(hamcom.P, 560);
  pc::attach_uart(0x3F8, 4, nullptr);
}

}  // namespace
}  // namespace receive_test
