// Keys, the battery clock, the DOS clock, beeps and waits.
#include <ctime>

#include "core/helpers.h"
#include "core_fixture.h"
#include "input/mode_keys.h"
#include "pc/ports.h"

namespace core_test {
namespace {

using vorda::core;

// Local wall-clock seconds for a date and time.
int64_t local_seconds(int year, int month, int day, int hour, int minute, int second) {
  // struct tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2. timegm
  // applies no time zone or summer time, so the result does not depend on the host's zone
  // settings.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(::timegm(&t));
}

class Helpers : public CoreTest {};

TEST_F(Helpers, BatteryClockInThisCentury) {
  struct Case { int year; const char* text; };
  // The text carries two year digits while clock_year carries four: 99 has to come out as 1999 and
  // 79 as 2079.
  for (const Case& c : {Case{2026, "260305  07:08"}, Case{1999, "990305  07:08"},
                        Case{2079, "790305  07:08"}}) {
    pc::set_wall_clock_start(local_seconds(c.year, 3, 5, 7, 8, 9));
    pc::set_wall_clock_offset(0);
    vorda::read_clock();
    EXPECT_EQ(core.clock_year, c.year);
    EXPECT_EQ(core.clock_month, 3);
    EXPECT_EQ(core.clock_day, 5);
    EXPECT_EQ(core.clock_hour, 7);
    EXPECT_EQ(core.clock_minute, 8);
    // The clock starts at second 9 and may have run on by the time it is read, so the seconds only
    // have a lower bound.
    EXPECT_GE(core.clock_second, 9);
    EXPECT_EQ(core.date_text, c.text);
  }
}

TEST_F(Helpers, RestoreDosClock) {
  // Ten seconds before midnight: a restore that gained more than that would already show 6 March
  // below.
  pc::set_wall_clock_start(local_seconds(2026, 3, 5, 23, 59, 50));
  pc::set_wall_clock_offset(0);
  vorda::restore_dos_clock();
  EXPECT_TRUE(vorda::dos_clock_restored());
  EXPECT_EQ(vorda::modes.reload_in_use, 0xFFFF);
  const pc::dos::Date d = pc::dos::get_date();
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 5);
  EXPECT_LE(std::llabs(pc::wall_clock_offset()), 1);
}

TEST_F(Helpers, StampFileTime) {
  pc::set_wall_clock_start(local_seconds(2026, 7, 14, 12, 34, 56));
  write_text("PIC.BMP", "x");
  vorda::stamp_file_time("PIC.BMP");
  pc::dos::SearchRec rec;
  ASSERT_EQ(pc::dos::find_first("PIC.BMP", 0, rec), 0);
  // The clock stood at 12:34:56, but the stamp has seconds 0. Packed DOS times count in steps of
  // two seconds, so 56 would have fitted; the stamp drops the seconds.
  EXPECT_EQ(rec.time, pc::dos::pack_time(2026, 7, 14, 12, 34, 0));
  vorda::stamp_file_time("NOFILE.BMP");  // ignored
  EXPECT_FALSE(host_exists("NOFILE.BMP"));
}

TEST_F(Helpers, VersionText) {
  // With no VORDA53.EXE in the fresh folder, the version text uses this time. Once the file exists
  // further down, its own time stamp wins. The day is padded to two places, so 3 has one more
  // space before it than 21.
  vorda::set_program_file_time(pc::dos::pack_time(2025, 11, 3, 10, 0, 0));
  EXPECT_EQ(vorda::version_text(), "PROGRAM VERSION 5.30    3.Nov. 2025");
  write_text("VORDA53.EXE", "MZ");
  int handle = -1;
  ASSERT_EQ(pc::dos::open("VORDA53.EXE", pc::dos::OpenMode::read, handle), 0);
  ASSERT_EQ(pc::dos::set_file_time(handle, pc::dos::pack_time(2024, 3, 21, 9, 0, 0)), 0);
  pc::dos::close(handle);
  EXPECT_EQ(vorda::version_text(), "PROGRAM VERSION 5.30   21.Marts 2024");
  const char* months[] = {"Jan.", "Feb.", "Marts", "April", "May", "June",
                          "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(vorda::month_name(m), months[m - 1]);
}

TEST_F(Helpers, BeepsAndAlarmTakeTheirTimeAndEndSilent) {
  pc::ticks_t t = pc::now();
  vorda::beeps(3);
  EXPECT_NEAR(pc::ticks_to_seconds(pc::now() - t), 2.0, 0.01);
  // The low two bits of port 0x61 are the gate of timer channel 2 and the speaker data line; both
  // at 0 mean a silent speaker.
  EXPECT_EQ(pc::inb(0x61) & 3, 0);
  t = pc::now();
  vorda::alarm_sound();
  EXPECT_NEAR(pc::ticks_to_seconds(pc::now() - t), 2 * 1.601, 0.05);
  EXPECT_EQ(pc::inb(0x61) & 3, 0);
}

TEST_F(Helpers, CountdownWait) {
  start_graphics();
  // The two colours differ, so the pixel read later shows which one filled the box. Both must also
  // be back in place after the wait, since the caller goes on drawing with them.
  pc::graph::set_colour(0x1234);
  pc::graph::set_fill_style(1, 0x0421);
  pc::ticks_t t = pc::now();
  vorda::countdown_wait(3, 600, 460);
  // 19 ticks a second at the standard rate: three "seconds" are 57 ticks.
  EXPECT_NEAR(pc::ticks_to_seconds(pc::now() - t), 57.0 * 65536 / 1193182, 0.1);
  EXPECT_EQ(pc::graph::colour(), 0x1234);
  EXPECT_EQ(pc::graph::fill_colour(), 0x0421);
  EXPECT_EQ(pc::graph::get_pixel(600, 460), 0x0421);  // box filled with the fill colour
  // A waiting key ends it at once and stays waiting.
  keys({"a"});
  t = pc::now();
  vorda::countdown_wait(10, 600, 460);
  EXPECT_LT(pc::ticks_to_seconds(pc::now() - t), 0.01);
  EXPECT_TRUE(pc::key_waiting());
}

TEST_F(Helpers, ReadKey) {
  struct Case { const char* name; uint8_t ch, scan; bool extended; };
  const Case cases[] = {{"a", 'a', 0, false},
                        {"F1", 0, 59, true},
                        {"F12", 0, 134, true},
                        {"GrayLeft", 0, 75, true},
                        {"Ctrl+F7", 0, 100, true},
                        {"Esc", 27, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys({c.name});
    vorda::read_key();
    EXPECT_EQ(core.key_ch, c.ch);
    EXPECT_EQ(core.key_scan, c.scan);
    EXPECT_EQ(core.key_extended, c.extended);
  }
  // The same key as in the table, read the other way: read_key reports character 0 for it, while
  // read_key_extended keeps the 224 (0xE0) prefix.
  keys({"GrayLeft"});
  vorda::read_key_extended();
  EXPECT_EQ(core.key_ch, 224);
  EXPECT_EQ(core.key_scan, 75);
}

}  // namespace
}  // namespace core_test
