// The keyboard BIOS: the key table, the two families of INT 16h calls, the
// buffer, and scripted keys in headless runs.
#include <optional>
#include <string>

#include "core_fixture.h"

namespace pc_test {
namespace {

using pc::KeyPair;
using pc::ScriptedKey;
using pc::kTicksPerSecond;

struct KeyCase {
  const char* name;
  bool numlock;
  uint8_t ch, scan;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, NameGivesTheBiosPair) {
  const KeyCase& c = GetParam();
  const std::optional<KeyPair> k = pc::key_pair_for(c.name, c.numlock);
  ASSERT_TRUE(k.has_value()) << c.name;
  EXPECT_EQ(k->ch, c.ch) << c.name;
  EXPECT_EQ(k->scan, c.scan) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"Enter", true, 0x0D, 0x1C}, KeyCase{"Esc", true, 0x1B, 0x01},
        KeyCase{"Tab", true, 0x09, 0x0F}, KeyCase{"Shift+Tab", true, 0x00, 0x0F},
        KeyCase{"Space", true, 0x20, 0x39}, KeyCase{"Backspace", true, 0x08, 0x0E},
        KeyCase{"F1", true, 0, 59}, KeyCase{"F10", true, 0, 68}, KeyCase{"F12", true, 0, 134},
        KeyCase{"Shift+F10", true, 0, 93}, KeyCase{"Ctrl+F1", true, 0, 94},
        KeyCase{"Ctrl+F7", true, 0, 100}, KeyCase{"Ctrl+F10", true, 0, 103},
        KeyCase{"Alt+F3", true, 0, 106}, KeyCase{"Alt+F8", true, 0, 111},
        KeyCase{"Alt+F9", true, 0, 112}, KeyCase{"Alt+F10", true, 0, 113},
        KeyCase{"Shift+F12", true, 0, 0x88}, KeyCase{"Alt+I", true, 0, 0x17},
        KeyCase{"alt+i", true, 0, 0x17}, KeyCase{"Alt+Z", true, 0, 44},
        KeyCase{"Alt+1", true, 0, 120}, KeyCase{"Alt+9", true, 0, 128}, KeyCase{"Alt+0", true, 0, 129},
        KeyCase{"Ctrl+A", true, 0x01, 0x1E}, KeyCase{"Left", true, 0, 75},
        KeyCase{"Right", false, 0, 77}, KeyCase{"Ctrl+Left", true, 0, 115},
        KeyCase{"Ctrl+Right", true, 0, 116}, KeyCase{"GrayLeft", true, 224, 75},
        KeyCase{"GrayRight", true, 224, 77}, KeyCase{"GrayDown", true, 224, 80},
        KeyCase{"Shift+GrayLeft", true, 224, 75}, KeyCase{"Ctrl+GrayRight", true, 224, 116},
        KeyCase{"Alt+GrayLeft", true, 0, 0x9B}, KeyCase{"KP8", true, '8', 0x48},
        KeyCase{"KP8", false, 0, 0x48}, KeyCase{"Shift+KP8", true, 0, 0x48},
        KeyCase{"KP0", true, '0', 0x52}, KeyCase{"KP9", true, '9', 0x49},
        KeyCase{"KP5", false, 0, 0x4C}, KeyCase{"KP.", true, '.', 0x53},
        KeyCase{"KPEnter", true, 0x0D, 0xE0}, KeyCase{"PgUp", true, 0, 73},
        KeyCase{"PgDn", true, 0, 81}, KeyCase{"Home", true, 0, 71}, KeyCase{"End", true, 0, 79},
        KeyCase{"Ins", true, 0, 82}, KeyCase{"Del", true, 0, 83}, KeyCase{"GrayPgUp", true, 224, 73},
        KeyCase{"a", true, 'a', 0x1E}, KeyCase{"A", true, 'A', 0x1E}, KeyCase{"Shift+a", true, 'A', 0x1E},
        KeyCase{"1", true, '1', 0x02}, KeyCase{"!", true, '!', 0x02}, KeyCase{"?", true, '?', 0x35},
        KeyCase{"+", true, '+', 0x0D}, KeyCase{"$", true, '$', 0x05}, KeyCase{"q", true, 'q', 0x10},
        KeyCase{"\xC3\xA6", true, 145, 0x27}, KeyCase{"\xC3\xB8", true, 155, 0x28},
        KeyCase{"\xC3\xA5", true, 134, 0x1A}, KeyCase{"\xC3\x86", true, 146, 0x27},
        KeyCase{"\xC3\x98", true, 157, 0x28}, KeyCase{"\xC3\x85", true, 143, 0x1A},
        KeyCase{"\xC2\xBD", true, 171, 0x29}, KeyCase{"\xAB", true, 171, 0x29}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return "case" + std::to_string(p.index); });

TEST(KeyTableErrors, UnknownNamesGiveNothing) {
  for (const char* name : {"", "Foo", "F13", "Shift+", "Alt+KP5", "Ctrl+1"}) {
    EXPECT_FALSE(pc::key_pair_for(name, true).has_value()) << name;
  }
}

using KeyboardTest = PcCore;

KeyPair key(const char* name, bool numlock = true) { return *pc::key_pair_for(name, numlock); }

TEST_F(KeyboardTest, ExtendedAndPlainReadsGiveTheirOwnForms) {
  struct Case {
    const char* name;
    bool numlock;
    std::optional<KeyPair> plain;
  } cases[] = {
      {"GrayLeft", true, KeyPair{0, 75}}, {"GrayPgDn", true, KeyPair{0, 81}},
      {"KPEnter", true, KeyPair{0x0D, 0x1C}}, {"KP/", true, KeyPair{'/', 0x35}},
      {"F12", true, std::nullopt},       {"Alt+GrayUp", true, std::nullopt},
      {"KP5", false, std::nullopt},      {"Alt+Enter", true, std::nullopt},
      {"Left", true, KeyPair{0, 75}},    {"Alt+F10", true, KeyPair{0, 113}},
      {"a", true, KeyPair{'a', 0x1E}},
  };
  for (const auto& c : cases) {
    const KeyPair k = key(c.name, c.numlock);
    pc::push_key(k);
    EXPECT_TRUE(pc::key_waiting());
    EXPECT_EQ(pc::read_key_extended(), k) << c.name;

    pc::push_key(k);
    pc::push_key(key("Esc"));  // a known key behind it
    const KeyPair plain = pc::read_key_plain();
    if (c.plain) {
      EXPECT_EQ(plain, *c.plain) << c.name;
      EXPECT_EQ(pc::read_key_plain(), key("Esc"));
    } else {
      EXPECT_EQ(plain, key("Esc")) << c.name << " should be dropped by the plain read";
    }
    EXPECT_FALSE(pc::key_waiting());
  }
  // The plain poll drops unknown keys too, and then sees an empty buffer.
  pc::push_key(key("F11"));
  EXPECT_FALSE(pc::key_waiting_plain());
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeys) {
  for (int i = 0; i < 20; ++i) pc::push_key(KeyPair{static_cast<uint8_t>('a' + i), 0x1E});
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pc::read_key_extended().ch, 'a' + i);
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(KeyboardTest, PollAndReadCostAMicrosecond) {
  const pc::ticks_t t0 = pc::now();
  pc::key_waiting();
  EXPECT_EQ(pc::now() - t0, kTicksPerSecond / 1000000);
}

TEST_F(KeyboardTest, ScriptedKeysArriveAtTheirTimeAndABlockingReadJumpsToThem) {
  pc::set_key_script({ScriptedKey{pc::seconds_to_ticks(3.0), key("a"), 0},
                      ScriptedKey{pc::seconds_to_ticks(1.0), key("Enter"), 0}});
  pc::spend(pc::seconds_to_ticks(0.5));
  EXPECT_FALSE(pc::key_waiting());
  pc::spend(pc::seconds_to_ticks(0.6));  // past 1 s: it came during spend()
  EXPECT_TRUE(pc::key_waiting());
  EXPECT_EQ(pc::read_key_extended(), key("Enter"));
  EXPECT_FALSE(pc::key_script_done());

  EXPECT_EQ(pc::read_key_extended(), key("a"));
  EXPECT_NEAR(pc::now_seconds(), 3.0, 1e-5);
  EXPECT_TRUE(pc::key_script_done());

  // No key left: the run ends there.
  try {
    pc::read_key_plain();
    FAIL() << "the read should have ended the run";
  } catch (const pc::Halt& h) {
    EXPECT_EQ(h.code, 0);
  }
}

TEST_F(KeyboardTest, AWindowRunGoesOnWithLiveKeysAfterTheScript) {
  pc::set_key_script({ScriptedKey{pc::seconds_to_ticks(0.5), key("Enter"), 0}}, false);
  EXPECT_EQ(pc::read_key_extended(), key("Enter"));
  // The user presses a key two seconds later in the window.
  static bool pressed;
  pressed = false;
  pc::set_service_hook([] {
    if (pc::now_seconds() > 2.5 && !pressed) {
      pressed = true;
      pc::push_key(KeyPair{'x', 0x2D});
    }
  });
  EXPECT_EQ(pc::read_key_extended(), (KeyPair{'x', 0x2D}));
  EXPECT_GT(pc::now_seconds(), 2.5);
  pc::set_service_hook(nullptr);
}

TEST_F(KeyboardTest, ScriptedKeysShowTheirShiftFlagsWhenRead) {
  pc::set_shift_flags(0x20);  // NumLock
  pc::set_key_script({ScriptedKey{pc::seconds_to_ticks(0.1), key("Left"), 0x02},
                      ScriptedKey{pc::seconds_to_ticks(0.1), key("Left"), 0x00},
                      ScriptedKey{pc::seconds_to_ticks(0.2), key("Ctrl+Left"), 0x04}});
  EXPECT_EQ(pc::shift_flags(), 0x20);
  EXPECT_EQ(pc::read_key_extended(), key("Left"));
  EXPECT_EQ(pc::shift_flags(), 0x22);  // Shift held, NumLock kept
  EXPECT_EQ(pc::read_key_extended(), key("Left"));
  EXPECT_EQ(pc::shift_flags(), 0x20);
  EXPECT_EQ(pc::read_key_extended(), key("Ctrl+Left"));
  EXPECT_EQ(pc::shift_flags(), 0x24);
}

TEST_F(KeyboardTest, ScriptedKeysWaitWhileTheBufferIsFull) {
  std::vector<ScriptedKey> script;
  for (int i = 0; i < 20; ++i) script.push_back(ScriptedKey{1000, KeyPair{static_cast<uint8_t>('a' + i), 0x1E}, 0});
  pc::set_key_script(script);
  pc::spend(2000);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(pc::read_key_extended().ch, 'a' + i);
}

}  // namespace
}  // namespace pc_test
