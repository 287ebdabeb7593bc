// The key dispatcher and the main loop.
#include "core/core_fixture.h"
#include "input/calibrate.h"
#include "input/mode_keys.h"
#include "files/filelist.h"
#include "station/main.h"
#include "viewers/document.h"

namespace core_test {
namespace {

using vorda::core;
using vorda::modes;

// Every RX offset different, so a line clock programmed from the wrong row shows.
int16_t rx_offset_of_row(int row) { return static_cast<int16_t>(row * 7 - 50); }

class Dispatch : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (int row = 1; row <= 16; ++row) vorda::config.delay(7, row) = rx_offset_of_row(row);
    vorda::screen.maxx = 639;
    vorda::screen.maxy = 479;
  }
  void start_in(uint8_t mode) {
    core.mode = core.second_mode = mode;
    vorda::set_mode_parameters(mode);
    vorda::program_receive_line_clock();
  }
};

struct DispatchCase {
  const char* key;
  uint8_t start;
  uint8_t mode;
  uint8_t direction;  // 0: as before
  uint16_t hint;      // 0: as before
  uint8_t interlace;  // 0: as before
  uint16_t reload;    // the line clock afterwards
};

TEST_F(Dispatch, ModeKeys) {
  const uint16_t r4 = static_cast<uint16_t>(59659 + rx_offset_of_row(4));
  const DispatchCase cases[] = {
      {"F1", 4, 1, 1, 1, 1, static_cast<uint16_t>(49714 + rx_offset_of_row(1))},
      {"F2", 4, 2, 1, 2, 5, static_cast<uint16_t>(49716 + rx_offset_of_row(2))},
      {"F3", 4, 3, 1, 3, 1, static_cast<uint16_t>(59659 + rx_offset_of_row(3))},
      {"F4", 1, 4, 1, 4, 0, r4},
      // The B/W SSTV modes keep the previous reload, with their own offsets.
      {"F5", 4, 15, 200, 5, 0, static_cast<uint16_t>(59659 + rx_offset_of_row(15))},
      {"F6", 4, 16, 201, 6, 0, static_cast<uint16_t>(59659 + rx_offset_of_row(16))},
      {"F7", 4, 27, 202, 7, 0, static_cast<uint16_t>(59188 + rx_offset_of_row(11))},
      {"F8", 4, 28, 202, 8, 0, static_cast<uint16_t>(63866 + rx_offset_of_row(12))},
      {"Ctrl+F1", 4, 17, 1, 11, 1, static_cast<uint16_t>(49714 + rx_offset_of_row(1))},
      {"Ctrl+F2", 4, 18, 1, 12, 6, static_cast<uint16_t>(49716 + rx_offset_of_row(2))},
      {"Ctrl+F3", 4, 19, 1, 13, 3, static_cast<uint16_t>(59659 + rx_offset_of_row(3))},
      {"Ctrl+F4", 1, 20, 1, 14, 3, static_cast<uint16_t>(59659 + rx_offset_of_row(4))},
      {"Ctrl+F5", 4, 30, 202, 17, 0, static_cast<uint16_t>(62660 + rx_offset_of_row(14))},
      {"Ctrl+F6", 4, 29, 202, 26, 0, static_cast<uint16_t>(60600 + rx_offset_of_row(13))},
      // Ctrl+F7 has no reload of its own: the one of mode 4 stays.
      {"Ctrl+F7", 4, 25, 202, 17, 0, static_cast<uint16_t>(59659 + rx_offset_of_row(9))},
      {"Ctrl+F8", 4, 26, 202, 28, 0, static_cast<uint16_t>(63038 + rx_offset_of_row(10))},
      {"Alt+F3", 4, 7, 2, 3, 2, static_cast<uint16_t>(59659 + rx_offset_of_row(7))},
      {"Alt+F4", 4, 8, 1, 3, 2, static_cast<uint16_t>(59659 + rx_offset_of_row(8))},
      {"Alt+F9", 4, 4, 0, 0, 0, r4},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.key);
    start_in(c.start);
    core.display_direction = 99;
    core.tx_format_hint = 999;
    core.interlace = 99;
    core.sstv_slot = 3;
    core.sstv_cell_x = 5;
    keys({c.key});
    vorda::dispatch_key();
    EXPECT_EQ(core.mode, c.mode);
    EXPECT_EQ(core.second_mode, c.mode);
    EXPECT_EQ(core.display_direction, c.direction ? c.direction : 99);
    EXPECT_EQ(core.tx_format_hint, c.hint ? c.hint : 999);
    EXPECT_EQ(core.interlace, c.interlace ? c.interlace : 99);
    EXPECT_EQ(modes.reload_in_use, c.reload);
    EXPECT_EQ(core.key_scan, 0);
    if (c.mode != c.start) {
      EXPECT_EQ(core.sstv_slot, 1);
      EXPECT_EQ(core.key_ch, 0);  // a mode change clears the last key
    }
    if (c.mode == 15) {
      EXPECT_EQ(core.sstv_cell_w, 159);
      EXPECT_EQ(core.sstv_cell_h, 149);
      EXPECT_EQ(core.sstv_cell_x, 0);
    }
    if (c.mode == 16) {
      EXPECT_EQ(core.sstv_cell_w, 319);
      EXPECT_EQ(core.sstv_cell_h, 290);
    }
    if (c.mode == 18) {
      EXPECT_TRUE(core.colour_fax_autosave);
    }
  }
}

TEST_F(Dispatch, SameModeKeepsTheRedrawCodeAndTheLineClock) {
  start_in(27);
  modes.reload_in_use = 1;
  keys({"F7"});
  vorda::dispatch_key();
  EXPECT_EQ(core.mode, 27);
  EXPECT_EQ(core.key_ch, vorda::kKeyRedraw);
  EXPECT_EQ(modes.reload_in_use, 1);
}

TEST_F(Dispatch, AltZRunsTheCalibrationAndConsumesTheKey) {
  start_graphics();
  start_in(3);
  // Esc ends the calibration screen at its first key.
  keys({"Alt+Z", "Esc"});
  vorda::dispatch_key();
  EXPECT_EQ(modes.lpm, vorda::kCalibrationLpm);  // the calibration's line clock ran
  EXPECT_EQ(modes.reload_in_use, vorda::kCalibrationReload);
  EXPECT_EQ(core.key_ch, vorda::kKeyConsumed);
  EXPECT_EQ(core.mode, 3);
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(Dispatch, TransmitKeys) {
  // The F10 family runs the transmit loop of the second mode number, which
  // starts with F1 pending: the file list of the transmit folder (Ctrl+F10:
  // the transmit pictures), left here with Esc; F10 and Alt+F10 lead
  // straight on to the catalog, which on a folder without view files
  // leaves at once. Either way the loop ends; the SSTV loop leaves the
  // redraw code.
  vorda::config.fax_bw_txt = "C:\\FAXTX\\";
  vorda::config.fax_farve_txt = "C:\\CFAXTX\\";
  vorda::config.sstv_bw_txt = "C:\\BWTX\\";
  vorda::config.sstv_farve_txt = "C:\\SSTVTX\\";
  vorda::config.TX_billedfiler = "C:\\TXPIC\\";
  start_graphics();  // the catalog draws on the graphics screen
  struct Case { const char* key; uint8_t mode; const char* directory; uint8_t ch_after; bool esc; };
  const Case cases[] = {
      {"F10", 1, "C:\\FAXTX\\", 'Q', false},        {"Alt+F10", 20, "C:\\CFAXTX\\", 'Q', false},
      {"Alt+F10", 27, "C:\\SSTVTX\\", 'S', false},   {"Ctrl+F10", 25, "C:\\TXPIC\\", 'S', true},
      {"Shift+F10", 15, "C:\\BWTX\\", 'S', true},    {"F12", 40, "C:\\SSTVTX\\", 'S', true},
      {"F10", 7, "", 27, true},                        {"F10", 8, "", 27, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in mode " + std::to_string(c.mode));
    start_in(c.mode);
    core.file_context = 0;
    vorda::file_list_state.reset();
    if (c.esc) {
      keys({c.key, "Esc"});
    } else {
      keys({c.key});
    }
    vorda::dispatch_key();
    EXPECT_FALSE(pc::key_waiting());
    EXPECT_EQ(vorda::file_list_state.directory, c.directory);
    EXPECT_EQ(core.key_ch, c.ch_after);
    EXPECT_EQ(core.file_context, 0);
    EXPECT_EQ(core.mode, c.mode);
    EXPECT_EQ(modes.reload_in_use, vorda::receive_reload());
  }
}

TEST_F(Dispatch, LetterKeys) {
  start_in(3);
  // "L": the picture tools choose a picture first; Esc in their file list
  // chooses none, and the tools end without a key for the dispatcher.
  start_graphics();
  core.file_context = 7;
  core.tx_pictures_override = true;
  core.pixel_column = 12;
  keys({"l", "Esc"});
  vorda::dispatch_key();
  EXPECT_TRUE(core.abort_flag);  // left by the file list's Esc
  EXPECT_EQ(core.file_context, 0);
  EXPECT_FALSE(core.tx_pictures_override);
  EXPECT_EQ(core.pixel_column, 0);
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.mode, 3);

  // "?": the guide on the graphics screen, then text mode again. A guide
  // without pages is drawn once and the viewer returns at once.
  start_graphics();
  write_text("VORDADOC.UK", "A guide without pages\r\n");
  keys({"?"});
  vorda::dispatch_key();
  EXPECT_EQ(vorda::document.pages_shown, 1u);
  EXPECT_EQ(pc::graph::visible_pixels()[0], vorda::rgb15(0, 0, 18));  // the viewer's page
  EXPECT_FALSE(pc::graph::active());
  EXPECT_EQ(core.key_ch, 0);
}

TEST_F(Dispatch, KeepsGoingWhileKeysWait) {
  start_in(4);
  keys({"F1", "F3", "x"});
  vorda::dispatch_key();
  EXPECT_EQ(core.mode, 3);
  EXPECT_EQ(core.key_ch, 'x');
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(Dispatch, KeyPendingIsNotReadAgain) {
  start_in(4);
  core.key_ch = 0;
  core.key_scan = vorda::scan::F1;
  core.key_pending = true;
  vorda::dispatch_key();
  EXPECT_EQ(core.mode, 1);
  EXPECT_FALSE(core.key_pending);
}

// Screens for the main loop's order: each notes that it ran and does what
// the test gives it.
std::string screens_run;
void (*bw_fax_does)() = nullptr;
void (*colour_sstv_does)() = nullptr;

void note(const char* name, void (*does)()) {
  screens_run += name;
  screens_run += ' ';
  if (does) does();
}

const vorda::ReceiveScreens kNotingScreens = {
    [] { note("fax", bw_fax_does); },
    [] { note("geostationary", nullptr); },
    [] { note("orbiting", nullptr); },
    [] { note("bw-sstv", nullptr); },
    [] { note("modem", nullptr); },
    [] { note("sstv", colour_sstv_does); },
    [] { note("colour-fax", nullptr); },
};

void end_the_loop() {
  core.key_ch = 27;
  core.key_scan = 0;
  core.key_pending = true;
}

TEST_F(Dispatch, MainLoopHandsOverWithinAPass) {
  screens_run.clear();
  bw_fax_does = [] { core.mode = 27; };  // an in-screen mode key
  colour_sstv_does = end_the_loop;
  core.mode = 3;
  vorda::main_loop(kNotingScreens);
  EXPECT_EQ(screens_run, "fax sstv ");
}

TEST_F(Dispatch, ModeWithoutAScreenRunsOnlyTheDispatcher) {
  screens_run.clear();
  bw_fax_does = end_the_loop;
  colour_sstv_does = nullptr;
  core.mode = 9;
  keys({"F1"});
  vorda::main_loop(kNotingScreens);
  EXPECT_EQ(screens_run, "fax ");
  EXPECT_EQ(core.mode, 1);
}

TEST_F(Dispatch, EveryModeOfAScreenRunsIt) {
  struct Case { uint8_t mode; const char* screen; };
  const Case cases[] = {{0, "fax"},           {1, "fax"},      {6, "fax"},
                        {7, "geostationary"}, {8, "orbiting"}, {15, "bw-sstv"},
                        {16, "bw-sstv"},      {25, "modem"},   {26, "sstv"},
                        {30, "sstv"},         {17, "colour-fax"}, {22, "colour-fax"}};
  bw_fax_does = nullptr;
  colour_sstv_does = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    screens_run.clear();
    core.mode = c.mode;
    end_the_loop();
    vorda::main_loop(kNotingScreens);
    EXPECT_EQ(screens_run, std::string(c.screen) + " ");
  }
}

}  // namespace
}  // namespace core_test
