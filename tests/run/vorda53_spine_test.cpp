// VORDA53 from start to end: configuration, banner, disk space, mode keys,
// the SELECT MODE menu and shutdown, seen from outside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "run/harness.h"

namespace run_test {
namespace {

// RX timer offsets that differ per row, so the reload shows which row was used.
vorda::Config offsets_config() {
  vorda::Config c = station_config();
  for (int row = 1; row <= 16; ++row) c.delay(7, row) = static_cast<int16_t>(row * 2 - 9);
  return c;
}
int reload(int base, int row) { return (base + row * 2 - 9) & 0xFFFF; }

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(Vorda53Run, WithoutConfigurationAsksForSetup) {
  RunSpec r;
  r.args = {"--until", "30"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(has(out.screen_text, "Please run setup first !!!!")) << out.screen_text;
}

TEST(Vorda53Run, BannerTexts) {
  RunSpec r;
  r.config = station_config();
  r.args = {"--until", "1.0"};  // in the middle of the closing animation
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(has(out.screen_text, "3 2 7 6 8    c o l o u r")) << out.screen_text;
  EXPECT_TRUE(has(out.screen_text, "PROGRAM VERSION 5.30   ")) << out.screen_text;
  EXPECT_FALSE(has(out.screen_text, "INSUFFICIENT DISK SPACE!!"));
  // The block-letter title on rows 5 to 11 and the animation on rows 23 and 24.
  std::vector<std::string> rows;
  std::istringstream lines(out.screen_text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 24u);
  for (int row : {5, 11, 23, 24}) EXPECT_TRUE(has(rows[row - 1], "\u2588")) << row;
  for (int row : {4, 12}) EXPECT_FALSE(has(rows[row - 1], "\u2588")) << row;
}

TEST(Vorda53Run, BannerNamesTheDiskCache) {
  RunSpec r;
  r.config = station_config();
  r.files["AUTOEXEC.BAT"] = "@ECHO OFF\r\nc:\\dos\\smartdrv.exe 2048\r\nPATH C:\\DOS\r\n";
  r.args = {"--until", "1.0"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(has(out.screen_text, "USING SMARTDRIVE: C:\\DOS\\SMARTDRV.EXE")) << out.screen_text;
}

TEST(Vorda53Run, TooLittleFreeSpace) {
  RunSpec r;
  r.config = station_config();
  // A folder that may be written to on a file system with no free blocks
  // at all (folders that cannot be written are refused before the start).
  r.drive_dir = "/proc/self/fd";
  if (::access(r.drive_dir.c_str(), W_OK) != 0) GTEST_SKIP() << "needs a writable " << r.drive_dir;
  r.args = {"--until", "30"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(has(out.screen_text, "INSUFFICIENT DISK SPACE!!")) << out.screen_text;
  EXPECT_TRUE(has(out.screen_text, "MINIMUM DISK SPACE 500.000 Bytes")) << out.screen_text;
  // The program ended before it looked for its configuration.
  EXPECT_FALSE(has(out.screen_text, "Please run setup"));
  EXPECT_EQ(out.state.count("mode"), 1u);
  EXPECT_EQ(out.state["mode"], "0");
}

TEST(Vorda53Run, EscEndsAndPutsTheDosClockRight) {
  RunSpec r;
  r.config = offsets_config();
  r.keys = {"3.0 Esc"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["dos_clock_restored"], "1");
  EXPECT_EQ(out.state["line_clock_reload"], "65535");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  EXPECT_EQ(out.state["clock_year"], std::to_string(local.tm_year + 1900));
  EXPECT_EQ(out.state["dos_year"], std::to_string(local.tm_year + 1900));
  EXPECT_FALSE(has(out.output, "Runtime error"));
}

TEST(Vorda53Run, EscDuringTheBannerStillShutsDownNormally) {
  RunSpec r;
  r.config = offsets_config();
  r.keys = {"0.5 Esc"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["key_ch"], "27");
  EXPECT_EQ(out.state["dos_clock_restored"], "1");
  EXPECT_EQ(out.state["mode"], "4");
}

struct KeysCase {
  const char* name;
  uint8_t start_mode;
  std::vector<std::string> keys;
  std::map<std::string, std::string> expect;
};

// The run ends by itself after the keys. Where the new mode has no screen the
// dispatcher waits for the next key and the dump shows the line clock the
// last key left; where a screen runs, it reprograms the clock for its own
// waits (the sync detection counts at the standard rate), so those cases
// check the reload the mode set-up chose ("mode_reload": base + RX offset).
TEST(Vorda53Run, ModeKeysAndMenu) {
  const std::vector<KeysCase> cases = {
      {"start-up mode", 4, {}, {{"mode", "4"}, {"line_clock_reload", std::to_string(reload(59659, 4))},
                                {"tx_format_hint", "4"}, {"display_direction", "1"}}},
      {"F1", 4, {"3.0 F1"}, {{"mode", "1"}, {"second_mode", "1"}, {"interlace", "1"},
                             {"line_clock_reload", std::to_string(reload(49714, 1))},
                             {"tx_format_hint", "1"}}},
      {"F5", 4, {"3.0 F5"}, {{"mode", "15"}, {"display_direction", "200"}, {"tx_format_hint", "5"},
                             {"mode_reload", std::to_string(reload(59659, 15))}}},
      {"Ctrl+F7", 4, {"3.0 Ctrl+F7"}, {{"mode", "25"}, {"tx_format_hint", "17"},
                                       {"mode_reload", std::to_string(reload(59659, 9))}}},
      {"start in a mode without a screen, then F1", 9, {"3.0 F1"},
       {{"mode", "1"}, {"line_clock_reload", std::to_string(reload(49714, 1))}}},
      {"menu: 9", 4, {"3.0 M", "+0.3 \"9\"", "+0.3 Enter"},
       {{"mode", "25"}, {"second_mode", "25"},
        {"mode_reload", std::to_string(reload(59659, 9))}}},
      {"menu: 31", 4, {"3.0 m", "+0.3 \"31\"", "+0.3 Enter"},
       {{"mode", "15"}, {"mode_reload", std::to_string(reload(59659, 15))}}},
      {"menu: Enter keeps the mode", 6, {"3.0 M", "+0.3 Enter"},
       {{"mode", "6"}, {"line_clock_reload", std::to_string(reload(59659, 6))}}},
      {"menu: 0 is asked again", 4, {"3.0 M", "+0.3 \"0\"", "+0.3 Enter", "+0.3 \"23\"", "+0.3 Enter"},
       {{"mode", "23"}, {"line_clock_reload", std::to_string(reload(59659, 7))}}},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec r;
    r.config = offsets_config();
    r.config->startMenu = c.start_mode;
    r.keys = c.keys;
    Result out = run_program(r);
    EXPECT_EQ(out.exit_code, 0) << out.output;
    for (const auto& [name, value] : c.expect) {
      if (name == "mode_reload") {
        EXPECT_EQ(std::to_string(std::stoi(out.state["base_reload_rx"]) + std::stoi(out.state["rx_offset"])),
                  value);
      } else {
        EXPECT_EQ(out.state[name], value) << name;
      }
    }
  }
}

TEST(Vorda53Run, MenuScreen) {
  RunSpec r;
  r.config = station_config();
  r.keys = {"3.0 M"};
  r.args = {"--until", "4.0"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(has(out.screen_text, "SELECT MODE")) << out.screen_text;
  EXPECT_TRUE(has(out.screen_text, "  1: FAX 480 LPM (F1) (CF1)"));
  EXPECT_TRUE(has(out.screen_text, " 25: SSTV M1A 114 Sec (CF7)"));
  EXPECT_TRUE(has(out.screen_text, "Select mode: 4"));
}

}  // namespace
}  // namespace run_test
