// The SSTV transmit screens: what they show, which keys send, and what they
// give back when they leave.
#include "compose/script.h"
#include "files/filelist.h"
#include "input/tones.h"
#include "transmit/screens_fixture.h"
#include "transmit/sstv_send.h"

namespace transmit_test {
namespace {

using vorda::compose;
using vorda::config;
using vorda::core;
using vorda::modes;
using vorda::scan::F1;

uint16_t white(int, int) { return vorda::kWhite; }
uint16_t blue(int, int) { return vorda::kBlue; }

// --- B/W SSTV ----------------------------------------------------------------------

TEST_F(ScreensTest, BwSstvShowsTheStationAndItsKeys) {
  set_mode(15);
  config.contestflag = 1;
  core.contest_number = 42;
  config.cw_start_flag = 1;
  config.CW_stop_flag = 2;
  vorda::tones.qso_partner[1] = "OZ1AB.";
  vorda::tones.qso_partner[2] = "DL2, XY";
  vorda::transmit.script_name = "TEST.STX";
  compose.picture_name = "C:\\PHOTO.BMP";
  EXPECT_FALSE(run(vorda::bw_sstv_screen));  // stops at its first key

  struct Line { int x, y; const char* text; };
  const Line lines[] = {
      {586, 8, "OZ9TST"},
      {400, 30, "TRANSMIT SSTV BW"},
      {400, 45, "SSTV       8 Sec (F5) "},
      {400, 90, "VIS hex code ..:    $12"},
      {400, 135, "Key commands:"},
      {400, 150, "  !     : Send  1200 Hz tone"},
      {400, 165, "  $     : Send test tone"},
      {400, 180, "  C     : Send CW call"},
      {400, 195, "  G     : Start tramsmit"},
      {400, 210, "  S     : Stop  transmit"},
      {400, 225, "  Q     : Stop and EXIT"},
      {400, 240, "  F1    : Load new file"},
      {400, 255, "  F10   : Edit"},
      {400, 270, "  Alt N : Display XY net"},
      {400, 285, "  Alt T : Display text fonts"},
      {400, 300, "  Tab.  : Source = RX1"},
      {400, 430, "    Contest qso nr:    42"},
      {400, 445, "    -: Decrement QSO no"},
      {400, 460, "    +: Increment QSO no"},
      {40, 400, "Text file......: TEST.STX"},
      {40, 415, "Picture file...: C:\\PHOTO.BMP"},
      {40, 435, "CW start signal: DE OZ9TST"},
      {40, 450, "CW stop signal.: OZ1AB DL2 XY DE OZ9TST"},
      {40, 354, "VORDA waiting "},
  };
  for (const Line& l : lines) EXPECT_TRUE(shows(l.x, l.y, l.text)) << l.text;
  EXPECT_EQ(colour_at(400, 30, 128), vorda::kStatusGreen);
  EXPECT_FALSE(vis_sent(sent_audio()));
}

TEST_F(ScreensTest, BwSstvNamesTheModeAndItsVisCode) {
  for (uint8_t m : {16, 32}) {
    SCOPED_TRACE(int(m));
    set_mode(m);
    keys_at({});
    EXPECT_FALSE(run(vorda::bw_sstv_screen));
    EXPECT_TRUE(shows(400, 90, "VIS hex code ..:    $1E"));
    EXPECT_EQ(vorda::sstv_send.picture_divisor, 36592);
  }
}

// Every key the screen does not bind sends, also the code a manual tone
// leaves behind; the bound ones do not.
TEST_F(ScreensTest, BwSstvSendsOnEveryUnboundKey) {
  struct Case { const char* key; bool sends; };
  const Case cases[] = {
      {"x", true},     {"G", true},       {"b", true},      {"Alt+C", true},  {"Enter", true},
      {"!", true},     {"S", false},      {"s", false},     {"Tab", false},   {"+", false},
      {"Up", false},   {"c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TearDown();
    SetUp();
    set_mode(15);
    // A second key stops whatever the first began: S is bound and only redraws.
    keys_at({{0.1, c.key}, {2.5, "S"}});
    EXPECT_FALSE(run(vorda::bw_sstv_screen));
    const std::vector<float> audio = sent_audio();
    EXPECT_EQ(vis_sent(audio), c.sends);
    if (std::string(c.key) == "!") {  // the steady tone first
      EXPECT_GT(seconds_of_tone(audio, 1200), 2.0);
    }
    if (std::string(c.key) == "c") {   // the CW call
      EXPECT_GT(seconds_of_tone(audio, 800), 0.3);
    }
  }
}

TEST_F(ScreensTest, BwSstvLeavesWithTheReceiveDivisor) {
  set_mode(16);
  modes.rx_offset = -40;
  modes.tx_offset = 25;
  for (const char* key : {"Q", "q", "Esc", "F1"}) {
    SCOPED_TRACE(key);
    keys_at({{0.1, "x"}, {1.0, "S"}, {1.5, key}});
    EXPECT_TRUE(run(vorda::bw_sstv_screen));
    EXPECT_EQ(modes.reload_in_use, vorda::receive_reload());
    EXPECT_NE(modes.reload_in_use, vorda::sstv_send.picture_divisor);
    EXPECT_FALSE(pc::graph::active());
    EXPECT_EQ(core.key_scan, std::string(key) == "F1" ? F1 : 0);
    if (core.key_scan == 0) {  // Esc became Q
      EXPECT_EQ(core.key_ch | 0x20, 'q');
    }
    vorda::open_graphics();
  }
}

// F10 leaves the screen for the editor, which the loop opens, and sends nothing.
TEST_F(ScreensTest, F10LeavesForTheEditor) {
  set_mode(15);
  keys_at({{0.1, "F10"}});
  EXPECT_TRUE(run(vorda::bw_sstv_screen));
  EXPECT_EQ(core.key_scan, vorda::scan::F10);
  EXPECT_FALSE(vis_sent(sent_audio()));
}

TEST_F(ScreensTest, ContestUpAndDownStepTheListAndComposeAtOnce) {
  set_mode(15);
  config.contestflag = 1;
  vorda::FileListState& list = vorda::file_list_state;
  struct Case { int entry, page, count; const char* key; int want; };
  const Case cases[] = {
      {2, 0, 5, "Down", 3}, {5, 0, 5, "Down", 5},    {1, 0, 5, "Up", 1},
      {96, 0, 200, "Down", 97}, {1, 96, 200, "Up", 96}, {38, 192, 288, "Down", 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.page + c.entry));
    list.entry = c.entry;
    list.page = c.page;
    list.count = static_cast<size_t>(c.count);
    list.auto_select = false;
    keys_at({{0.1, c.key}});
    EXPECT_TRUE(run(vorda::bw_sstv_screen));
    EXPECT_EQ(list.page + list.entry, c.want);
    EXPECT_EQ(list.entry, (c.want - 1) % vorda::kListPage + 1);
    EXPECT_TRUE(list.auto_select);
    EXPECT_EQ(core.key_ch, 0);
    EXPECT_EQ(core.key_scan, F1);
    vorda::open_graphics();
  }
  // Out of contest mode the arrows are bound keys and do nothing.
  config.contestflag = 0;
  list.auto_select = false;
  keys_at({{0.1, "Down"}});
  EXPECT_FALSE(run(vorda::bw_sstv_screen));
  EXPECT_FALSE(list.auto_select);
}

// The next script of a contest is sent without a key: the automatic-select
// flag stands for the key once.
TEST_F(ScreensTest, AutomaticSelectSendsAtOnceAndIsUsedUp) {
  set_mode(15);
  vorda::file_list_state.auto_select = true;
  keys_at({{2.5, "S"}});
  EXPECT_FALSE(run(vorda::bw_sstv_screen));
  EXPECT_FALSE(vorda::file_list_state.auto_select);
  EXPECT_TRUE(vis_sent(sent_audio()));
}

TEST_F(ScreensTest, ContestKeysStepTheNumber) {
  set_mode(15);
  config.contestflag = 1;
  keys_at({{0.1, "+"}, {0.2, "+"}, {0.3, "-"}, {0.4, "+"}});
  EXPECT_FALSE(run(vorda::bw_sstv_screen));
  EXPECT_EQ(core.contest_number, 2);
  EXPECT_EQ(file("VORDA53.CST"), (std::vector<uint8_t>{'2', '\r', '\n'}));
  EXPECT_TRUE(shows(400, 430, "    Contest qso nr:     2"));
}

// "?" opens the guide; afterwards the screen goes back to the file list.
TEST_F(ScreensTest, GuideThenTheList) {
  set_mode(15);
  vorda::test::write_host_text(dir / "VORDADOC.UK", "Title\r\n\f\r\nIndex\r\n\f\r\nText\r\n");
  keys_at({{0.1, "?"}, {0.5, "0"}, {0.6, "Enter"}});  // 0 leaves the guide from its index
  EXPECT_TRUE(run(vorda::bw_sstv_screen));
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, F1);
  EXPECT_FALSE(vis_sent(sent_audio()));
}

// Alt+K hands the transmit window to the window tool with the transmit
// pictures' folder in force, and puts the file context back afterwards.
TEST_F(ScreensTest, AltKOpensTheWindowTool) {
  static int calls;
  static int16_t right, bottom;
  static uint8_t context;
  static bool override_dir;
  calls = 0;
  vorda::transmit_hooks.window_tool = [](int16_t, int16_t, int16_t r, int16_t b) {
    ++calls;
    right = r;
    bottom = b;
    context = core.file_context;
    override_dir = core.tx_pictures_override;
  };
  core.file_context = 255;
  struct Case { uint8_t mode; void (*screen)(); int w, h; };
  for (const Case& c : {Case{15, vorda::bw_sstv_screen, 320, 240}, Case{4, vorda::bw_fax_screen, 640, 480}}) {
    const uint8_t mode = c.mode;
    const int w = c.w, h = c.h;
    auto* screen = c.screen;
    SCOPED_TRACE(mode);
    set_mode(static_cast<uint8_t>(mode));
    keys_at({{0.1, "Alt+K"}});
    EXPECT_FALSE(run(screen));
    EXPECT_EQ(right, w);
    EXPECT_EQ(bottom, h);
    EXPECT_EQ(context, 233);
    EXPECT_TRUE(override_dir);
    EXPECT_EQ(core.file_context, 255);
    EXPECT_FALSE(core.tx_pictures_override);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(vis_sent(sent_audio()));  // a bound key in the B/W screen
}

// Tab steps the interface's input and the screen shows the new source.
TEST_F(ScreensTest, TabShowsTheNextSource) {
  set_mode(27);
  config.sourcetxt2 = "RX2";
  keys_at({{0.1, "Tab"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_EQ(core.input_selection, 2);
  EXPECT_TRUE(shows(400, 350, "  Tab.  : Source = RX2"));
}

// The replayed picture carries the call in the composer's bold font.
TEST_F(ScreensTest, BwSstvReplayBanner) {
  set_mode(15);
  paint(0, 0, 320, 240, white);
  vorda::transmit.script_name = "*";
  EXPECT_FALSE(run(vorda::bw_sstv_screen));
  int black = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 320; ++x) black += pc::graph::get_pixel(x, y) == vorda::kBlack;
  EXPECT_GT(black, 100);
  // Its cursor is the composer's and stays where it was.
  EXPECT_EQ(compose.cursor_x, 10);
  EXPECT_EQ(compose.cursor_y, 10);
}

// --- Colour SSTV -----------------------------------------------------------------------

// Alt+I saves the transmit window under a typed name in the transmit
// pictures' folder; Alt+P the whole screen, without the wait message.
TEST_F(ScreensTest, ColourSstvSaves) {
  set_mode(27);
  config.TX_billedfiler = "C:\\TXPIC\\";
  fs::create_directories(dir / "TXPIC");
  paint(0, 0, 320, 240, blue);
  keys_at({{0.1, "Alt+I"}, {0.2, "M"}, {0.25, "Y"}, {0.3, "P"}, {0.35, "I"}, {0.4, "C"}, {0.45, "Enter"},
           {1.0, "Alt+P"}, {1.1, "O"}, {1.15, "Z"}, {1.2, "Enter"}});
  core.file_context = 1;
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_EQ(core.file_context, 1);
  const std::vector<uint8_t> window = file("TXPIC/MYPIC.BMP");
  ASSERT_GE(window.size(), 54u);
  ASSERT_EQ(window.size(), 54u + 241 * 324 * 2);    // rows 0..240 of the width 324
  EXPECT_EQ(window[54], 0);                         // the bottom row: the cleared lower half
  EXPECT_EQ(window[54 + 240 * 648], vorda::kBlue);  // the top row: the picture
  EXPECT_FALSE(fs::exists(dir / "MYPIC.BMP"));
  EXPECT_TRUE(fs::exists(dir / "OZ00.BMP"));  // the whole screen, numbered
  EXPECT_EQ(vorda::test::le32(file("OZ00.BMP"), 18), 640u);
}

TEST_F(ScreensTest, ColourSstvShowsTheStationAndItsKeys) {
  set_mode(27);
  modes.rx_offset = -12;
  modes.tx_offset = 7;
  config.contestflag = 1;
  core.contest_number = 5;
  vorda::transmit.script_name = "TEST.STX";
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  struct Line { int x, y; const char* text; uint16_t colour; };
  const Line lines[] = {
      {400, 32, "Version 5.30 by QR7ZU", 0x5EE0},
      {400, 50, "TRANSMIT SSTV COLOR", 0x5EE0},
      {400, 65, "SSTV M1S 114 Sec (F7) ", vorda::kStatusGreen},
      {400, 80, "RX Timer offset:   -12", vorda::kStatusGreen},
      {400, 95, "TX Timer offset:     7", vorda::kStatusGreen},
      {400, 110, "VIS hex code ..:   $AC", vorda::kStatusGreen},
      {400, 155, "Key kommando:", vorda::kStatusGreen},
      {400, 170, "  G     : Start tramsmit", vorda::kStatusGreen},
      {400, 230, "  F10   : Edit", vorda::kStatusGreen},
      {400, 245, "  C     : Send CW call", vorda::kStatusGreen},
      {400, 260, "  !     : Send 1200 Hz tone", vorda::kStatusGreen},
      {400, 290, "  Alt C : Display color scale", vorda::kStatusGreen},
      {400, 305, "  Alt I : Dump picture on disk", vorda::kStatusGreen},
      {400, 335, "  Alt T : Display text fonts", vorda::kStatusGreen},
      {400, 350, "  Tab.  : Source = RX1", vorda::kStatusGreen},
      {400, 430, "    Contest qso no:     5", vorda::kStatusGreen},
      {40, 400, "Text file......: TEST.STX", vorda::kStatusGreen},
      {40, 354, "VORDA waiting ", vorda::kStatusGreen},
  };
  for (const Line& l : lines) {
    EXPECT_TRUE(shows(l.x, l.y, l.text)) << l.text;
    EXPECT_EQ(colour_at(l.x, l.y, 8 * static_cast<int>(std::string(l.text).size())), l.colour) << l.text;
  }
  // The picture's divisor is in force while the screen is open.
  EXPECT_EQ(modes.reload_in_use, 59188 + 7);
}

// With the received picture in the lower right quarter only the first key
// lines are shown and that quarter is kept.
TEST_F(ScreensTest, ColourSstvKeepsTheMovedPicture) {
  set_mode(27);
  config.RX_pic_move = 1;
  paint(0, 0, 640, 480, blue);
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_TRUE(shows(400, 230, "  F10   : Edit"));
  for (int y = 245; y < 345; ++y)
    for (int x = 400; x < 640; ++x) ASSERT_NE(pc::graph::get_pixel(x, y), vorda::kStatusGreen) << x << "," << y;
  EXPECT_EQ(pc::graph::get_pixel(630, 140), vorda::kBlack);  // upper right cleared
  EXPECT_EQ(pc::graph::get_pixel(330, 300), vorda::kBlue);   // lower right kept
  EXPECT_EQ(pc::graph::get_pixel(639, 479), vorda::kBlue);
  EXPECT_EQ(pc::graph::get_pixel(100, 300), vorda::kBlack);  // lower left cleared
  EXPECT_EQ(pc::graph::get_pixel(100, 100), vorda::kBlue);   // the transmit window kept
}

TEST_F(ScreensTest, ColourSstvAfterACancelledPictureGoesBackToTheList) {
  set_mode(27);
  core.abort_flag = true;
  EXPECT_TRUE(run(vorda::colour_sstv_screen));
  EXPECT_FALSE(core.abort_flag);
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, F1);
  EXPECT_FALSE(pc::graph::active());
}

// The colour mode keys change the mode in the screen; Alt+F7..F9 beep.
TEST_F(ScreensTest, ColourSstvModeKeys) {
  set_mode(27);
  keys_at({{0.1, "F8"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_EQ(core.second_mode, 28);
  EXPECT_TRUE(shows(400, 65, "SSTV S1S 110 Sec (F8) "));
  EXPECT_TRUE(shows(400, 110, "VIS hex code ..:   $3C"));
  EXPECT_EQ(modes.reload_in_use, 63866);
  // Alt+F9: three beeps on the loudspeaker (half a second each, then half
  // a second more), nothing on the air, the mode as it was.
  const double before = pc::now_seconds();
  keys_at({{0.1, "Alt+F9"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_GE(pc::now_seconds() - before, 2.0);
  EXPECT_EQ(core.second_mode, 28);
  EXPECT_TRUE(vorda::test::bursts(sent_audio(), kRate).empty());
}

TEST_F(ScreensTest, ColourSstvSendsOnlyOnG) {
  set_mode(28);
  keys_at({{0.1, "x"}, {0.2, "S"}, {0.3, "G"}, {3.0, "S"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  const std::vector<float> audio = sent_audio();
  EXPECT_TRUE(vis_sent(audio));
  // From G: neither the unbound x nor S sent anything.
  const size_t start = vorda::test::bursts(audio, kRate).front().start;
  EXPECT_GT(start, static_cast<size_t>(0.29 * kRate));
  EXPECT_LT(start, static_cast<size_t>(0.4 * kRate));
  EXPECT_TRUE(shows(40, 354, "VORDA waiting "));
}

// Alt+G sends, counts ten seconds down and sends again after the station's
// call; a key in the countdown ends it.
TEST_F(ScreensTest, ColourSstvRepeatsAfterTenSeconds) {
  set_mode(28);
  const double picture = 8 * 63866 / 1193182.0 * 255 + 2.5;  // lead-in, VIS, header and picture
  auto shots = snap_at({pc::now_seconds() + picture + 5});
  keys_at({{0.1, "Alt+G"}, {picture + 14, "S"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  ASSERT_EQ(shots->shots.size(), 1u);
  EXPECT_TRUE(shows_text(shots->shots[0], 40, 354, "Waiting 10 Sec. for next transm."));
  const std::vector<float> audio = sent_audio();
  const auto b = vorda::test::bursts(audio, kRate, 1.0);
  ASSERT_EQ(b.size(), 2u);  // one picture, a pause of ten seconds, the call and the next one
  EXPECT_NEAR((b[1].start - b[0].end) / kRate, 10.0, 0.7);
  EXPECT_GT(seconds_of_tone(std::vector<float>(audio.begin() + static_cast<long>(b[1].start),
                                               audio.begin() + static_cast<long>(b[1].start) + 3 * 8000),
                            800),
            0.5);

  // A key in the countdown: no second picture.
  TearDown();
  SetUp();
  set_mode(28);
  keys_at({{0.1, "Alt+G"}, {picture + 4, "S"}});
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_EQ(vorda::test::bursts(sent_audio(), kRate, 1.0).size(), 1u);
}

}  // namespace
}  // namespace transmit_test
