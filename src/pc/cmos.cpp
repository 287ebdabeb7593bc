// The battery-backed clock (MC146818 register layout) over the wall clock.
#include "pc/cmos.h"

#include <ctime>

#include "pc/clock.h"
#include "pc/ports.h"

namespace pc::detail {
namespace {

constexpr uint8_t kStatusB24Hour = 0x02;
constexpr uint8_t kStatusBBinary = 0x04;

struct Cmos {
  uint8_t index = 0;
  uint8_t ram[128] = {};
};
constinit Cmos g{};

struct tm broken_down(int64_t wall) {
  const time_t t = static_cast<time_t>(wall);
  struct tm tm_value;
  gmtime_r(&t, &tm_value);  // wall seconds already are local time
  return tm_value;
}

bool binary_mode() { return g.ram[0x0B] & kStatusBBinary; }

uint8_t encode(int v) {
  if (binary_mode()) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}
int decode(uint8_t v) { return binary_mode() ? v : (v >> 4) * 10 + (v & 0x0F); }

uint8_t encode_hour(int hour) {
  if (g.ram[0x0B] & kStatusB24Hour) return encode(hour);
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return static_cast<uint8_t>(encode(h12) | (hour >= 12 ? 0x80 : 0));
}
int decode_hour(uint8_t v) {
  if (g.ram[0x0B] & kStatusB24Hour) return decode(v);
  const int h12 = decode(v & 0x7F) % 12;
  return h12 + ((v & 0x80) ? 12 : 0);
}

bool is_time_register(uint8_t r) { return r == 0 || r == 2 || r == 4 || (r >= 6 && r <= 9) || r == 0x32; }

uint8_t read_register(uint8_t r) {
  if (!is_time_register(r)) {
    if (r == 0x0A) return g.ram[r] & 0x7F;  // never inside an update cycle
    return g.ram[r];
  }
  const struct tm t = broken_down(wall_time_seconds());
  const int year = t.tm_year + 1900;
  switch (r) {
    case 0:
      return encode(t.tm_sec);
    case 2:
      return encode(t.tm_min);
    case 4:
      return encode_hour(t.tm_hour);
    case 6:
      return encode(t.tm_wday + 1);
    case 7:
      return encode(t.tm_mday);
    case 8:
      return encode(t.tm_mon + 1);
    case 9:
      return encode(year % 100);
    default:  // 0x32
      return encode(year / 100);
  }
}

// Setting a time register moves the wall clock so that it reads back.
void write_time_register(uint8_t r, uint8_t v) {
  const int64_t wall = wall_time_seconds();
  struct tm t = broken_down(wall);
  switch (r) {
    case 0:
      t.tm_sec = decode(v);
      break;
    case 2:
      t.tm_min = decode(v);
      break;
    case 4:
      t.tm_hour = decode_hour(v);
      break;
    case 6:
      return;  // the day of the week follows from the date
    case 7:
      t.tm_mday = decode(v);
      break;
    case 8:
      t.tm_mon = decode(v) - 1;
      break;
    case 9:
      t.tm_year = (t.tm_year + 1900) / 100 * 100 + decode(v) - 1900;
      break;
    default:  // 0x32
      t.tm_year = decode(v) * 100 + (t.tm_year + 1900) % 100 - 1900;
      break;
  }
  const int64_t target = static_cast<int64_t>(timegm(&t));
  set_wall_clock_offset(wall_clock_offset() + (target - wall));
}

class CmosDevice final : public PortDevice {
 public:
  uint8_t in(uint16_t port) override {
    if (port == 0x70) return 0xFF;  // the index register is write-only
    const uint8_t r = g.index;
    const uint8_t v = read_register(r);
    if (r == 0x0C) g.ram[0x0C] = 0;  // status C clears on reading
    return v;
  }
  void out(uint16_t port, uint8_t value) override {
    if (port == 0x70) {
      g.index = value & 0x7F;  // bit 7 masks NMI, which nothing raises
      return;
    }
    const uint8_t r = g.index;
    if (is_time_register(r)) {
      write_time_register(r, value);
    } else if (r == 0x0C || r == 0x0D) {
      // read-only status
    } else {
      g.ram[r] = value;
    }
  }
};
constinit CmosDevice g_device;

}  // namespace

void cmos_reset() {
  g = Cmos{};
  g.ram[0x0A] = 0x26;  // 32.768 kHz time base, 1024 Hz rate
  g.ram[0x0B] = kStatusB24Hour;
  g.ram[0x0D] = 0x80;  // battery good
  map_ports(0x70, 2, &g_device);
}

}  // namespace pc::detail
