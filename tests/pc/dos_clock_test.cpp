// The DOS date and time read and move the virtual PC's wall clock, and only it.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/textscreen.h"

namespace {

namespace dos = pc::dos;

// 2023-07-14 13:45:30, a Friday, as local seconds.
constexpr int64_t kStart = 1689342330;

class DosClock : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::set_wall_clock_start(kStart);
    pc::set_wall_clock_offset(0);
    base = pc::wall_time_seconds();  // includes whatever clock time was spent before
  }
  void TearDown() override { pc::set_wall_clock_offset(0); }
  int64_t base = 0;
};

TEST_F(DosClock, ReadsTheWallClock) {
  pc::set_wall_clock_offset(kStart - base);  // the wall clock now reads exactly kStart
  dos::Date d = dos::get_date();
  dos::Time t = dos::get_time();
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 7);
  EXPECT_EQ(d.day, 14);
  EXPECT_EQ(d.weekday, 5);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 30);
}

TEST_F(DosClock, SettingMovesOnlyTheOffset) {
  const time_t host_before = std::time(nullptr);
  pc::set_wall_clock_offset(kStart - base);

  ASSERT_EQ(dos::set_date(2024, 2, 29), 0);
  dos::Date d = dos::get_date();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.weekday, 4);  // a Thursday
  dos::Time t = dos::get_time();
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 13 * 3600 + 45 * 60 + 30);  // time kept
  // 2023-07-14 to 2024-02-29 is 230 days.
  EXPECT_EQ(pc::wall_clock_offset(), kStart - base + 230 * 86400);

  ASSERT_EQ(dos::set_time(6, 5, 4, 99), 0);
  t = dos::get_time();
  EXPECT_EQ(t.hour, 6);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 4);
  EXPECT_EQ(dos::get_date().day, 29);  // date kept
  EXPECT_EQ(pc::wall_clock_offset(),
            kStart - base + 230 * 86400 - (13 * 3600 + 45 * 60 + 30) + (6 * 3600 + 5 * 60 + 4));

  // The host's own clock did not move with it.
  EXPECT_LE(std::abs(std::time(nullptr) - host_before), 5);
}

TEST_F(DosClock, InvalidValuesAreRefusedAndChangeNothing) {
  const int64_t offset = pc::wall_clock_offset();
  struct { int y, m, d; } dates[] = {{2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 10},
                                     {2024, 1, 0},  {1979, 12, 31}, {2100, 1, 1}};
  for (const auto& c : dates) EXPECT_NE(dos::set_date(c.y, c.m, c.d), 0) << c.y << "-" << c.m << "-" << c.d;
  struct { int h, m, s, c; } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100},
                                        {-1, 0, 0, 0}};
  for (const auto& c : times) EXPECT_NE(dos::set_time(c.h, c.m, c.s, c.c), 0) << c.h << ":" << c.m;
  EXPECT_EQ(pc::wall_clock_offset(), offset);
}

TEST(DosRuntimeError, ReportsOnScreenAndStderrThenEndsWithTheCode) {
  pc::text::reset();
  ::testing::internal::CaptureStderr();
  int code = -1;
  try {
    dos::runtime_error(2);
  } catch (const pc::Halt& h) {
    code = h.code;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_NE(err.find("Runtime error 2 at 0000:0000."), std::string::npos) << err;
  EXPECT_NE(pc::text::screen_text().find("Runtime error 2 at 0000:0000."), std::string::npos);
}

}  // namespace
