// The pure tables and formulas of the input side and the tone generator.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/state.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "station/state_registry.h"

namespace vorda {
namespace {

TEST(PeriodTable, EdgesOfTheGrayScale) {
  struct Case {
    uint32_t period;
    uint8_t level;
  };
  // 795 counts is 1500 Hz, 518 is 2303 Hz, 628 is 1899 Hz; 770 is 1549 Hz
  // (the last count of level 0), 769 is 1551 Hz (level 1).
  const Case cases[] = {{795, 0}, {518, 31}, {628, 14}, {770, 0}, {769, 1},
                        {0, 0},   {1, 31},   {2049, 0}, {400, 31}};
  for (const Case& c : cases) EXPECT_EQ(period_level(c.period), c.level) << "period " << c.period;
}

TEST(PeriodTable, BuiltTableFallsWithThePeriod) {
  build_period_table();
  // The loop starts at 2 because the falling order only holds from entry 1 on: entry 0 is black
  // (0), while a period of 1 already gives the full 31.
  for (uint32_t p = 2; p <= kPeriodTableLast; ++p) {
    ASSERT_EQ(hamcom.period_table[p], period_level(p));
    ASSERT_LE(hamcom.period_table[p], hamcom.period_table[p - 1]) << "period " << p;
  }
  EXPECT_EQ(hamcom.period_table[0], 0);
}

TEST(ViewPortLevel, ValueToGray) {
  // The scale is not continuous at its dark end: 149 is still 0 and 150 is already 11. At the top
  // it holds at 31 from 250 to 255.
  const std::pair<uint8_t, uint16_t> cases[] = {{149, 0}, {150, 11}, {250, 31}, {255, 31},
                                                {0, 0},   {199, 20}, {100, 0}};
  for (auto [v, level] : cases) EXPECT_EQ(viewport_level(v), level) << "value " << int(v);
}

// The step is in timer counts, which fall by two per input clock, about 2386364 a second. At 480
// LPM a line lasts 125 ms, or 298295 counts, and steps of 485 divide it into about 615 samples.
TEST(PixelStep, FaxRatesOnA640Screen) {
  const std::pair<uint32_t, uint16_t> cases[] = {{480, 485}, {360, 647}, {240, 971},
                                                 {120, 1943}, {90, 2593}, {60, 3886}};
  for (auto [lpm, s] : cases) EXPECT_EQ(pixel_step_for(640, lpm), s) << lpm << " LPM";
}

TEST(PixelStep, DegenerateInputsStayUsable) {
  EXPECT_EQ(pixel_step_for(640, 0), 0xFFFF);  // an SSTV mode has no LPM
  EXPECT_EQ(pixel_step_for(1, 100), 0xFFFF);  // below one pixel per second
  // 60000 lines of 60000 pixels a minute is 60 million pixels a second, far more than the timer's
  // counts, so a plain quotient would be 0.
  EXPECT_GE(pixel_step_for(60000, 60000), 1);
}

TEST(SelectBit, OneBitPerInput) {
  const uint8_t expected[] = {0, 32, 16, 8, 4};
  for (uint8_t s = 0; s <= 4; ++s) EXPECT_EQ(select_bit(s), expected[s]);
  // Continuing the halving past input 4 would give 2, a bit the VORDA strobe uses, so numbers out
  // of range must select nothing.
  EXPECT_EQ(select_bit(5), 0);
  EXPECT_EQ(select_bit(255), 0);
}

TEST(MorseTable, LettersDigitsAndSpecialCharacters) {
  const std::pair<char, const char*> cases[] = {
      {'A', ".-"},     {'E', "."},      {'Q', "--.-"},   {'Y', "-.--"},   {'Z', "--.."},
      {'0', "-----"},  {'1', ".----"},  {'5', "....."},  {'9', "----."},  {'"', ".-..-."},
      {'(', "-.--.-"}, {')', "-.--.-"}, {',', ".----."}, {'-', "-....-"}, {'/', "-..-."},
      {'=', "-...-"},  {'?', "..--.."}, {'[', ".-.-"},   {'\\', "---."},  {']', ".--.-"}};
  for (auto [c, elements] : cases)
    EXPECT_EQ(morse_elements(morse_code(static_cast<uint8_t>(c))), elements) << c;
  // The stored form: a marker bit in front of the elements, 1 = dash.
  EXPECT_EQ(morse_table['A' - 0x20], 0b101);
  // Five dashes behind the marker make six ones. Without the marker leading dots would be lost,
  // and E (one dot) and 5 (five dots) would both be stored as 0.
  EXPECT_EQ(morse_table['0' - 0x20], 0b111111);
}

// A code of 0 has no marker bit, so it cannot be confused with a real character. Lower case has no
// code either, which is why cw_call_text upper-cases its text first.
TEST(MorseTable, CharactersWithoutCode) {
  for (char c : std::string(" @!#$%&'*+.:;<>^_"))
    EXPECT_EQ(morse_code(static_cast<uint8_t>(c)), 0) << c;
  EXPECT_EQ(morse_code('a'), 0);   // outside 0x20..0x5F
  EXPECT_EQ(morse_code(0x92), 0);  // Æ
}

// The tests write to the global config and tones, so the state is reset on both sides to keep
// entries from reaching other tests.
class CwText : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
};

TEST_F(CwText, UpperCasesBracesAndDanishLetters) {
  // The braces move down by 0x20 like the letters, { to [, while 0x91 becomes 0x92. The x also
  // ends the hex escape; a letter from a to f there would be read as part of it.
  config.call = "oz{|}\x91x";  // æ in code page 865
  EXPECT_EQ(cw_call_text(1), "DE OZ[\\]\x92X");
}

TEST_F(CwText, PartnersPrecedeTheCall) {
  config.call = "OZ1ABC";
  EXPECT_EQ(cw_call_text(2), "DE OZ1ABC");  // no partner entered
  tones.qso_partner[1] = "SM5XYZ";
  tones.qso_partner[3] = "la9q";
  // The empty entry 2 is skipped without leaving a second space.
  EXPECT_EQ(cw_call_text(2), "SM5XYZ LA9Q DE OZ1ABC");
  EXPECT_EQ(cw_call_text(1), "DE OZ1ABC");
}

TEST(SstvIntervals, WindowsAreStrict) {
  struct Case {
    uint16_t count;
    uint8_t scan;
  };
  // Both limits of a window are excluded: 1066 and 1080 give 0, while 1067 and 1079 give F7.
  // Counts between windows, such as 1060, also give 0.
  const Case cases[] = {
      {1066, 0},   {1067, scan::F7},     {1079, scan::F7},     {1080, 0},
      {1023, 0},   {1024, scan::F8},     {1045, scan::F8},     {1046, 0},
      {1702, 0},   {1703, scan::CtrlF6}, {1715, scan::CtrlF6}, {1716, 0},
      {2517, 0},   {2518, scan::CtrlF5}, {2531, scan::CtrlF5}, {2532, 0},
      {151, 0},    {152, scan::F5},      {154, scan::F5},      {160, scan::F5},
      {164, 0},    {294, 0},             {295, scan::F6},      {299, scan::F6},
      {301, scan::F6}, {305, 0},
      {0, 0},      {1060, 0},            {65535, 0}};
  for (const Case& c : cases) EXPECT_EQ(sstv_mode_for_count(c.count), c.scan) << c.count;
}

TEST(StartToneDivisor, ToneZeroHasNoDivisor) {
  EXPECT_EQ(start_tone_divisor(0), 0);
  EXPECT_EQ(start_tone_divisor(-300), 0);
  EXPECT_EQ(start_tone_divisor(300), 3977);  // 1193181 div 300
  // The division truncates: 1193181 / 675 is 1767.67 and gives 1767.
  EXPECT_EQ(start_tone_divisor(675), 1767);
  // The quotient 1193181 does not fit in 16 bits, so it is held at the largest divisor instead of
  // wrapping.
  EXPECT_EQ(start_tone_divisor(1), 0xFFFF);
}

}  // namespace
}  // namespace vorda
