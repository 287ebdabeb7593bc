// The host options common to the three programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "host/host.h"

namespace {

host::ParseOutcome parse(const std::vector<std::string>& args, host::Options& o, std::string& msg,
                         const std::vector<std::string>& extra = {}) {
  return host::parse_arguments(args, "VORDA53", "  --own   the program's own option\n", extra, o, msg);
}

}  // namespace

TEST(Options, EveryOptionReachesItsField) {
  host::Options o;
  std::string msg;
  ASSERT_EQ(parse({"--audio-in", "in.wav", "--audio-out=out.wav", "--channel", "2", "--headless",
                   "--keys", "k.txt", "--until", "12.5", "--screenshot", "s.bmp", "--drive",
                   "d=/tmp/x", "--drive", "E=rel", "--am-inputs", "1,4", "--scale", "3",
                   "--audio-rate", "22050"},
                  o, msg),
            host::ParseOutcome::ok)
      << msg;
  EXPECT_EQ(o.program, "VORDA53");
  EXPECT_EQ(o.audio_in, "in.wav");
  EXPECT_EQ(o.audio_out, "out.wav");
  EXPECT_EQ(o.channel, 2);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.keys_file, "k.txt");
  EXPECT_DOUBLE_EQ(o.until, 12.5);
  EXPECT_EQ(o.screenshot, "s.bmp");
  ASSERT_EQ(o.drives.size(), 2u);
  EXPECT_EQ(o.drives[0], (std::pair<char, std::string>{'D', "/tmp/x"}));
  EXPECT_EQ(o.drives[1], (std::pair<char, std::string>{'E', "rel"}));
  EXPECT_EQ(o.am_inputs, (std::vector<int>{1, 4}));
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.audio_rate, 22050);
  EXPECT_TRUE(o.fast) << "a file run goes flat out";

  ASSERT_EQ(parse({"--am-inputs", "none"}, o, msg), host::ParseOutcome::ok);
  EXPECT_TRUE(o.am_inputs.empty());
  ASSERT_EQ(parse({}, o, msg), host::ParseOutcome::ok);
  EXPECT_EQ(o.am_inputs, (std::vector<int>{3, 4}));
  EXPECT_EQ(o.until, -1);
}

TEST(Options, ClockSpeedFollowsTheKindOfRun) {
  struct Case {
    std::vector<std::string> args;
    bool fast;
  } cases[] = {
      {{"--headless"}, true},
      {{"--audio-in", "a.wav"}, true},
      {{"--headless", "--audio-in", "live"}, false},
      {{"--headless", "--audio-out", "live:1"}, false},
      {{}, false},  // a window and a user at the keyboard
      {{"--realtime", "--headless"}, false},
      {{"--fast", "--audio-in", "live"}, true},
  };
  for (const auto& c : cases) {
    host::Options o;
    std::string msg;
    ASSERT_EQ(parse(c.args, o, msg), host::ParseOutcome::ok) << msg;
    EXPECT_EQ(o.fast, c.fast) << ::testing::PrintToString(c.args);
  }
}

TEST(Options, BadOptionsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"stray"}, "unexpected argument \"stray\""},
      {{"--channel"}, "--channel needs a value"},
      {{"--channel", "0"}, "--channel must be a whole number from 1 to 64"},
      {{"--channel", "99999999999"}, "--channel must be a whole number from 1 to 64"},
      // The WAV writer's range: a rate it would refuse later is refused here.
      {{"--audio-rate", "192000"}, "--audio-rate must be a whole number of Hz from 8000 to 96000"},
      {{"--audio-raw", "44.1k", "--audio-in", "-"}, "--audio-raw must be a whole number of Hz"},
      {{"--audio-raw", "48000"}, "--audio-raw gives the rate of --audio-in, which is missing"},
      {{"--audio-raw", "48000", "--audio-in", "live"}, "--audio-raw is for a recording or a stream"},
      {{"--export", "pngs"}, "VORDA53 takes no option --export"},
      {{"--" + std::string(500, 'x')}, "unknown option --xxxxxxxx"},
      {{"--scale", "9"}, "--scale must be a whole number 1..8"},
      {{"--scale", "2x"}, "--scale must be a whole number 1..8"},
      {{"--until", "-3"}, "--until must be a number of seconds"},
      {{"--until", "soon"}, "--until must be a number of seconds"},
      // Beyond what the tick count holds: the conversion would overflow.
      {{"--until", "1e300"}, "--until must be a number of seconds"},
      {{"--drive", "C"}, "--drive needs the form L=DIR"},
      {{"--drive", "1=/tmp"}, "--drive needs the form L=DIR"},
      {{"--drive", "C=a", "--drive", "c=b"}, "drive C: is mapped twice"},
      {{"--am-inputs", "3,5"}, "--am-inputs takes input numbers 1..4"},
      {{"--am-inputs", ""}, "--am-inputs needs a list"},
      {{"--audio-rate", "100"}, "--audio-rate must be a whole number of Hz"},
      {{"--fast", "--realtime"}, "--fast and --realtime cannot both be given"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--audio-in="}, "--audio-in needs a file name"},
      {{"--clock", "2024-02-30T10:00:00"}, "--clock needs a date and time"},
      {{"--clock", "2023-02-29T10:00:00"}, "--clock needs a date and time"},
      {{"--clock", "2024-03-05T24:00:00"}, "--clock needs a date and time"},
      {{"--clock", "2024-03-05 10:00:00"}, "--clock needs a date and time"},
      {{"--clock", "2024-3-5T10:00:00"}, "--clock needs a date and time"},
      {{"--clock", "2024-03-05T10:00:00Z"}, "--clock needs a date and time"},
      {{"--clock", "1979-12-31T23:59:59"}, "--clock needs a date and time"},
      {{"--clock", "2080-01-01T00:00:00"}, "--clock needs a date and time"},
      {{"--clock"}, "--clock needs a value"},
  };
  for (const auto& c : cases) {
    host::Options o;
    std::string msg;
    EXPECT_EQ(parse(c.args, o, msg), host::ParseOutcome::error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(msg.rfind(c.message, 0), 0u) << ::testing::PrintToString(c.args) << ": " << msg;
  }
}

TEST(Options, ClockGivesTheLocalSecondsOfItsDateAndTime) {
  struct Case {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"1980-01-01T00:00:00", 315532800},
      {"2024-02-29T14:27:05", 1709216825},  // a leap day
      {"2079-12-31T23:59:59", 3471292799},
  };
  for (const auto& c : cases) {
    host::Options o;
    std::string msg;
    ASSERT_EQ(parse({"--clock", c.text}, o, msg), host::ParseOutcome::ok) << c.text << ": " << msg;
    ASSERT_TRUE(o.clock_start.has_value());
    EXPECT_EQ(*o.clock_start, c.seconds) << c.text;
  }
  host::Options o;
  std::string msg;
  ASSERT_EQ(parse({}, o, msg), host::ParseOutcome::ok);
  EXPECT_FALSE(o.clock_start.has_value()) << "without --clock the host's time stays";
}

TEST(Options, ProgramsMayTakeArgumentsOfTheirOwn) {
  host::Options o;
  std::string msg;
  ASSERT_EQ(parse({"--headless", "$278", "--verbose", "--level=3"}, o, msg,
                  {"BASE", "--verbose", "--level"}),
            host::ParseOutcome::ok)
      << msg;
  EXPECT_EQ(o.extra, (std::vector<std::string>{"$278", "--verbose", "--level=3"}));
  EXPECT_EQ(parse({"--other"}, o, msg, {"--verbose"}), host::ParseOutcome::error);
  EXPECT_EQ(parse({"$278"}, o, msg, {"--verbose"}), host::ParseOutcome::error)
      << "no positional arguments unless the program takes them";
}

TEST(Options, HelpListsTheCommonOptionsAndTheProgramsOwn) {
  host::Options o;
  std::string msg;
  ASSERT_EQ(parse({"--scale", "2", "--help"}, o, msg), host::ParseOutcome::help);
  // The command as it is typed here, not the DOS name in capitals.
  EXPECT_EQ(msg.rfind("Usage: vorda53 [options]", 0), 0u);
  for (const char* opt : {"--audio-in", "--audio-out", "--audio-rate", "--channel", "--fast",
                          "--realtime", "--headless", "--keys", "--until", "--screenshot",
                          "--drive", "--am-inputs", "--scale", "--clock", "--list-audio",
                          "--own"})
    EXPECT_NE(msg.find(opt), std::string::npos) << opt;
  // The man pages are made from this text (help2man), which takes an option
  // and its description apart only where two spaces stand between them: a
  // description starts in column 35, or an option too long for its column
  // has its description on the lines below. (The program's own options
  // follow after a blank line, in columns of their own.)
  std::istringstream lines(msg.substr(msg.find("Options:")));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    if (line.rfind("  --", 0) == 0 && line.size() > 34) {
      EXPECT_EQ(line.substr(32, 2), "  ") << line;
    }
  }
  EXPECT_EQ(parse({"--list-audio"}, o, msg), host::ParseOutcome::list_audio);
}

TEST(Options, EachProgramListsAndTakesOnlyWhatAppliesToIt) {
  host::Options o;
  std::string msg;
  // The setup program talks to no interface: no audio options at all.
  const host::OptionGroups setup{false, false};
  ASSERT_EQ(host::parse_arguments({"--help"}, "VORSET53", "", {}, o, msg, setup),
            host::ParseOutcome::help);
  for (const char* opt : {"--audio", "--channel", "--am-inputs", "--list-audio", "--export"})
    EXPECT_EQ(msg.find(opt), std::string::npos) << opt << " in\n" << msg;
  for (const char* opt : {"--keys", "--until", "--screenshot", "--drive", "--version"})
    EXPECT_NE(msg.find(opt), std::string::npos) << opt;
  EXPECT_EQ(host::parse_arguments({"--audio-in", "a.wav"}, "VORSET53", "", {}, o, msg, setup),
            host::ParseOutcome::error);
  EXPECT_EQ(msg, "VORSET53 takes no option --audio-in");

  const host::OptionGroups station{true, true};
  ASSERT_EQ(host::parse_arguments({"--export", "pngs", "--audio-in", "-", "--audio-raw", "48000"},
                                  "VORDA53", "", {}, o, msg, station),
            host::ParseOutcome::ok)
      << msg;
  EXPECT_EQ(o.export_dir, "pngs");
  EXPECT_EQ(o.audio_in, "-");
  EXPECT_EQ(o.audio_raw, 48000);
  ASSERT_EQ(host::parse_arguments({"--help"}, "VORDA53", "", {}, o, msg, station),
            host::ParseOutcome::help);
  EXPECT_NE(msg.find("--export DIR"), std::string::npos);

  ASSERT_EQ(host::parse_arguments({"--version"}, "VORDA53", "", {}, o, msg, station),
            host::ParseOutcome::version);
  EXPECT_EQ(msg, std::string("vorda53 ") + host::kVersion + "\n");
  ASSERT_EQ(parse({"--" + std::string(500, 'x')}, o, msg), host::ParseOutcome::error);
  EXPECT_LT(msg.size(), 80u) << "an option from outside is not echoed whole";
}

TEST(Options, ParseOptionsExitsWithCodeTwoOnABadOption) {
  const char* argv[] = {"vorda53", "--scale", "zero"};
  EXPECT_EXIT(host::parse_options(3, const_cast<char**>(argv), "VORDA53", ""),
              ::testing::ExitedWithCode(2),
              "VORDA53: --scale must be a whole number.*\nTry 'vorda53 --help'");
  const char* help[] = {"vorda53", "--help"};
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        host::parse_options(2, const_cast<char**>(help), "VORDA53", "");
      },
      ::testing::ExitedWithCode(0), "");
}
