// Headless runs through host::run: the machine, the key script, the end of
// the run and the screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/ports.h"
#include "pc/textscreen.h"

namespace fs = std::filesystem;

namespace {

fs::path work_dir(const std::string& name) {
  fs::path d = fs::path(STATION_BINARY_DIR) / "host-tests" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

host::Options headless(const fs::path& dir) {
  host::Options o;
  o.program = "TEST";
  o.headless = true;
  o.drives = {{'C', dir.string()}};
  return o;
}

}  // namespace

TEST(Run, ScriptedKeysReachTheProgramAndTheTextScreenIsPhotographed) {
  fs::path d = work_dir("keys");
  std::ofstream(d / "keys.txt") << "# two keys\n1.5 \"x\"\n+0.5 F1\n";
  host::Options o = headless(d);
  o.keys_file = (d / "keys.txt").string();
  o.screenshot = (d / "shot.bmp").string();
  std::vector<pc::KeyPair> got;
  double last_key_time = 0;
  int code = host::run(o, nullptr, [&] {
    pc::text::write("hello ");
    for (;;) {  // reads until the script is used up: the run ends there
      got.push_back(pc::read_key_extended());
      last_key_time = pc::now_seconds();
      pc::text::write_char(got.back().ch ? got.back().ch : '#');
    }
    return 7;
  });
  EXPECT_EQ(code, 0) << "a run that ran out of keys ends normally";
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (pc::KeyPair{'x', 0x2D}));
  EXPECT_EQ(got[1], (pc::KeyPair{0, 0x3B}));
  EXPECT_NEAR(last_key_time, 2.0, 0.01);

  std::string bmp = slurp(d / "shot.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 18), 640u);
  EXPECT_EQ(le32(bmp, 22), 400u);
  EXPECT_EQ(bmp.size(), 54u + 640 * 400 * 3);
  std::string txt = slurp(d / "shot.bmp.txt");
  EXPECT_EQ(txt.substr(0, 9), "hello x# ");
  EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 25);
}

TEST(Run, ExitCodesComeFromTheProgramOrItsHalt) {
  fs::path d = work_dir("codes");
  EXPECT_EQ(host::run(headless(d), nullptr, [] { return 3; }), 3);
  EXPECT_EQ(host::run(headless(d), nullptr, []() -> int { pc::halt(5); }), 5);
  bool attached = false;
  EXPECT_EQ(host::run(headless(d), [&] { attached = true; }, [&] { return attached ? 0 : 9; }), 0)
      << "the radio is attached before the program starts";
}

TEST(Run, HeadlessRunsEndByThemselves) {
  fs::path d = work_dir("end");
  host::Options o = headless(d);
  o.until = 3.25;
  double end = 0;
  auto poll_forever = [&] {
    for (;;) {
      end = pc::now_seconds();
      pc::key_waiting();
      pc::delay(10);
    }
    return 1;
  };
  EXPECT_EQ(host::run(o, nullptr, poll_forever), 0);
  EXPECT_NEAR(end, 3.25, 0.02);
  // Without --until: five seconds after the keys and audio are used up (none here).
  EXPECT_EQ(host::run(headless(d), nullptr, poll_forever), 0);
  EXPECT_NEAR(end, 5.0, 0.02);
}

TEST(Run, BadKeyScriptsStopTheRunBeforeTheProgram) {
  fs::path d = work_dir("badkeys");
  std::ofstream(d / "keys.txt") << "1 Enter\n2 Nonsense\n";
  host::Options o = headless(d);
  o.keys_file = (d / "keys.txt").string();
  bool ran = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::run(o, nullptr, [&] { ran = true; return 0; }), 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("keys.txt:2: unknown key name \"Nonsense\""), std::string::npos) << err;

  o.keys_file = (d / "missing.txt").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::run(o, nullptr, [&] { ran = true; return 0; }), 2);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
}

TEST(Run, DrivesAreMappedAndTheGraphicsPageIsPhotographed) {
  fs::path d = work_dir("graphics");
  fs::create_directories(d / "pics");
  fs::copy_file(fs::path(STATION_SOURCE_DIR) / "drivers" / "VGA32K.B4", d / "VGA32K.BGI");
  std::ofstream(d / "pics" / "A.TXT") << "x";
  std::ofstream(d / "shot.bmp.txt") << "an older text screen";
  host::Options o = headless(d);
  o.drives.emplace_back('D', (d / "pics").string());
  o.screenshot = (d / "shot.bmp").string();
  bool found = false;
  int code = host::run(o, nullptr, [&] {
    found = pc::dos::exists("D:\\A.TXT");
    pc::graph::start(pc::graph::register_driver("VGA32K"), 4);
    if (pc::graph::result() != pc::graph::grOk) return 1;
    pc::graph::put_pixel(0, 0, 0x7C00);   // red, top left
    pc::graph::put_pixel(639, 479, 0x001F);  // blue, bottom right
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(found);
  std::string bmp = slurp(d / "shot.bmp");
  ASSERT_EQ(bmp.size(), 54u + 640 * 480 * 3);
  EXPECT_EQ(le32(bmp, 22), 480u);
  // Rows are stored bottom up, pixels as blue, green, red.
  const size_t top_row = 54 + size_t(479) * 640 * 3;
  EXPECT_EQ(bmp.substr(top_row, 3), std::string("\x00\x00\xFF", 3));
  EXPECT_EQ(bmp.substr(54 + 639 * 3, 3), std::string("\xFF\x00\x00", 3));
  EXPECT_FALSE(fs::exists(d / "shot.bmp.txt")) << "a graphics screenshot has no text";
}

TEST(Run, ScreenshotThatCannotBeWrittenIsAnError) {
  fs::path d = work_dir("noshot");
  host::Options o = headless(d);
  o.screenshot = (d / "no" / "such" / "dir" / "shot.bmp").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::run(o, nullptr, [] { return 0; }), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shot.bmp"), std::string::npos) << err;
}

TEST(Run, AnAudioFileThatCannotBeReadEndsTheRunWithCodeTwo) {
  fs::path d = work_dir("badaudio");
  std::ofstream(d / "noise.wav") << "not a sound file";
  for (const char* name : {"missing.wav", "noise.wav"}) {
    host::Options o = headless(d);
    o.audio_in = (d / name).string();
    bool ran = false;
    ::testing::internal::CaptureStderr();
    int code = host::run(o, [&] { host::attach_radio(o, 1, 0x378, 7); }, [&] {
      ran = true;
      return 0;
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2) << name;
    EXPECT_FALSE(ran) << name;
    EXPECT_NE(err.find(name), std::string::npos) << err;
  }
  // Without audio the box is attached all the same and the program runs.
  host::Options o = headless(d);
  EXPECT_EQ(host::run(o, [&] { host::attach_radio(o, 1, 0x378, 7); }, [] { return 6; }), 6);
}

TEST(Run, ClockOptionStartsTheBatteryClockAndDosSettingsStayInTheMachine) {
  fs::path d = work_dir("clock");
  host::Options o = headless(d);
  host::Options parsed;
  std::string msg;
  ASSERT_EQ(host::parse_arguments({"--clock", "2031-12-31T23:59:57"}, "TEST", "", {}, parsed, msg),
            host::ParseOutcome::ok)
      << msg;
  o.clock_start = parsed.clock_start;
  auto cmos = [](uint8_t r) {
    pc::outb(0x70, r);
    const uint8_t v = pc::inb(0x71);
    return (v >> 4) * 10 + (v & 15);  // BCD
  };
  int at_start[6] = {}, later[6] = {};
  pc::dos::Date date_later{};
  host::run(o, nullptr, [&] {
    const uint8_t regs[6] = {0x32, 9, 8, 7, 4, 2};  // century, year, month, day, hour, minute
    for (int i = 0; i < 6; ++i) at_start[i] = cmos(regs[i]);
    pc::spend(pc::seconds_to_ticks(4));  // past midnight into the new year (a headless run ends 5 s after its last input)
    for (int i = 0; i < 6; ++i) later[i] = cmos(regs[i]);
    date_later = pc::dos::get_date();
    pc::dos::set_date(1999, 6, 1);
    return 0;
  });
  EXPECT_EQ(std::vector<int>(at_start, at_start + 6), (std::vector<int>{20, 31, 12, 31, 23, 59}));
  EXPECT_EQ(std::vector<int>(later, later + 6), (std::vector<int>{20, 32, 1, 1, 0, 0}));
  EXPECT_EQ(date_later.year, 2032);
  // The date the program set belongs to that run alone: the next run
  // starts from the host's time again.
  int year_next = 0;
  host::run(headless(d), nullptr, [&] {
    year_next = pc::dos::get_date().year;
    return 0;
  });
  struct tm now_local{};
  const time_t now = time(nullptr);
  localtime_r(&now, &now_local);
  EXPECT_EQ(year_next, now_local.tm_year + 1900);
}

TEST(Run, ADriveFolderThatCannotBeUsedIsRefusedBeforeTheStart) {
  fs::path d = work_dir("drives");
  std::ofstream(d / "plain.txt") << "a file";
  struct Case {
    std::string dir;
    const char* says;
  } cases[] = {
      {(d / "missing").string(), "No such file or directory"},
      {(d / "plain.txt").string(), "is not a folder"},
      {"/proc/self", "cannot be written"},  // not even root may write there
  };
  for (const auto& c : cases) {
    host::Options o = headless(d);
    o.drives.emplace_back('D', c.dir);
    bool ran = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(o, nullptr, [&] { ran = true; return 0; }), 2) << c.dir;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ran);
    EXPECT_EQ(err.rfind("TEST: drive D: (" + c.dir + ")", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
  }
}

TEST(Run, AKeyScriptThatIsAFolderOrTooBigIsAnErrorNotACrash) {
  fs::path d = work_dir("keyfolder");
  for (const std::string& keys : {d.string(), std::string("/dev/zero")}) {
    host::Options o = headless(d);
    o.keys_file = keys;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(o, nullptr, [] { return 0; }), 2) << keys;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot read the key script " + keys), std::string::npos) << err;
  }
}

TEST(Run, AProgramThatStopsWithAMessageHasItOnTheTerminal) {
  fs::path d = work_dir("message");
  auto says = [](const std::string& err, const char* text) {
    return err.find(text) != std::string::npos;
  };
  // Ended by the program itself (after waiting out its message).
  host::Options o = headless(d);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::run(o, nullptr, [] {
              pc::text::clrscr();
              pc::text::write("Please run setup first !!!!");
              pc::text::write_char(7);
              pc::halt(0);
              return 1;
            }),
            0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Please run setup first !!!!\n");

  // The run's input ran out while the program waited out its message.
  ::testing::internal::CaptureStderr();
  host::run(o, nullptr, [] {
    pc::text::write("INSUFFICIENT DISK SPACE!!");
    pc::delay(60000);
    return 0;
  });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(says(err, "INSUFFICIENT DISK SPACE!!")) << err;

  // Not when the user's --until ended it, nor at a prompt when the keys ran out.
  o.until = 1;
  ::testing::internal::CaptureStderr();
  host::run(o, nullptr, [] {
    pc::text::write("a screen the user is looking at");
    for (;;) pc::delay(10);
    return 0;
  });
  EXPECT_FALSE(says(::testing::internal::GetCapturedStderr(), "looking at"));
  std::ofstream(d / "keys.txt") << "0.5 Enter\n";
  o = headless(d);
  o.keys_file = (d / "keys.txt").string();
  ::testing::internal::CaptureStderr();
  host::run(o, nullptr, [] {
    pc::text::write("Select: ");
    for (;;) pc::read_key_extended();
    return 0;
  });
  EXPECT_FALSE(says(::testing::internal::GetCapturedStderr(), "Select"));
}
