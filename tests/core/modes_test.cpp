// The mode table, the mode set-up, the mode keys and the SELECT MODE menu.
#include <cmath>

#include "core/helpers.h"
#include "core_fixture.h"
#include "input/mode_keys.h"

namespace core_test {
namespace {

using vorda::core;
using vorda::modes;

TEST(ModeTable, TimingMatchesTheLineTimes) {
  // The line time follows from the two timer columns: ticks * reload / 1193182. For mode 1 that is
  // 3 * 49714 / 1193182 = 0.125 s, the same as 60 / 480. Changing one of the two columns alone
  // breaks the line time.
  struct Row { uint8_t mode; uint16_t lpm; uint8_t ticks; uint16_t reload; double line_ms; };
  // Fax line times are 60000 / LPM; the SSTV ones are those of the modes.
  const Row rows[] = {
      {1, 480, 3, 49714, 125.0},    {2, 360, 4, 49716, 60000.0 / 360},
      {3, 240, 5, 59659, 250.0},    {4, 120, 10, 59659, 500.0},
      {5, 90, 16, 49716, 60000.0 / 90}, {6, 60, 20, 59659, 1000.0},
      {7, 240, 5, 59659, 250.0},    {8, 120, 10, 59659, 500.0},
      {26, 0, 9, 63038, 475.5},     {27, 0, 9, 59188, 446.4},
      {28, 0, 8, 63866, 428.2},     {29, 0, 14, 60600, 711.0},
      {30, 0, 20, 62660, 1050.3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    const vorda::ModeRow* t = vorda::mode_timing(r.mode);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lpm, r.lpm);
    EXPECT_EQ(t->ticks_per_line, r.ticks);
    EXPECT_EQ(t->base_reload, r.reload);
    EXPECT_NEAR(vorda::line_time_seconds(r.mode) * 1000.0, r.line_ms, 0.1);
    // Colour fax modes 17 to 22 are the black-and-white ones plus 16 and must run at exactly the
    // same line speed.
    if (r.mode <= 6) {
      const vorda::ModeRow* colour = vorda::mode_timing(static_cast<uint8_t>(r.mode + 16));
      ASSERT_NE(colour, nullptr);
      EXPECT_EQ(colour->ticks_per_line, r.ticks);
      EXPECT_EQ(colour->base_reload, r.reload);
      EXPECT_EQ(colour->lpm, r.lpm);
    }
  }
  // A null result means the mode has no timing of its own, not that the mode is unknown: 9 and 23
  // still have a row in the mode table, as the families test shows.
  for (uint8_t m : {9, 14, 15, 16, 23, 24, 25, 31, 33, 48}) EXPECT_EQ(vorda::mode_timing(m), nullptr) << int(m);
}

TEST(ModeTable, RowsLabelsAndScreens) {
  using vorda::ScreenKind;
  // One mode number leads to three separate row numbers, and 0 means there is no row. Mode 17
  // shares row 1 with mode 1, mode 9 has a timer row but no input or label row, and mode 33 has
  // input row 15 but label row 17.
  struct Row { uint8_t mode; int timer_row; int input_row; int label_row; ScreenKind screen; };
  const Row rows[] = {
      {1, 1, 1, 1, ScreenKind::bw_fax},          {6, 6, 6, 6, ScreenKind::bw_fax},
      {7, 7, 7, 7, ScreenKind::geostationary},   {8, 8, 8, 8, ScreenKind::orbiting},
      {9, 9, 0, 0, ScreenKind::none},            {15, 15, 15, 15, ScreenKind::bw_sstv},
      {16, 16, 16, 16, ScreenKind::bw_sstv},     {17, 1, 1, 1, ScreenKind::colour_fax},
      {22, 6, 6, 6, ScreenKind::colour_fax},     {23, 7, 7, 7, ScreenKind::none},
      {24, 8, 8, 8, ScreenKind::none},           {25, 9, 9, 9, ScreenKind::colour_sstv_modem},
      {26, 10, 10, 10, ScreenKind::colour_sstv}, {30, 14, 14, 14, ScreenKind::colour_sstv},
      {31, 15, 0, 0, ScreenKind::none},          {33, 0, 15, 17, ScreenKind::none},
      {34, 0, 0, 18, ScreenKind::none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    EXPECT_EQ(vorda::timer_row_for_mode(r.mode), r.timer_row);
    EXPECT_EQ(vorda::input_row_for_mode(r.mode), r.input_row);
    EXPECT_EQ(vorda::label_row_for_mode(r.mode), r.label_row);
    EXPECT_EQ(vorda::screen_for_mode(r.mode), r.screen);
  }
  // The argument is a label row, not a mode: row 9 is the label of mode 25, while mode 9 itself
  // has label row 0.
  EXPECT_EQ(vorda::mode_label(9), "SSTV M1A 114 Sec (CF7)");
  EXPECT_EQ(vorda::mode_label(16), "SSTV...   32 Sec (F6) ");
  for (int r : {10, 17, 22}) EXPECT_EQ(vorda::mode_label(r), std::string(22, '.'));
  // Equal width for every label keeps the columns of a list lined up, so a new label has to be
  // padded to 22 characters.
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(vorda::mode_label(r).size(), 22u) << r;
}

TEST(ModeTable, FamiliesAndTheirGroups) {
  using F = vorda::ModeFamily;
  struct Range { int first, last; F family; };
  // The ranges join without a gap from 1 to 48, so each mode number in the table is checked
  // against exactly one family.
  const Range ranges[] = {{1, 6, F::bw_fax},        {7, 8, F::satellite},
                          {9, 16, F::bw_sstv},      {17, 22, F::colour_fax},
                          {23, 24, F::colour_satellite}, {25, 48, F::colour_sstv}};
  for (const Range& r : ranges)
    for (int m = r.first; m <= r.last; ++m) {
      SCOPED_TRACE(m);
      const auto u = static_cast<uint8_t>(m);
      ASSERT_NE(vorda::mode_row(u), nullptr);
      EXPECT_EQ(vorda::mode_row(u)->mode, m);
      EXPECT_EQ(vorda::mode_family(u), r.family);
      // The fax test takes in the satellite modes too, 7 and 8 as well as 23 and 24.
      EXPECT_EQ(vorda::is_fax(u), (m >= 1 && m <= 8) || (m >= 17 && m <= 24));
      EXPECT_EQ(vorda::is_sstv(u), !vorda::is_fax(u));
      EXPECT_EQ(vorda::is_bw_fax_or_satellite(u), m <= 8);
      EXPECT_EQ(vorda::is_colour_fax_or_satellite(u), m >= 17 && m <= 24);
    }
  // The neighbours of the valid range and the largest 8-bit value. Outside the table a mode is
  // neither fax nor SSTV, so "not fax" means SSTV only for modes 1 to 48.
  for (int m : {0, 49, 100, 255}) {
    const auto u = static_cast<uint8_t>(m);
    EXPECT_EQ(vorda::mode_row(u), nullptr) << m;
    EXPECT_FALSE(vorda::is_fax(u) || vorda::is_sstv(u)) << m;
  }
  EXPECT_TRUE(vorda::is_geostationary(7) && vorda::is_orbiting(8));
}

TEST(ModeTable, PictureFoldersAndToneColumns) {
  using P = vorda::PictureFolder;
  struct Row { uint8_t mode; P receive, transmit, autosave; int tone_column; };
  // The three folders are chosen independently: satellite mode 7 receives into its own folder but
  // transmits from the fax one, and mode 23 has no autosave folder. The tone column is the first
  // of a pair of columns in the delay table, start tone then stop tone: 1 for black-and-white
  // modes, 3 for colour, 0 for no tones.
  const Row rows[] = {
      {1, P::bw_fax, P::bw_fax, P::bw_fax, 1},
      {7, P::geostationary, P::bw_fax, P::geostationary, 1},
      {8, P::orbital, P::bw_fax, P::orbital, 1},
      {9, P::orbital, P::none, P::none, 1},  // no folder of its own
      {15, P::bw_sstv, P::bw_sstv, P::bw_sstv, 1},
      {17, P::colour_fax, P::colour_fax, P::colour_fax, 3},
      {23, P::orbital, P::colour_fax, P::none, 3},
      {25, P::colour_sstv, P::colour_sstv, P::none, 3},
      {27, P::colour_sstv, P::colour_sstv, P::colour_sstv, 3},
      {31, P::orbital, P::none, P::colour_sstv, 3},
      {33, P::colour_sstv, P::colour_sstv, P::colour_sstv, 0},
      {48, P::colour_sstv, P::colour_sstv, P::colour_sstv, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.mode));
    const vorda::ModeRow* row = vorda::mode_row(r.mode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->receive_folder, r.receive);
    EXPECT_EQ(row->transmit_folder, r.transmit);
    EXPECT_EQ(row->autosave_folder, r.autosave);
    EXPECT_EQ(row->tone_column, r.tone_column);
  }
}

TEST(ModeTable, MenuValues) {
  // The typed number is not always the mode: 9 and 14 go up by 16 to 25 and 30, while 31 and 32 go
  // down by 16 to 15 and 16. The other values here stand for themselves.
  const std::pair<int, int> cases[] = {{1, 1},   {8, 8},   {9, 25},  {14, 30}, {15, 15},
                                       {23, 23}, {31, 15}, {32, 16}, {33, 33}, {35, 35}};
  for (auto [typed, mode] : cases) EXPECT_EQ(vorda::menu_mode_for_value(typed), mode) << typed;
}

// A table with a different value in every cell, so a wrong row or column shows.
vorda::Config numbered_table() {
  vorda::Config c = vorda::setup_defaults();
  // Columns 1 to 6 hold column * 100 + row, so 305 can only be column 3, row 5. Columns 7 and 8
  // hold the small signed timer offsets, row * 3 - 20, negative up to row 6; both have the same
  // value in a given row.
  for (int col = 1; col <= 8; ++col)
    for (int row = 1; row <= 16; ++row)
      c.delay(col, row) = static_cast<int16_t>(col == 7 || col == 8 ? row * 3 - 20 : col * 100 + row);
  return c;
}

class ModeSetup : public CoreTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: it puts the default configuration in place and would
    // overwrite the numbered table.
    CoreTest::SetUp();
    vorda::config = numbered_table();
  }
};

TEST_F(ModeSetup, TonesAndOffsetsFromTheirRows) {
  vorda::set_mode_parameters(5);
  EXPECT_EQ(modes.lpm, 90);
  EXPECT_EQ(modes.ticks_per_line, 16);
  EXPECT_EQ(modes.base_reload_rx, 49716);
  EXPECT_EQ(modes.base_reload_tx, 49716);
  // Row 5 of columns 1 and 2. Mode 21 further down uses the same row but columns 3 and 4, so its
  // tones are 305 and 405 while its offset stays the same.
  EXPECT_EQ(modes.start_tone, 105);
  EXPECT_EQ(modes.stop_tone, 205);
  EXPECT_EQ(modes.rx_offset, 5 * 3 - 20);
  EXPECT_EQ(modes.tx_offset, 5 * 3 - 20);
  vorda::set_mode_parameters(21);
  EXPECT_EQ(modes.start_tone, 305);
  EXPECT_EQ(modes.stop_tone, 405);
  EXPECT_EQ(modes.rx_offset, 5 * 3 - 20);
  // The reload for receiving is the base value plus the signed offset: 49716 - 5 = 49711.
  EXPECT_EQ(vorda::receive_reload(), static_cast<uint16_t>(49716 + 5 * 3 - 20));
}

TEST_F(ModeSetup, ModesWithoutTimingKeepThePreviousValues) {
  vorda::set_mode_parameters(3);
  vorda::set_mode_parameters(15);  // B/W SSTV: tones and offsets of row 15 only
  EXPECT_EQ(modes.ticks_per_line, 5);
  EXPECT_EQ(modes.base_reload_rx, 59659);
  EXPECT_EQ(modes.lpm, 240);
  // Column 1, row 15: the tones do follow the new mode, although the line timing is still that of
  // mode 3.
  EXPECT_EQ(modes.start_tone, 115);
  vorda::set_mode_parameters(27);
  vorda::set_mode_parameters(25);  // colour SSTV M1A has no reload of its own
  EXPECT_EQ(modes.base_reload_rx, 59188);
  EXPECT_EQ(modes.ticks_per_line, 9);
  // Mode 25 uses row 9, so the offset is 7. Row 11 of mode 27 would have given 13, which shows
  // that the offset moved on while the reload stayed.
  EXPECT_EQ(modes.rx_offset, 9 * 3 - 20);
  vorda::set_mode_parameters(40);  // no table row: everything stays
  EXPECT_EQ(modes.base_reload_rx, 59188);
  EXPECT_EQ(modes.rx_offset, 9 * 3 - 20);
  EXPECT_EQ(modes.start_tone, 309);
}

TEST_F(ModeSetup, ColourSstvReceiveParameters) {
  struct Row { uint8_t mode; int16_t trim1, trim2; uint16_t divisor; uint8_t ticks; uint16_t reload; };
  const Row rows[] = {{26, 3, -3, 1196, 9, 63038}, {27, 5, -5, 1090, 9, 59188},
                      {28, 16, -4, 1036, 8, 63866}, {29, 3, -3, 1760, 14, 60600},
                      {30, 6, -1, 2541, 20, 62660}, {34, 4, -3, 1164, 10, 55930}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    // The receive set-up takes the mode from the shared state, not from an argument, so it has to
    // be set before the call.
    core.mode = r.mode;
    vorda::set_colour_sstv_receive();
    EXPECT_EQ(modes.trim1, r.trim1);
    EXPECT_EQ(modes.trim2, r.trim2);
    EXPECT_EQ(modes.pixel_divisor, r.divisor);
    EXPECT_EQ(modes.ticks_per_line, r.ticks);
    EXPECT_EQ(modes.base_reload_rx, r.reload);
    EXPECT_EQ(modes.line_length, 320);
  }
  EXPECT_EQ(modes.sstv_lines, 400);
  // No graphics are started in this test, so the largest screen coordinates are filled in by hand
  // before the black-and-white modes are set up. The cell widths 159 and 319 are a quarter and a
  // half of 640 pixels, less one.
  vorda::screen.maxx = 639;
  vorda::screen.maxy = 479;
  core.mode = 15;
  vorda::set_colour_sstv_receive();
  EXPECT_EQ(core.display_direction, 200);
  EXPECT_EQ(core.sstv_cell_w, 159);
  EXPECT_EQ(core.sstv_cell_h, 149);
  EXPECT_EQ(core.tx_format_hint, 5);
  // A leftover character, put there so that the check at the end can see it being cleared.
  core.key_ch = 'x';
  core.mode = 16;
  vorda::set_colour_sstv_receive();
  EXPECT_EQ(core.display_direction, 201);
  EXPECT_EQ(core.sstv_cell_w, 319);
  EXPECT_EQ(core.sstv_cell_h, 290);
  EXPECT_EQ(core.tx_format_hint, 6);
  EXPECT_EQ(core.key_ch, 0);
}

struct KeyCase {
  const char* name;
  uint8_t start_mode;
  uint8_t ch, scan;
  bool quiet;
  uint8_t mode, second;
  uint8_t ch_after, scan_after;
  uint16_t hint;  // 0: unchanged
  uint16_t reload;
};

TEST_F(ModeSetup, InScreenModeKeys) {
  // An accepted key leaves character 219 and scan code 0 behind. The quiet form changes the mode
  // and the reload but leaves the second mode at 1. A key that is not handled keeps its codes, so
  // that the caller can still act on it.
  const KeyCase cases[] = {
      {"F7", 1, 0, vorda::scan::F7, false, 27, 27, 219, 0, 7, 59188},
      {"F7 again", 27, 0, vorda::scan::F7, false, 27, 27, 219, 0, 7, 59188},
      {"F8", 1, 0, vorda::scan::F8, false, 28, 28, 219, 0, 8, 63866},
      {"Ctrl+F5", 1, 0, vorda::scan::CtrlF5, false, 30, 30, 219, 0, 17, 62660},
      {"Ctrl+F6", 1, 0, vorda::scan::CtrlF6, false, 29, 29, 219, 0, 26, 60600},
      {"Ctrl+F8", 1, 0, vorda::scan::CtrlF8, false, 26, 26, 219, 0, 28, 63038},
      {"quiet F7", 1, 0, vorda::scan::F7, true, 27, 1, 219, 0, 7, 59188},
      {"Ctrl+F7 is not a key here", 1, 0, vorda::scan::CtrlF7, false, 1, 1, 0, vorda::scan::CtrlF7, 0, 49714},
      {"a character code stops it", 1, 'a', vorda::scan::F7, false, 1, 1, 'a', vorda::scan::F7, 0, 49714},
      {"Alt+F9 beeps and clears the scan code", 1, 0, vorda::scan::AltF9, false, 1, 1, 0, 0, 0, 49714},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.name);
    core.mode = core.second_mode = k.start_mode;
    // This loads the start mode's reload, so a refused key can be seen to leave 49714 in place.
    // Without it the value of the case before would remain.
    vorda::set_mode_parameters(k.start_mode);
    core.tx_format_hint = 0;
    core.key_ch = k.ch;
    core.key_scan = k.scan;
    const pc::ticks_t before = pc::now();
    if (k.quiet) vorda::mode_key_quiet(0); else vorda::mode_key(0);
    EXPECT_EQ(core.mode, k.mode);
    EXPECT_EQ(core.second_mode, k.second);
    EXPECT_EQ(core.key_ch, k.ch_after);
    EXPECT_EQ(core.key_scan, k.scan_after);
    EXPECT_EQ(core.tx_format_hint, k.hint);
    EXPECT_EQ(modes.base_reload_rx, k.reload);
    // Where the mode stays the same, as with F7 pressed in mode 27, the display direction may
    // still come from an earlier case and is not checked.
    if (k.mode != k.start_mode) {
      EXPECT_EQ(core.display_direction, 202);
    }
    // The beeps run on the virtual clock, so they show up as time passed: at least 2 seconds.
    if (k.scan == vorda::scan::AltF9) {
      EXPECT_GE(pc::now() - before, pc::seconds_to_ticks(2.0));
    }
  }
}

TEST_F(ModeSetup, ModeKeyFromARestartingScreenReprogramsTheLineClock) {
  start_graphics();
  // The whole screen is painted white first, because clearing the right half would not show on a
  // black screen.
  vorda::set_fill_colour(vorda::kWhite);
  pc::graph::bar(0, 0, 639, 479);
  core.mode = core.second_mode = 27;
  // A column other than 0, so that the restart of the line can be seen below.
  core.pixel_column = 100;
  core.key_ch = 0;
  core.key_scan = vorda::scan::CtrlF5;
  vorda::mode_key(1);
  EXPECT_EQ(core.mode, 30);
  // Ctrl+F5 selects mode 30, which uses timer row 14. Its offset is 14 * 3 - 20 = 22, so the clock
  // must run at 62660 + 22 = 62682 at once, not just have the new base value stored.
  EXPECT_EQ(modes.reload_in_use, static_cast<uint16_t>(62660 + 14 * 3 - 20));
  EXPECT_EQ(core.pixel_column, 0);
  EXPECT_EQ(modes.pixel_divisor, 2541);
  EXPECT_EQ(pc::graph::get_pixel(320, 0), 0);    // right half cleared
  EXPECT_EQ(pc::graph::get_pixel(639, 479), 0);
  EXPECT_NE(pc::graph::get_pixel(319, 240), 0);  // left half kept
}

TEST_F(ModeSetup, TuningKeys) {
  start_graphics();
  core.mode = 27;
  vorda::set_colour_sstv_receive();
  // The steps build on each other, starting from 5, -5 and 1090 for mode 27. Keys work in pairs,
  // one down and one up: trims move by 1 and the divisor by 10. Each second key brings back the
  // start value, so the order of the list matters.
  const std::pair<uint8_t, std::array<int, 3>> steps[] = {
      {vorda::scan::Alt1, {4, -5, 1090}}, {vorda::scan::Alt2, {5, -5, 1090}},
      {vorda::scan::Alt3, {5, -6, 1090}}, {vorda::scan::Alt4, {5, -5, 1090}},
      {vorda::scan::Alt5, {5, -5, 1080}}, {vorda::scan::Alt6, {5, -5, 1090}},
  };
  for (auto [key, expect] : steps) {
    core.key_ch = 0;
    core.key_scan = key;
    vorda::tune_colour_sstv();
    EXPECT_EQ(modes.trim1, expect[0]);
    EXPECT_EQ(modes.trim2, expect[1]);
    EXPECT_EQ(modes.pixel_divisor, expect[2]);
    // The key is replaced by S after each step, which is why both key fields are set again at the
    // top of the loop.
    EXPECT_EQ(core.key_ch, 'S');
  }
  // The status text lands in the strip at the bottom right.
  bool drawn = false;
  for (int x = 404; x < 639 && !drawn; ++x)
    for (int y = 471; y < 479; ++y) drawn = drawn || pc::graph::get_pixel(x, y) != 0;
  EXPECT_TRUE(drawn);
}

TEST_F(ModeSetup, SelectModeMenu) {
  start_graphics();
  struct Case { uint8_t start; std::string typed; uint8_t mode; bool reprogrammed; };
  // Enter alone keeps the mode and leaves the line clock untouched. 36 is refused in the same way
  // as 0, and the menu asks again.
  const Case cases[] = {
      {4, "9", 25, true}, {4, "31", 15, true}, {4, "32", 16, true}, {4, "", 4, false},
      {4, "0", 5, true},  // 0 is asked again; then 5
      {4, "36", 5, true}, {4, "23", 23, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    core.mode = core.second_mode = k.start;
    vorda::set_mode_parameters(k.start);
    // A marker no mode would give: if it is still 1 after the menu, the line clock was not
    // programmed again.
    modes.reload_in_use = 1;
    type(k.typed);
    keys({"Enter"});
    // The second answer has to be in the queue before the menu starts, because the call does not
    // return until it has accepted a value.
    if (k.typed == "0" || k.typed == "36") {
      type("5");
      keys({"Enter"});
    }
    vorda::select_mode_menu();
    EXPECT_EQ(core.mode, k.mode);
    EXPECT_EQ(core.second_mode, k.mode);
    EXPECT_EQ(modes.reload_in_use != 1, k.reprogrammed);
    EXPECT_TRUE(pc::graph::active());
  }
}

TEST_F(ModeSetup, SelectModeMenuScreen) {
  core.mode = 27;
  keys({"Enter"});
  // Look at the text screen before the menu opens graphics again.
  modes.reload_in_use = 1;  // the mode does not change: the line clock stays
  std::string seen;
  vorda::config.bgidriver = "NONE";  // graphics cannot start: the menu's text stays up
  vorda::register_driver(vorda::config.bgidriver);
  // Opening graphics with this driver fails and ends the program with code 1. halt_code catches
  // that, so the test goes on and can read the text screen the menu left.
  EXPECT_EQ(halt_code([] { vorda::select_mode_menu(); }), 1);
  seen = pc::text::screen_text();
  EXPECT_NE(seen.find("SELECT MODE"), std::string::npos);
  EXPECT_NE(pc::text::row_text(4).find("  1: FAX 480 LPM (F1) (CF1)"), std::string::npos);
  EXPECT_NE(pc::text::row_text(4).find(" 17: FAX 480 LPM (F1) (CF1)"), std::string::npos);
  // Counting on from 1 in row 4, row 12 would be 9, but the left list shows 15 there, beside 25 on
  // the right.
  EXPECT_NE(pc::text::row_text(12).find(" 15: SSTV       8 Sec (F5) "), std::string::npos);
  EXPECT_NE(pc::text::row_text(12).find(" 25: SSTV M1A 114 Sec (CF7)"), std::string::npos);
  EXPECT_NE(pc::text::row_text(24).find("Select mode: "), std::string::npos);
  // The indexes count from 0, so the two lists have their numbers in columns 10 and 50,
  // right-aligned in three places.
  EXPECT_EQ(pc::text::row_text(4).substr(9, 3), "  1");
  EXPECT_EQ(pc::text::row_text(4).substr(49, 3), " 17");
  EXPECT_EQ(modes.reload_in_use, 1);
}

}  // namespace
}  // namespace core_test
