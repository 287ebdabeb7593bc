// Keys, the battery clock, beeps and waits.
#include "core/helpers.h"

#include <cstdio>

#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/poll.h"
#include "pc/ports.h"

namespace vorda {

namespace {
uint32_t program_file_time = 0;

constexpr uint8_t kGrayKeyPrefix = 224;

uint8_t from_bcd(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) + 10 * (v >> 4)); }

uint8_t cmos(uint8_t index) {
  pc::outb(0x70, index);
  return pc::inb(0x71);
}
}  // namespace

void wait_key(uint8_t& ch, uint8_t& scan_code) {
  pc::KeyPair k = pc::read_key_extended();
  // The extended read marks the gray cursor block with 224; the program
  // treats those keys like their keypad twins. A typed character 224 has no
  // scan code and stays a character.
  if (k.ch == kGrayKeyPrefix && k.scan != 0) k.ch = 0;
  ch = k.ch;
  scan_code = k.ch == 0 ? k.scan : 0;
}

void read_key() {
  wait_key(core.key_ch, core.key_scan);
  core.key_extended = core.key_ch == 0;
}

void read_key_extended() {
  pc::KeyPair k = pc::read_key_extended();
  core.key_ch = k.ch;
  core.key_scan = k.scan;
  core.key_extended = k.ch == 0 || k.ch == kGrayKeyPrefix;
}

void sound(unsigned hz) {
  if (hz == 0) {
    nosound();
    return;
  }
  const uint32_t count = static_cast<uint32_t>(pc::kPitHz / hz);
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, static_cast<uint8_t>(count & 0xFF));
  pc::outb(0x42, static_cast<uint8_t>((count >> 8) & 0xFF));
  pc::outb(0x61, static_cast<uint8_t>(pc::inb(0x61) | 0x03));
}

void nosound() { pc::outb(0x61, static_cast<uint8_t>(pc::inb(0x61) & 0xFC)); }

void read_clock() {
  const uint8_t r[10] = {cmos(0), cmos(1), cmos(2), cmos(3), cmos(4),
                         cmos(5), cmos(6), cmos(7), cmos(8), cmos(9)};
  core.clock_second = from_bcd(r[0]);
  core.clock_minute = from_bcd(r[2]);
  core.clock_hour = from_bcd(r[4]);
  core.clock_day = from_bcd(r[7]);
  core.clock_month = from_bcd(r[8]);
  // The clock keeps two year digits. Its century register (0x32) says the
  // rest when it holds a plausible value; otherwise two-digit years below 80
  // are this century, the way DOS dates (1980 onwards) read them.
  const uint8_t yy = from_bcd(r[9]);
  const uint8_t century_reg = cmos(0x32);
  const uint8_t century = from_bcd(century_reg);
  if ((century_reg & 0x0F) <= 9 && (century_reg >> 4) <= 9 && century >= 19 && century <= 21)
    core.clock_year = static_cast<uint16_t>(century * 100 + yy);
  else
    core.clock_year = static_cast<uint16_t>(yy < 80 ? 2000 + yy : 1900 + yy);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u%02u%02u  %02u:%02u", core.clock_year % 100u,
                static_cast<unsigned>(core.clock_month), static_cast<unsigned>(core.clock_day),
                static_cast<unsigned>(core.clock_hour), static_cast<unsigned>(core.clock_minute));
  core.date_text = buf;
}

uint32_t clock_file_time() {
  return pc::dos::pack_time(core.clock_year, core.clock_month, core.clock_day, core.clock_hour,
                            core.clock_minute, 0);
}

void stamp_file_time(const std::string& file_name) {
  const std::string name = file_name.substr(0, 50);
  read_clock();
  const uint32_t packed = clock_file_time();
  if (!pc::dos::exists(name)) return;
  int handle = -1;
  int err = pc::dos::open(name, pc::dos::OpenMode::read, handle);
  if (err != 0) pc::dos::runtime_error(err);
  err = pc::dos::set_file_time(handle, packed);
  if (err != 0) pc::dos::runtime_error(err);
  err = pc::dos::close(handle);
  if (err != 0) pc::dos::runtime_error(err);
}

void beeps(uint8_t n) {
  for (uint8_t i = 0; i < n; ++i) {
    sound(800);
    pc::delay(100);
    nosound();
    pc::delay(400);
  }
  pc::delay(500);
}

void alarm_sound() {
  for (int pass = 0; pass < 2; ++pass) {
    for (unsigned f = 400; f <= 2000; ++f) {
      sound(f);
      pc::delay(1);
    }
  }
  nosound();
}

void countdown_wait(uint16_t seconds, uint16_t x, uint16_t y) {
  const uint16_t draw = pc::graph::colour();
  const uint16_t fill = pc::graph::fill_colour();
  const bool boxed = x > 0 && y > 0;
  const uint32_t end = pc::bios_ticks() + 19u * seconds;
  // The poll runs millions of times in a fast run; the text is only made
  // when the number shown changes, and that changes only with the tick
  // count: the keyboard polls in between are done in one call.
  uint32_t shown = 0;
  bool key = pc::key_waiting();
  while (!key) {
    const uint32_t now = pc::bios_ticks();
    if (now > end) break;
    const uint32_t remaining = (end - now) / 19 + 1;
    if (boxed && shown != remaining) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%2u", remaining);
      set_fill_colour(kBlack);
      pc::graph::bar(x, y, x + 19, y + 9);
      set_draw_colour(kWhite);
      pc::graph::out_text_xy(x, y, buf);
    }
    shown = remaining;
    key = pc::poll_keyboard_while_ticks(now);
  }
  if (boxed) {
    set_draw_colour(draw);
    set_fill_colour(fill);
    pc::graph::bar(x, y, x + 19, y + 9);
  }
}

std::string month_name(int month) {
  static const char* const kNames[12] = {"Jan.", "Feb.", "Marts", "April", "May",   "June",
                                         "July", "Aug.", "Sept.", "Oct.",  "Nov.", "Dec."};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

void set_program_file_time(uint32_t packed) { program_file_time = packed; }

std::string version_text() {
  uint32_t stamp = program_file_time;
  pc::dos::SearchRec rec;
  if (pc::dos::find_first("VORDA53.EXE", pc::dos::kAnyFile & ~pc::dos::kDirectory, rec) == 0)
    stamp = rec.time;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (stamp != 0) {
    pc::dos::unpack_time(stamp, year, month, day, hour, minute, second);
  } else {
    pc::dos::Date d = pc::dos::get_date();
    year = d.year;
    month = d.month;
    day = d.day;
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "PROGRAM VERSION 5.30   %2d.%s %04d", day,
                month_name(month).c_str(), year);
  return buf;
}

}  // namespace vorda
