// VORSET53 from outside: key scripts on its screens, the VORDA53.CFG it
// writes read back with the station's own reader, its text screens against
// stored references, and VORDA53 starting on what it saved.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "run/harness.h"

namespace run_test {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string bytes_of(const vorda::Config& c) {
  std::vector<uint8_t> b = vorda::encode_config(c);
  return std::string(b.begin(), b.end());
}

std::string driver_file(const std::string& name) { return slurp(source_dir() / "drivers" / name); }

// Key script from items: "=TEXT" types TEXT, anything else is a key name.
std::vector<std::string> script(const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  bool first = true;
  for (const std::string& item : items) {
    std::string key = item;
    if (item.size() > 1 && item[0] == '=') {
      key = "\"";
      for (char c : item.substr(1)) key += (c == '\\' || c == '"') ? std::string("\\") + c : std::string(1, c);
      key += "\"";
    }
    lines.push_back((first ? std::string("0.5 ") : std::string("+0.1 ")) + key);
    first = false;
  }
  return lines;
}

// Offsets where two configuration files differ, for the failure message.
std::string differences(const std::string& got, const std::string& want) {
  std::ostringstream out;
  if (got.size() != want.size()) out << "size " << got.size() << " vs " << want.size() << "; ";
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i])
      out << "@" << i << ": " << int(uint8_t(got[i])) << " vs " << int(uint8_t(want[i])) << " ";
  return out.str();
}

// What the setup program holds for a station that has no configuration
// file yet: a station that receives every mode as soon as it is saved.
vorda::Config fresh_setup() {
  vorda::Config c = vorda::setup_defaults();
  c.modemtype = 1;  // the VORDA interface, emulated on the sound card's audio
  c.Base = 0x378;   // LPT1
  for (int row = 1; row <= 16; ++row) c.delay(5, row) = row == 7 || row == 8 ? 3 : 1;
  for (int row = 1; row <= 6; ++row) {
    c.delay(1, row) = c.delay(3, row) = 300;  // fax start tone, IOC 576
    c.delay(2, row) = c.delay(4, row) = 450;  // fax stop tone
  }
  c.delay(1, 7) = 300;  // the geostationary start tone
  c.delay(7, 12) = 2;   // RX timer offsets for the published S1 and SC2-180 lines
  c.delay(7, 13) = -1;
  c.startMenu = 27;     // colour SSTV, M1, the mode detection on
  c.autostartflag = 1;
  c.bgidriver = "VGA32K";
  c.Grafmode = 4;
  return c;
}

RunSpec setup_run(const std::vector<std::string>& items) {
  RunSpec r;
  r.program = "vorset53";
  r.dump_state = false;
  r.keys = script(items);
  return r;
}

struct ScreenCase {
  const char* name;
  std::function<void(vorda::Config&)> start;   // null: no configuration file at start
  std::vector<std::string> keys;               // after these: Esc from the menu and "y"
  std::function<void(vorda::Config&)> expect;  // what the keys change
  std::map<std::string, std::string> files = {};
};

void PrintTo(const ScreenCase& k, std::ostream* os) { *os << k.name; }

class SetupScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SetupScreens, FileHoldsWhatTheKeysAskedFor) {
  const ScreenCase& k = GetParam();
  std::vector<std::string> items = k.keys;
  items.push_back("Esc");
  items.push_back("y");
  RunSpec r = setup_run(items);
  r.files = k.files;
  vorda::Config expected = k.start ? vorda::setup_defaults() : fresh_setup();
  if (k.start) {
    k.start(expected);
    r.files["VORDA53.CFG"] = bytes_of(expected);
  }
  // The setup program never keeps an empty input-selection cell.
  for (int row = 1; row <= 16; ++row)
    if (expected.delay(5, row) == vorda::kEmptyCell) expected.delay(5, row) = 0;
  k.expect(expected);
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  const std::string file = out.file("VORDA53.CFG");
  ASSERT_EQ(file.size(), 1024u) << out.screen_text;
  const std::string want = bytes_of(expected);
  EXPECT_TRUE(file == want) << differences(file, want);
}

const std::string kThirty = "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\";

const ScreenCase kScreenCases[] = {
    {"ClockSpeed", nullptr, {"2", "=33", "Enter"}, [](vorda::Config& c) { c.bus_speed = 33; }},
    {"ClockSpeedQuit", [](vorda::Config& c) { c.bus_speed = 12; }, {"2", "=q", "Enter"},
     [](vorda::Config&) {}},
    {"TableValuesEmptyCellAndEnd",
     nullptr,
     {"1", "=1900", "Enter", "*", "=-12", "Enter", "End", "=-7", "Enter"},
     [](vorda::Config& c) {
       c.delay(1, 1) = 1900;
       c.delay(2, 1) = vorda::kEmptyCell;
       c.delay(3, 1) = -12;
       c.delay(8, 16) = -7;
     }},
    {"TableUpDownAndInputColumn",
     nullptr,
     {"1", "Down", "Down", "=5", "Up", "=9", "Enter", "Home", "Enter", "Enter", "Enter", "Enter",
      "=3", "Enter", "=44", "Enter", "n"},
     [](vorda::Config& c) {
       c.delay(1, 3) = 5;
       c.delay(8, 2) = 9;
       c.delay(5, 1) = 3;
       c.delay(7, 1) = 44;
     }},
    {"TableSkipsEmptyCellsUntilAllShown",
     [](vorda::Config& c) {
       for (int column = 2; column <= 8; ++column) c.delay(column, 1) = vorda::kEmptyCell;
       c.delay(5, 3) = vorda::kEmptyCell;
     },
     // Column 5 holds 0 after loading, so it stays a stop.
     {"1", "=1", "Enter", "=2", "Enter", "=3", "Enter", "Home", "#", "=7", "Enter", "q"},
     [](vorda::Config& c) {
       c.delay(1, 1) = 1;
       c.delay(5, 1) = 2;
       c.delay(1, 2) = 3;
       c.delay(2, 1) = 7;
     }},
    {"PathsBackslashStarAndCut",
     [](vorda::Config& c) { c.fax_farve_txt = "C:\\OLD\\"; },
     {"4", "=d:\\pic", "Enter", "=*", "Enter", "=" + kThirty, "Enter", "=c:\\rx\\col", "Enter",
      "End"},
     [](vorda::Config& c) {
       c.fax_bw_txt = "D:\\PIC\\";
       c.fax_farve_txt = "";
       c.sstv_bw_txt = kThirty.substr(0, 25);
       c.sstv_farve_txt = "C:\\RX\\COL\\";
     }},
    {"PathsUpAndQuit",
     nullptr,
     {"4", "=a:\\one", "Enter", "Up", "=b:\\two", "Enter", "Down", "=q", "Enter"},
     [](vorda::Config& c) { c.fax_bw_txt = "B:\\TWO\\"; }},
    {"PortPrinter", nullptr, {"3", "=2", "Enter", "=278", "Enter"},
     [](vorda::Config& c) {
       c.modemtype = 2;
       c.Base = 0x278;
     }},
    {"PortModemTypeAskedAgainAndBaudRaised",
     nullptr,
     {"3", "=5", "Enter", "=4", "Enter", "=3", "Enter", "=3f8", "Enter", "=4800", "Enter", "=q",
      "Enter"},
     [](vorda::Config& c) {
       c.modemtype = 3;
       c.Base = 0x3F8;
       c.baud = 9600;
     }},
    {"PortSerialIrqOneAndBandwidthZero",
     nullptr,
     {"3", "=3", "Enter", "=2f8", "Enter", "=19200", "Enter", "=1", "Enter", "=0", "Enter"},
     [](vorda::Config& c) {
       c.modemtype = 3;
       c.Base = 0x2F8;
       c.baud = 19200;
       c.IRQ_nr = 1;
       c.baandbredde = 3;
     }},
    {"PortIrqNineAskedAgainBandwidthSeven",
     nullptr,
     {"3", "=3", "Enter", "=$3E8", "Enter", "Enter", "=9", "Enter", "=4", "Enter", "=7", "Enter",
      "=q", "Enter"},
     [](vorda::Config& c) {
       c.modemtype = 3;
       c.Base = 0x3E8;
       c.baud = 9600;
       c.IRQ_nr = 4;
       c.baandbredde = 3;
     }},
    {"CallAndMorseOptions",
     nullptr,
     {"5", "=oz1abc", "Enter", "=1", "Enter", "=2", "Enter", "=1200", "Enter"},
     [](vorda::Config& c) {
       c.call = "oz1abc";
       c.cw_start_flag = 1;
       c.CW_stop_flag = 2;
       c.cwtone = 1200;
     }},
    {"EmptyCallClearsTheMorseFlags",
     [](vorda::Config& c) {
       c.call = "OZ9X";
       c.cw_start_flag = 1;
       c.CW_stop_flag = 2;
     },
     {"5", "Backspace", "Backspace", "Backspace", "Backspace", "Enter"},
     [](vorda::Config& c) {
       c.call = "";
       c.cw_start_flag = 0;
       c.CW_stop_flag = 0;
     }},
    {"DefaultsSwitchesAndSources",
     nullptr,
     {"6", "=15", "Enter", "Space", "Enter", "Enter", "Space", "Enter", "Space", "Space", "Enter",
      "Space", "Enter", "=hf", "Enter", "=vhf", "Enter", "End"},
     [](vorda::Config& c) {
       c.startMenu = 15;
       c.contestflag = 1;
       c.autostartflag = 0;  // on in a fresh setup: Space turns it off
       c.RX_pic_move = 1;
       c.sourcetxt1 = "HF";
       c.sourcetxt2 = "VHF";
     }},
    {"DefaultsStartModeAskedAgain",
     nullptr,
     {"6", "=0", "Enter", "=49", "Enter", "=x", "Enter", "=30", "Enter", "Enter", "Enter",
      "Enter", "Enter", "Enter", "End"},
     [](vorda::Config& c) { c.startMenu = 30; }},
    {"VideoNumberBeyondTheListAskedAgain",
     nullptr,
     {"7", "Backspace", "=5", "Enter", "Backspace", "=1", "Enter"},
     [](vorda::Config& c) {
       c.graftype = 1;
       c.bgidriver = "VGA32K";
       c.Grafmode = 4;
     },
     {{"VGA256.B4", driver_file("VGA256.B4")},
      {"VGA32K.B4", driver_file("VGA32K.B4")},
      {"VGA64K.B4", driver_file("VGA64K.B4")}}},
    {"VideoSpecialCardWithRegisters",
     nullptr,
     {"7", "Backspace", "=100", "Enter", "Backspace", "Backspace", "=12", "Enter", "Backspace",
      "Backspace", "=$3c", "Enter", "Enter", "Backspace", "Backspace", "=ff", "Enter"},
     [](vorda::Config& c) {
       c.graftype = 100;
       c.int_init_reg_ah = 0x12;
       c.int_init_reg_al = 0x3C;
       c.int_init_reg_bl = 0xFF;
       c.bgidriver = "TEST";
       c.Grafmode = 3;
     },
     {{"TEST.B3", driver_file("VGA32K.B4")}, {"VGA32K.B4", driver_file("VGA32K.B4")}}},
    // The screen brings in the shipped drivers when the folder has none.
    {"VideoWithoutDriversOffersTheShippedOnes",
     [](vorda::Config& c) { c.graftype = 3; },
     {"7", "Backspace", "=2", "Enter"},
     [](vorda::Config& c) {
       c.graftype = 2;
       c.bgidriver = "VGAPAL";
       c.Grafmode = 4;
     }},
};

INSTANTIATE_TEST_SUITE_P(Vorset53Run, SetupScreens, ::testing::ValuesIn(kScreenCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Vorset53Run, VideoScreenWithoutAnyDriverSaysWhatToDoAndEscLeavesItUnchanged) {
  RunSpec r = setup_run({"7", "Backspace", "=0", "Enter", "Esc", "Esc", "y"});
  vorda::Config start = vorda::setup_defaults();
  start.graftype = 3;
  r.files["VORDA53.CFG"] = bytes_of(start);
  // No driver file on the drive, and none shipped to be found.
  r.env["STATION_DRIVER_DIR"] = "/nonexistent-driver-folder";
  RunSpec look = r;
  look.keys = script({"7"});
  const Result shown = run_program(look);
  EXPECT_NE(shown.screen_text.find("No driver files here: copy the shipped drivers (*.B4) into"),
            std::string::npos)
      << shown.screen_text;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(out.file("VORDA53.CFG") == bytes_of(start));

  // With the shipped drivers found they are copied in and listed.
  RunSpec found = setup_run({"7"});
  const Result listed = run_program(found);
  EXPECT_NE(listed.screen_text.find("Copied the driver files shipped with the program"),
            std::string::npos)
      << listed.screen_text;
  EXPECT_NE(listed.screen_text.find("0: VGA32K.B4"), std::string::npos) << listed.screen_text;
  EXPECT_EQ(listed.file("VGA64K.B4"), driver_file("VGA64K.B4"));
}

TEST(Vorset53Run, ScreensLeaveTheirFilesAndDirectories) {
  // Directories typed on the path screen, the contest file, the driver copy.
  RunSpec r = setup_run({"4", "=c:\\rx\\col", "Enter", "End", "6", "Enter", "Space", "Enter",
                     "Enter", "Enter", "Enter", "Enter", "End", "7", "Backspace", "=0", "Enter",
                     "Esc", "n"});
  r.files["TEST.B3"] = driver_file("VGA32K.B4");
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(fs::is_directory(out.drive / "RX" / "COL"));
  ASSERT_TRUE(fs::exists(out.drive / "VORDA53.CST"));
  EXPECT_EQ(fs::file_size(out.drive / "VORDA53.CST"), 0u);
  EXPECT_EQ(out.file("TEST.BGI"), driver_file("VGA32K.B4"));
  // "n" at the end: nothing written.
  EXPECT_FALSE(fs::exists(out.drive / "VORDA53.CFG"));
}

TEST(Vorset53Run, AnExistingContestFileIsKept) {
  RunSpec r = setup_run({"6", "Enter", "Space", "Enter", "Enter", "Enter", "Enter", "Enter", "End",
                     "Esc", "n"});
  r.files["VORDA53.CST"] = "17\r\n";
  Result out = run_program(r);
  EXPECT_EQ(out.file("VORDA53.CST"), "17\r\n");
}

TEST(Vorset53Run, SaveQuestionAnswers) {
  struct Case {
    const char* answer;
    bool saved;
  };
  for (const Case& k : {Case{"n", false}, Case{"N", false}, Case{"j", true}, Case{"Y", true},
                        Case{"Enter", true}}) {
    Result out = run_program(setup_run({"2", "=21", "Enter", "Esc", "x", k.answer}));
    EXPECT_EQ(out.exit_code, 0) << out.output;
    const std::string file = out.file("VORDA53.CFG");
    EXPECT_EQ(!file.empty(), k.saved) << k.answer;
    if (k.saved) {
      vorda::Config c;
      ASSERT_TRUE(vorda::decode_config(std::vector<uint8_t>(file.begin(), file.end()), c));
      EXPECT_EQ(c.bus_speed, 21) << k.answer;
    }
  }
}

TEST(Vorset53Run, OldFileNameIsTakenOverUntouched) {
  vorda::Config old = vorda::setup_defaults();
  old.call = "OZ7DAT";
  old.delay(5, 2) = vorda::kEmptyCell;
  RunSpec r = setup_run({"Esc"});
  r.files["VORDA53.DAT"] = bytes_of(old);
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_FALSE(fs::exists(out.drive / "VORDA53.DAT"));
  // Renamed, and with nothing changed not rewritten.
  EXPECT_TRUE(out.file("VORDA53.CFG") == bytes_of(old));
}

TEST(Vorset53Run, FreshSetupStartsTheStation) {
  RunSpec r = setup_run({"7", "Backspace", "=1", "Enter", "9", "y", "Esc"});
  for (const char* n : {"VGA256.B4", "VGA32K.B4", "VGA64K.B4"}) r.files[n] = driver_file(n);
  Result setup = run_program(r);
  ASSERT_EQ(setup.exit_code, 0) << setup.output;
  const std::string file = setup.file("VORDA53.CFG");
  vorda::Config expected = fresh_setup();
  expected.graftype = 1;
  EXPECT_TRUE(file == bytes_of(expected)) << differences(file, bytes_of(expected));

  RunSpec station;
  station.files["VORDA53.CFG"] = file;
  station.files["VGA32K.BGI"] = setup.file("VGA32K.BGI");
  station.args = {"--until", "8"};
  Result out = run_program(station);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.screen_text.find("Please run setup first"), std::string::npos) << out.screen_text;
  EXPECT_EQ(out.output.find("Runtime error"), std::string::npos) << out.output;
  // The station read the file: the delay unit of bus speed 10, the stand-in
  // callsign of a setup without one.
  EXPECT_EQ(out.state["delay_unit"], "4");
  EXPECT_EQ(out.state["call"], "by QR7ZU");
  EXPECT_EQ(out.screen_text.find("Please run VORSET53.EXE"), std::string::npos) << out.screen_text;
}

TEST(Vorset53Run, FreshSetupSavesTheDefaultsFromTheMenu) {
  Result out = run_program(setup_run({"9", "y", "Esc"}));
  EXPECT_EQ(out.exit_code, 0) << out.output;
  const std::string file = out.file("VORDA53.CFG");
  EXPECT_TRUE(file == bytes_of(fresh_setup())) << differences(file, bytes_of(fresh_setup()));
  // The driver it names is installed as the video screen installs a chosen one.
  EXPECT_EQ(out.file("VGA32K.BGI"), driver_file("VGA32K.B4"));
  // And the user guide that "?" reads from the station's folder.
  for (const char* guide : {"VORDADOC.UK", "VORDADOC.DK"})
    EXPECT_TRUE(out.file(guide) == slurp(source_dir() / "docs" / guide)) << guide;

  // A stored file is read as it is: no fresh value reaches it.
  RunSpec again = setup_run({"9", "y", "Esc"});
  again.files["VORDA53.CFG"] = bytes_of(vorda::setup_defaults());
  Result kept = run_program(again);
  EXPECT_TRUE(kept.file("VORDA53.CFG") == bytes_of(vorda::setup_defaults()));

  // A guide the folder has already is its own: only the missing one comes.
  RunSpec own = setup_run({"9", "y", "Esc"});
  own.files["VORDADOC.UK"] = "the station's own guide\r\n";
  Result guided = run_program(own);
  EXPECT_EQ(guided.file("VORDADOC.UK"), "the station's own guide\r\n");
  EXPECT_TRUE(guided.file("VORDADOC.DK") == slurp(source_dir() / "docs" / "VORDADOC.DK"));
}

// The 24-bit BMP of the screenshot, read back one pixel at a time.
struct Shot {
  std::string bytes;
  int width = 0, height = 0;
  uint32_t rgb(int x, int y) const {
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t at = 54 + size_t(height - 1 - y) * row + size_t(x) * 3;
    return uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint8_t(bytes[at]);
  }
};
Shot read_shot(const fs::path& p) {
  Shot s;
  s.bytes = slurp(p);
  if (s.bytes.size() < 54) return s;
  auto u32 = [&](size_t at) {
    return int(uint8_t(s.bytes[at]) | uint8_t(s.bytes[at + 1]) << 8 |
               uint8_t(s.bytes[at + 2]) << 16 | uint8_t(s.bytes[at + 3]) << 24);
  };
  s.width = u32(18);
  s.height = u32(22);
  return s;
}

TEST(Vorset53Run, GraphicsTestDrawsGrayBarsAndTheColourField) {
  RunSpec r = setup_run({"8"});
  r.config = station_config();  // VGA32K, whose driver file the harness copies
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  Shot shot = read_shot(out.screenshot);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // Bar i runs from x = 20 i; level 0 black at the left, 31 white at the right.
  EXPECT_EQ(shot.rgb(10, 300), 0x000000u);
  const uint32_t white_bar = shot.rgb(630, 300);
  EXPECT_EQ(white_bar >> 16, white_bar & 0xFF);
  EXPECT_GT(white_bar & 0xFF, 0xF0u);
  const uint32_t mid = shot.rgb(20 * 16 + 10, 410);
  EXPECT_EQ(mid >> 16, mid & 0xFF);
  EXPECT_GT(mid & 0xFF, 0x70u);
  EXPECT_LT(mid & 0xFF, 0x90u);
  // The field: red grows to the right, green downwards; blue falls, then rises.
  const uint32_t top_left = shot.rgb(88, 85), bottom_right = shot.rgb(553, 395);
  EXPECT_LT(top_left >> 16, 0x10u);
  EXPECT_GT(top_left & 0xFF, 0xF0u);  // blue 31 at the top
  EXPECT_GT(bottom_right >> 16, 0xF0u);
  EXPECT_GT((bottom_right >> 8) & 0xFF, 0xF0u);
  EXPECT_GT(bottom_right & 0xFF, 0xF0u);
  EXPECT_LT(shot.rgb(300, 85 + 156) & 0xFF, 0x10u);  // blue 0 in the middle
}

TEST(Vorset53Run, GraphicsErrorIsShownAndTheMenuComesBack) {
  vorda::Config c = station_config();
  c.bgidriver = "NOSUCH";
  RunSpec during = setup_run({"8"});
  during.config = c;
  during.args = {"--until", "3"};
  Result out = run_program(during);
  EXPECT_NE(out.screen_text.find("Graphic error: "), std::string::npos) << out.screen_text;

  // A key well after the five seconds keeps the run going until the menu is back.
  RunSpec after = setup_run({});
  after.keys = {"0.5 \"8\"", "7.0 x"};
  after.config = c;
  Result back = run_program(after);
  EXPECT_EQ(back.exit_code, 0) << back.output;
  EXPECT_NE(back.screen_text.find("Select: "), std::string::npos) << back.screen_text;
}

TEST(Vorset53Run, TableShowsTheGeostationaryMeaningsOnItsRows) {
  for (int downs : {6, 7}) {
    std::vector<std::string> keys = {"1"};
    keys.insert(keys.end(), size_t(downs), "Down");
    Result out = run_program(setup_run(keys));
    EXPECT_NE(out.screen_text.find("G E O S T A T I O N A R Y"), std::string::npos) << downs;
    EXPECT_NE(out.screen_text.find("ORBIT SATELLIT 120 LPM"), std::string::npos) << downs;
    EXPECT_EQ(out.screen_text.find("FAX 480 LPM"), std::string::npos) << downs;
  }
}

// Text screens as the user first sees them, against the stored references.
TEST(Vorset53Run, TextScreensMatchTheReferences) {
  struct Case {
    const char* reference;
    std::vector<std::string> keys;
  };
  const std::vector<std::string> down(8, "Down");
  std::vector<std::string> past_geo = {"1"};
  past_geo.insert(past_geo.end(), down.begin(), down.end());  // rows 7 and 8, then row 9
  const Case cases[] = {{"menu.txt", {}},
                        {"table.txt", {"1"}},
                        {"table.txt", past_geo},
                        {"port.txt", {"3"}}};
  for (const Case& k : cases) {
    RunSpec r = setup_run(k.keys);
    if (k.keys.empty()) r.keys.clear();
    Result out = run_program(r);
    const fs::path ref = source_dir() / "tests" / "run" / "setup_screens" / k.reference;
    const std::string want = slurp(ref);
    ASSERT_FALSE(want.empty()) << "missing " << ref;
    EXPECT_EQ(out.screen_text, want) << k.reference << ":\n" << out.screen_text;
  }
}

}  // namespace
}  // namespace run_test
