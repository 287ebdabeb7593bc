// VORADJ from outside: its text screens against emulated boxes, trimmed
// and mistrimmed, with the computer's tone output looped back into the
// box's signal input; recordings on that input for the live screens; and
// bad base addresses and missing interfaces.
#include <algorithm>

#include "radio/boxes.h"
#include "run/voradj_support.h"

namespace run_test {
namespace {

using voradj::line;
using voradj::run;
using voradj::shows;

// The FM-part adjustment: one sweep takes about 1.4 s of clock time, so at
// 2.5 s the verdicts of the first sweep are on the screen.
struct FmCase {
  const char* name;
  const char* trim;
  const char* sync_line;  // line 11, up to column 40
  const char* p4;         // line 19
  const char* p1;         // line 20
  bool ready;
};

void expect_fm_screen(const Result& out, const FmCase& c) {
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_NE(line(out, 1).find("PROGRAM FOR ADJUSTMENT OF VORDA INTERFACE"), std::string::npos);
  EXPECT_EQ(line(out, 11).substr(0, std::string(c.sync_line).size()), c.sync_line)
      << out.screen_text;
  EXPECT_EQ(line(out, 19), c.p4) << out.screen_text;
  EXPECT_EQ(line(out, 20), c.p1) << out.screen_text;
  EXPECT_EQ(line(out, 24).find("I N T E R F A C E   I S   R E A D Y") != std::string::npos, c.ready)
      << out.screen_text;
  // The remarks belong to a P1 to be turned while P4 is right.
  const bool remarks = std::string(c.p1).find("Turn") == 0;
  EXPECT_EQ(line(out, 22).find("REMARKS:") != std::string::npos, remarks) << out.screen_text;
}

const FmCase kFmCases[] = {
    // One step clockwise of the factory setting: still within what the
    // adjustment accepts.
    {"trimmed", "P1=+2", "Synk OK", "Tr.pot <P4> is OK", "Tr.pot <P1> is OK", true},
    // The factory converter spreads the 32 levels evenly from 1500 to
    // 2300 Hz as other stations send them; it reads 30 from 2261 Hz on,
    // and the adjustment wants no 30 below 2250 Hz.
    {"factory", "P1=0", "Synk OK", "Tr.pot <P4> is OK", "Tr.pot <P1> is OK", true},
    {"zero_a_step_lower", "P4=+1", "Synk OK", "Tr.pot <P4> is OK", "Tr.pot <P1> is OK", true},
    {"span_wide", "P1=-1", "Synk OK", "Tr.pot <P4> is OK", "Turn tr.pot <P1> clockwise", false},
    {"span_narrow", "P1=+7", "Synk OK", "Tr.pot <P4> is OK", "Turn tr.pot <P1> counterclockwise",
     false},
    {"zero_high", "P1=+2,P4=-6", "Synk OK", "Turn tr.pot <P4> clockwise", "", false},
    {"zero_low", "P1=+2,P4=+7", "Synk OK", "Turn tr.pot <P4> counterclockwise", "", false},
    {"sync_narrow", "P1=+2,SYNC=-2", "Turn sync pot.met. up", "Tr.pot <P4> is OK",
     "Tr.pot <P1> is OK", false},
    {"sync_wide", "P1=+2,SYNC=+6", "Turn sync pot.met. down", "Tr.pot <P4> is OK",
     "Tr.pot <P1> is OK", false},
    {"sync_closed", "P1=+2,SYNC=-8", "NO valid sync detected", "Tr.pot <P4> is OK",
     "Tr.pot <P1> is OK", false},
};

TEST(VoradjFmAdjustment, VerdictForEachTrimmer) {
  for (const FmCase& c : kFmCases) {
    SCOPED_TRACE(c.name);
    const Result out = run({"0.5 \"3\""}, {"--trim", c.trim}, 2.5);
    expect_fm_screen(out, c);
  }
  // The sync part's figures of the factory detector.
  const Result out = run({"0.5 \"3\""}, {"--trim", "P1=+2"}, 2.5);
  EXPECT_EQ(line(out, 7).substr(0, 25), "Syncfrequens start.....: ");
  EXPECT_NEAR(std::stoi(line(out, 7).substr(25)), 1120, 8);
  EXPECT_NEAR(std::stoi(line(out, 8).substr(25)), 1200, 8);
  EXPECT_NEAR(std::stoi(line(out, 9).substr(25)), 1280, 8);
  EXPECT_NEAR(std::stoi(line(out, 10).substr(25)), 160, 10);
}

// A run that ran out of keys has the screen said on the terminal: a title
// under a full-width rule stays a line of its own, and no row is glued to
// the one below it unless its text ran past the last column.
TEST(VoradjFmAdjustment, TheScreenOnTheTerminalKeepsItsRows) {
  const Result out = run({"0.5 \"3\""}, {"--trim", "P1=+2"}, 60);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  for (const char* row : {"\nS S T V   S Y N C   P A R T\n", "\nSynk OK\n",
                          "\nTr.pot <P1> is OK\n"})
    EXPECT_NE(out.output.find(row), std::string::npos) << row << " in\n" << out.output;
}

TEST(VoradjFmAdjustment, VerdictsHoldWithHissOnTheLoopback) {
  // A loopback cable's hum and hiss 30 dB below the test tone, on top of
  // the tone at the box's input.
  const std::string hiss = voradj::noise_recording("hiss30", 30, 6, 11025, 7);
  for (const FmCase& c : kFmCases) {
    const std::string name = c.name;
    if (name != "trimmed" && name != "zero_high" && name != "zero_low" && name != "span_narrow" &&
        name != "sync_wide")
      continue;
    SCOPED_TRACE(c.name);
    expect_fm_screen(run({"0.5 \"3\""}, {"--trim", c.trim, "--audio-in", hiss}, 2.5), c);
  }
}

TEST(VoradjFmAdjustment, EachSweepsVerdictReplacesTheLast) {
  // Quiet during the first sweep, then noise far louder than the test tone:
  // the second sweep's verdict must not leave the first one's P1 line (or
  // its readiness) standing.
  const double rate = 11025;
  std::mt19937 gen(5);
  std::normal_distribution<double> n(0.0, 0.4);
  std::vector<float> audio(static_cast<size_t>(5 * rate), 0.0f);
  for (size_t i = static_cast<size_t>(2 * rate); i < audio.size(); ++i)
    audio[i] = static_cast<float>(std::clamp(n(gen), -1.0, 1.0));
  const std::string path = (receive::recording_dir() / "late_noise.wav").string();
  synth::write_wav(path, audio, rate);
  const Result first = run({"0.5 \"3\""}, {"--trim", "P1=+2", "--audio-in", path}, 2.5);
  EXPECT_EQ(line(first, 20), "Tr.pot <P1> is OK") << first.screen_text;
  EXPECT_TRUE(shows(first, "I N T E R F A C E   I S   R E A D Y"));
  const Result second = run({"0.5 \"3\""}, {"--trim", "P1=+2", "--audio-in", path}, 3.8);
  ASSERT_NE(line(second, 19), "Tr.pot <P4> is OK") << second.screen_text;
  EXPECT_EQ(line(second, 20), "") << second.screen_text;
  EXPECT_FALSE(shows(second, "I N T E R F A C E   I S   R E A D Y"));
}

TEST(VoradjLiveScreens, BinaryStatusShowsTheLevelAndSyncOfARecording) {
  // A receiver 30 Hz off, a sound card 200 ppm fast, 20 dB SNR: 1900 Hz
  // then 1200 Hz as recorded.
  synth::Options opt;
  opt.snr_db = 20;
  opt.freq_offset_hz = 30;
  opt.rate_error_ppm = 200;
  const std::string rec = voradj::tone_recording("status_tones", {{1900, 3}, {1200, 3}}, opt);
  const double heard_1900 = (1900 + 30) * (1 - 200e-6);
  const int want = static_cast<int>(std::lround((heard_1900 - 1500) * 31 / 800));  // 17
  {
    const Result out = run({"0.5 \"1\""}, {"--audio-in", rec}, 2.0);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(line(out, 2).substr(0, 26), "MODEMTYPE: VORDA interface");
    EXPECT_NE(line(out, 2).find("BASEADR.: $0378"), std::string::npos);
    const std::string level = line(out, 14);
    ASSERT_EQ(level.substr(0, 10), "A/D value:") << out.screen_text;
    const int r = std::stoi(level.substr(10, 4)), shown = std::stoi(level.substr(14, 4));
    EXPECT_EQ(r ^ 31, shown);
    EXPECT_NEAR(shown, want, 2) << out.screen_text;
    EXPECT_NE(level.find("Sync 1:1"), std::string::npos) << level;
    EXPECT_EQ(line(out, 22), "Syncbit      Pin 14    1");
    // The bar's block stands in the column of the level.
    const std::string bar = line(out, 18);
    const size_t block = bar.find("\u2588");
    ASSERT_NE(block, std::string::npos) << bar;
    EXPECT_EQ(static_cast<int>(block) - 43, shown) << bar;
  }
  {
    const Result out = run({"0.5 \"1\""}, {"--audio-in", rec}, 4.5);
    const std::string level = line(out, 14);
    ASSERT_EQ(level.substr(0, 10), "A/D value:") << out.screen_text;
    EXPECT_EQ(std::stoi(level.substr(14, 4)), 0);
    EXPECT_NE(level.find("Sync 1:0"), std::string::npos) << level;
  }
}

TEST(VoradjLiveScreens, ViewportBinaryStatusShowsTheModemValue) {
  synth::Options opt;
  opt.snr_db = 20;
  opt.freq_offset_hz = -20;
  opt.rate_error_ppm = -300;
  const std::string rec = voradj::tone_recording("status_viewport", {{1900, 3}}, opt);
  const Result out = run({"0.5 \"0\"", "+0.2 \"2\"", "+0.2 \"1\""},
                         {"--box", "viewport", "--audio-in", rec}, 2.0);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(line(out, 2).substr(0, 29), "MODEMTYPE: ViewPort interface");
  const std::string level = line(out, 9);
  ASSERT_EQ(level.substr(0, 10), "A/D value:") << out.screen_text;
  const int v = std::stoi(level.substr(10, 4));
  EXPECT_EQ(std::stoi(level.substr(14, 4)), v ^ 255);
  const double heard = (1900 - 20) * (1 + 300e-6);
  EXPECT_NEAR(v, radio::viewport_value_for_frequency(heard), 4) << out.screen_text;
  // The mark in the 16 x 16 field: column v mod 16, row v div 16.
  const std::string row = line(out, 9 + v / 16);
  ASSERT_GE(row.size(), 58u) << out.screen_text;
  EXPECT_EQ(row.find("\u2588"), static_cast<size_t>(55 + v % 16)) << out.screen_text;
  EXPECT_EQ(line(out, 8).substr(53), "  0123456789ABCDEF");
  EXPECT_EQ(line(out, 12).substr(0, 16), "DB 25 Pin 10    ");
}

TEST(VoradjLiveScreens, DcTables) {
  struct Case {
    const char* key;
    std::vector<std::string> texts;
  } cases[] = {
      {"4", {"Tone is now 1200 Hz", "IC  TYPE  PIN  DC", "U2A  324  11 -12,0", "U2B  324  10   1,4"}},
      {"5", {"Tone is now 1500 Hz", "U1  4046   9   1,37", "U3B  324   7   1,15"}},
      {"6", {"Tone is now 2300 Hz", "U1  4046   9   2,13", "U3B  324   7   1,75"}},
      {"7",
       {"The input on the interface must not be connected.", "All measurements value are \u00b120%",
        "U4    ZN449", " 12    3,78"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Result out = run({std::string("0.5 \"") + c.key + "\""}, {}, 1.5);
    for (const auto& t : c.texts) EXPECT_TRUE(shows(out, t)) << t << "\n" << out.screen_text;
  }
  // A key leaves the table for the menu.
  const Result out = run({"0.5 \"5\"", "+0.5 Space"}, {}, 2.0);
  EXPECT_TRUE(shows(out, "M E N U")) << out.screen_text;
}

TEST(VoradjViewport, NotPossibleWithThisModem) {
  for (const char* key : {"4", "5", "6", "7", "8"}) {
    SCOPED_TRACE(key);
    const std::vector<std::string> keys = {"0.5 \"0\"", "+0.2 \"2\"", std::string("+0.2 \"") + key + "\""};
    const Result out = run(keys, {"--box", "viewport"}, 1.8);
    EXPECT_EQ(line(out, 12).find("NOT POSSIBLE WITH THIS MODEN"), 25u) << out.screen_text;
    // Two seconds later the menu is back, with the new modem type.
    const Result later = run(keys, {"--box", "viewport"}, 3.5);
    EXPECT_EQ(line(later, 25).substr(0, 31), "  Modemtype: ViewPort interface") << later.screen_text;
  }
}

TEST(VoradjViewport, AdjustmentTextsAndVerdicts) {
  const std::vector<std::string> keys = {"0.5 \"0\"", "+0.2 \"2\"", "+0.2 \"3\""};
  {
    const Result out = run(keys, {"--box", "viewport"}, 3.0);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_NE(line(out, 1).find("PROGRAM FOR ADJUSTMENT OF VIEWPORT INTERFACE"), std::string::npos)
        << out.screen_text;
    EXPECT_TRUE(shows(out, "Turn tr.pot <RV> in the centerposition"));
    EXPECT_EQ(line(out, 16), "A/D value is:  25  must be about: 24") << out.screen_text;
    EXPECT_EQ(line(out, 17), "Tr.pot <Ro> is OK");
    // The factory modem reads 2200 Hz (its generator makes 2212 Hz) as 239.
    EXPECT_EQ(line(out, 19).substr(0, 14), "A/D value is: ");
    EXPECT_EQ(line(out, 20), "Adjust <Rv> Tr.Pot") << out.screen_text;
    EXPECT_EQ(line(out, 23), "");
  }
  {
    const Result out = run(keys, {"--box", "viewport", "--trim", "RV=+2"}, 3.0);
    EXPECT_EQ(line(out, 20), "Tr.pot <Rv> is OK") << out.screen_text;
    EXPECT_NE(line(out, 23).find("I N T E R F A C E  I S  R E A D Y"), std::string::npos)
        << out.screen_text;
  }
  {
    // Ready, then noise on the modem's input from 2 s on, loud enough that
    // no reading holds (the box rides out noise as loud as the tone): the
    // readiness goes with the readings that made it.
    const double rate = 11025;
    std::mt19937 gen(9);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<float> audio(static_cast<size_t>(5 * rate), 0.0f);
    for (size_t i = static_cast<size_t>(2 * rate); i < audio.size(); ++i)
      audio[i] = static_cast<float>(std::clamp(n(gen), -1.0, 1.0));
    const std::string path = (receive::recording_dir() / "viewport_late_noise.wav").string();
    synth::write_wav(path, audio, rate);
    const std::vector<std::string> args = {"--box", "viewport", "--trim", "RV=+2", "--audio-in", path};
    const Result ready = run(keys, args, 1.9);
    EXPECT_NE(line(ready, 23).find("I N T E R F A C E  I S  R E A D Y"), std::string::npos)
        << ready.screen_text;
    const Result noisy = run(keys, args, 3.5);
    EXPECT_NE(line(noisy, 17) + line(noisy, 20), "Tr.pot <Ro> is OKTr.pot <Rv> is OK")
        << noisy.screen_text;
    EXPECT_EQ(line(noisy, 23), "") << noisy.screen_text;
  }
  {
    // Ro off: the span is not shown until the zero is right.
    const Result out = run(keys, {"--box", "viewport", "--trim", "RO=+4,RV=+2"}, 3.0);
    EXPECT_EQ(line(out, 17), "Adjust <Ro> Tr.Pot") << out.screen_text;
    EXPECT_EQ(line(out, 19), "");
    EXPECT_EQ(line(out, 20), "");
    EXPECT_EQ(line(out, 23), "");
  }
}

// ---------------------------------------------------------------- bad input

TEST(VoradjBadInput, BaseAddressOnTheCommandLine) {
  struct Case {
    const char* param;
    const char* says;
  } cases[] = {
      {"3Z8", "\"3Z8\" IS NOT A HEXADECIMAL ADDRESS (FOR EXAMPLE 378)"},
      {"12345", "\"12345\" IS OUT OF RANGE: A PRINTER PORT LIES AT $0100..$FFFD"},
      {"40", "\"40\" IS OUT OF RANGE: A PRINTER PORT LIES AT $0100..$FFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    const Result out = run({}, {"--box-port", "378", c.param}, 1.0);
    EXPECT_TRUE(shows(out, c.says)) << out.screen_text;
    EXPECT_TRUE(shows(out, "The base address is $0378")) << out.screen_text;
    // Then the menu, on the default address.
    const Result menu = run({}, {"--box-port", "378", c.param}, 10.0);
    EXPECT_EQ(menu.exit_code, 0);
    EXPECT_NE(line(menu, 25).find("Base adr.: $0378"), std::string::npos) << menu.screen_text;
  }
  // An address where no printer port answers (the box is at 378).
  const Result out = run({}, {"--box-port", "378", "2F8"}, 1.0);
  EXPECT_TRUE(shows(out, "NO PRINTER PORT ANSWERS AT $2F8")) << out.screen_text;
  // A trimmer list that makes no sense, and more than one parameter, are
  // errors of the command line itself.
  const Result trim = run({}, {"--trim", "P9=1"}, 1.0);
  EXPECT_EQ(trim.exit_code, 2);
  EXPECT_NE(trim.output.find("unknown trimmer \"P9\""), std::string::npos) << trim.output;
  const Result two = run({}, {"378", "278"}, 1.0);
  EXPECT_EQ(two.exit_code, 2);
  EXPECT_NE(two.output.find("one base address at most"), std::string::npos) << two.output;
}

TEST(VoradjBadInput, ChangingTheBaseAddress) {
  auto change = [](const std::string& typed, double until) {
    return run({"0.5 \"9\"", "+0.3 \"" + typed + "\"", "+0.2 Enter"}, {}, until);
  };
  {
    const Result out = change("XYZ", 2.5);
    EXPECT_TRUE(shows(out, "\"XYZ\" IS NOT A HEXADECIMAL ADDRESS")) << out.screen_text;
    EXPECT_TRUE(shows(out, "The base address stays $0378"));
  }
  {
    const Result out = change("278", 2.5);
    EXPECT_TRUE(shows(out, "NO PRINTER PORT ANSWERS AT $278")) << out.screen_text;
  }
  {
    // The box's own port, typed without the leading zero.
    const Result out = change("378", 2.5);
    EXPECT_NE(line(out, 25).find("Base adr.: $378"), std::string::npos) << out.screen_text;
  }
  {
    // What the entry looks like, and an empty line keeps the address.
    const Result typing = run({"0.5 \"9\"", "+0.3 \"27\""}, {}, 1.5);
    EXPECT_TRUE(shows(typing, "Baseaddress is now: $0378")) << typing.screen_text;
    EXPECT_TRUE(shows(typing, "Select new portaddress in HEX format: 27")) << typing.screen_text;
    const Result empty = run({"0.5 \"9\"", "+0.3 Enter"}, {}, 2.0);
    EXPECT_NE(line(empty, 25).find("Base adr.: $0378"), std::string::npos) << empty.screen_text;
  }
}

TEST(VoradjBadInput, NoInterfaceOnThePort) {
  // A printer port with nothing plugged in: every status line high.
  {
    const Result out = run({"0.5 \"3\""}, {"--box", "none"}, 2.5);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(line(out, 19), "NO ANSWER FROM THE INTERFACE AT $0378: ALL ITS LINES STAY HIGH")
        << out.screen_text;
    // No trimmer verdict drawn from a silent port, and no readiness.
    for (int n = 20; n <= 25; ++n) EXPECT_EQ(line(out, n).find("Tr.pot"), std::string::npos) << n;
    EXPECT_EQ(line(out, 20), "Check the cable, the power supply and the base address (9 in the menu)");
    EXPECT_FALSE(shows(out, "I N T E R F A C E"));
  }
  {
    const Result out = run({"0.5 \"1\""}, {"--box", "none"}, 1.5);
    EXPECT_TRUE(shows(out, "ALL STATUS LINES HIGH: NO SIGNAL, OR NO INTERFACE ON THIS PORT"))
        << out.screen_text;
    EXPECT_NE(line(out, 8).find(" 255    0"), std::string::npos) << out.screen_text;
  }
  {
    // The ViewPort's adjustment on the same bare port.
    const Result out = run({"0.5 \"0\"", "+0.2 \"2\"", "+0.2 \"3\""}, {"--box", "none"}, 3.0);
    EXPECT_TRUE(shows(out, "NO ANSWER FROM THE INTERFACE AT $0378: ALL ITS LINES STAY HIGH"))
        << out.screen_text;
    EXPECT_EQ(line(out, 16), "A/D value is: 255  must be about: 24");
  }
  {
    // No printer port at all where the program looks: said at the start
    // and on the screen that needs it.
    const Result start = run({}, {"--box-port", "278"}, 1.0);
    EXPECT_TRUE(shows(start, "NO PRINTER PORT ANSWERS AT $0378")) << start.screen_text;
    const Result fm = run({"3.5 \"3\""}, {"--box-port", "278"}, 5.5);
    EXPECT_EQ(line(fm, 19), "NO PRINTER PORT ANSWERS AT $0378") << fm.screen_text;
  }
}

TEST(VoradjMenu, EscEndsWithAClearScreen) {
  const Result out = run({"0.5 Esc"}, {}, 5.0);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.screen_text.find_first_not_of(" \n"), std::string::npos) << out.screen_text;
  // The menu as it stands before.
  const Result menu = run({}, {}, 1.0);
  EXPECT_EQ(line(menu, 9), "                   M E N U");
  EXPECT_EQ(line(menu, 21), "                   Esc: EXIT");
  EXPECT_NE(line(menu, 1).find("\u2588"), std::string::npos);
}

}  // namespace
}  // namespace run_test
