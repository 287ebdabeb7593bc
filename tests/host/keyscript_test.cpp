// Key scripts: the DESIGN format turned into scripted BIOS keys.
#include <gtest/gtest.h>

#include "host/host.h"

namespace {

using pc::KeyPair;
using pc::ScriptedKey;

struct Expect {
  double seconds;
  KeyPair key;
  uint8_t flags;
};

void expect_keys(const std::string& script, const std::vector<Expect>& want) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(host::parse_key_script(script, "keys.txt", keys, error)) << script << "\n" << error;
  ASSERT_EQ(keys.size(), want.size()) << script;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(keys[i].time, pc::seconds_to_ticks(want[i].seconds)) << script << " key " << i;
    EXPECT_EQ(keys[i].key, want[i].key) << script << " key " << i;
    EXPECT_EQ(keys[i].shift_flags, want[i].flags) << script << " key " << i;
  }
}

}  // namespace

TEST(KeyScript, LinesBecomeTimedKeys) {
  constexpr uint8_t num = 0x20;  // NumLock is on, as after a boot
  expect_keys("1.5 Enter\n", {{1.5, {0x0D, 0x1C}, num}});
  expect_keys("# a comment\n\n  2 Esc\r\n+0.5 F1\n", {{2, {0x1B, 0x01}, num}, {2.5, {0, 0x3B}, num}});
  expect_keys("3 Shift+F10\n+1 Ctrl+F7\n+1 Alt+I\n",
              {{3, {0, 0x5D}, num | 0x02}, {4, {0, 0x64}, num | 0x04}, {5, {0, 0x17}, num | 0x08}});
  // Key names are read without regard to case, their modifiers too.
  expect_keys("3 shift+F10\n+1 CTRL+f7\n+1 alt+I\n",
              {{3, {0, 0x5D}, num | 0x02}, {4, {0, 0x64}, num | 0x04}, {5, {0, 0x17}, num | 0x08}});
  expect_keys("1 GrayLeft\n1 KP8\n", {{1, {0xE0, 0x4B}, num}, {1, {'8', 0x48}, num}});
  // Quoted text is typed a character at a time; the next delay counts from its last one.
  expect_keys("10 \"aB\xC3\xA6\"\n+1 Enter\n",
              {{10, {'a', 0x1E}, num},
               {10 + host::kTypingInterval, {'B', 0x30}, num | 0x02},
               {10 + 2 * host::kTypingInterval, {0x91, 0x27}, num},  // æ sits right of L
               {11 + 2 * host::kTypingInterval, {0x0D, 0x1C}, num}});
  expect_keys("1 \"say \\\"hi\\\"\"\n", {{1, {'s', 0x1F}, num},
                                         {1.02, {'a', 0x1E}, num},
                                         {1.04, {'y', 0x15}, num},
                                         {1.06, {' ', 0x39}, num},
                                         {1.08, {'"', 0x28}, num},
                                         {1.10, {'h', 0x23}, num},
                                         {1.12, {'i', 0x17}, num},
                                         {1.14, {'"', 0x28}, num}});
  expect_keys("", {});
}

TEST(KeyScript, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* script;
    const char* error;  // expected start of the message
  } cases[] = {
      {"1 Enter\nsoon Esc\n", "keys.txt:2: \"soon\" is not a time"},
      {"# ok\n\n1 Frobnicate\n", "keys.txt:3: unknown key name \"Frobnicate\""},
      {"5 Enter\n3 Esc\n", "keys.txt:2: time 3 is earlier"},
      {"1 \"open\n", "keys.txt:1: the quoted text has no closing"},
      {"1 \"ok\" Enter\n", "keys.txt:1: unexpected text after"},
      {"1 \"\"\n", "keys.txt:1: the quoted text is empty"},
      {"1 Enter Esc\n", "keys.txt:1: one key per line"},
      {"1\n", "keys.txt:1: a time and a key are needed"},
      {"-1 Enter\n", "keys.txt:1: \"-1\" is not a time"},
      {"+-1 Enter\n", "keys.txt:1: \"+-1\" is not a time"},
      {"nan Enter\n", "keys.txt:1: \"nan\" is not a time"},
      // Times the tick count cannot hold would wrap to the start of the run,
      // and a fast run would emulate every second up to an absurd one.
      {"1e300 Enter\n", "keys.txt:1: time 1e300 lies more than a day"},
      {"1 Enter\n+1e300 Esc\n", "keys.txt:2: time +1e300 lies more than a day"},
      {"1e9 Esc\n", "keys.txt:1: time 1e9 lies more than a day"},
      {"86399.99 \"abc\"\n", "keys.txt:1: the typed text runs past a day"},
      {"1 \"\xE2\x82\xAC\"\n", "keys.txt:1: the character \"\xE2\x82\xAC\" cannot be typed"},
      {"1 \"\xC3\"\n", "keys.txt:1: the quoted text is not valid UTF-8"},
  };
  std::vector<pc::ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(host::parse_key_script("86400 Esc\n", "keys.txt", keys, error)) << error;
  for (const auto& c : cases) {
    EXPECT_FALSE(host::parse_key_script(c.script, "keys.txt", keys, error)) << c.script;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.script << "\nerror: " << error;
    EXPECT_TRUE(keys.empty());
  }
}

TEST(KeyScript, HugeLinesAreRefusedAndNotEchoed) {
  std::vector<pc::ScriptedKey> keys;
  std::string error;
  // A line of a million characters once took most of an hour to type out.
  const std::string typed = "1 \"" + std::string(1000000, 'a') + "\"\n";
  EXPECT_FALSE(host::parse_key_script(typed, "keys.txt", keys, error));
  EXPECT_EQ(error, "keys.txt:1: the line is longer than 1000 characters");
  const std::string longest = "1 \"" + std::string(host::kMaxKeyScriptLine - 4, 'a') + "\"\n";
  EXPECT_TRUE(host::parse_key_script(longest, "keys.txt", keys, error)) << error;
  // What a message quotes from the script is cut short.
  const std::string name = "1 " + std::string(900, 'x') + "\n";
  EXPECT_FALSE(host::parse_key_script(name, "keys.txt", keys, error));
  EXPECT_LT(error.size(), 120u) << error;
}
