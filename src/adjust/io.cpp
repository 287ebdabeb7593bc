/*
 * Drives the printer port for both interfaces and supplies the key, text and number helpers of the
 * screens. The port addresses are worked out from adjust.base at each call, so a new base address
 * takes effect at once. A VORDA reading takes a strobe followed by read_registers; viewport_read
 * does its own latching, and viewport_prepare comes before it.
 */
#include "adjust/io.h"

#include <cstdio>

#include "adjust/adjust.h"
#include "core/lineinput.h"
#include "input/sampling.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/textscreen.h"
#include "input/tones.h"

namespace voradj {

namespace {
uint16_t data_port() { return adjust.base; }
uint16_t status_port() { return static_cast<uint16_t>(adjust.base + 1); }
uint16_t control_port() { return static_cast<uint16_t>(adjust.base + 2); }
// The short settling waits of the ViewPort reader.
constexpr unsigned kViewportSettle = 20;
}  // namespace

// The wait ends at the next step boundary, so a first call may be short while one straight after
// another lasts nearly a full step. From a count of 5000 it ends once the count leaves 4096..5119.
void wait_timer_step() {
  const uint16_t q = static_cast<uint16_t>(vorda::read_timer() / 1024);
  while (static_cast<uint16_t>(vorda::read_timer() / 1024) == q) {
  }
}

void strobe() {
  pc::outb(data_port(), 1);
  wait_timer_step();
  pc::outb(data_port(), 0);
  wait_timer_step();
  pc::outb(data_port(), 2);
  wait_timer_step();
}

void strobe(unsigned first_loops, unsigned second_loops) {
  pc::outb(data_port(), 1);
  pc::outb(data_port(), 0);
  wait_timer_step();
  pc::delay_loop(first_loops);
  pc::outb(data_port(), 2);
  wait_timer_step();
  pc::delay_loop(second_loops);
}

Registers read_registers() {
  Registers r;
  r.data = pc::inb(data_port());
  r.status = pc::inb(status_port());
  r.control = pc::inb(control_port());
  return r;
}

int vorda_raw(uint8_t status) {
  // Bit 7 decides whether bit 2 counts as the lowest bit of the result. Status 0xFF gives 124 >> 2
  // = 31, level 0; status 0x7F gives 120 >> 2 = 30, level 1.
  const unsigned m = (status & 0x80) ? 124u : 120u;
  return static_cast<int>((status & m) >> 2);
}

int viewport_read() {
  const uint8_t k = static_cast<uint8_t>(pc::inb(control_port()) & 0xFE);
  pc::delay_loop(kViewportSettle);
  // The falling strobe latches the value; nothing may come between.
  pc::cli();
  pc::outb(control_port(), k);
  pc::sti();
  pc::delay_loop(kViewportSettle);
  // Control bit 2 high puts the low nibble on status bits 4..7, low puts the high nibble there: d
  // = 0x80 and e = 0x10 make 0x18, or 24. The last write raises bit 0 again, ready for the next
  // falling edge.
  pc::outb(control_port(), static_cast<uint8_t>(k | 0x04));
  const uint8_t d = pc::inb(status_port());
  pc::outb(control_port(), static_cast<uint8_t>(k & 0xFB));
  const uint8_t e = pc::inb(status_port());
  pc::outb(control_port(), static_cast<uint8_t>((k & 0xFB) | 0x01));
  return (e & 0xF0) | (d >> 4);
}

void viewport_tone(uint16_t f) {
  if (f == 0) return;
  // 1200 Hz gives 256 - 208 = 48. Tones below 973 Hz need a divisor above 256 and would wrap in
  // the byte.
  pc::outb(data_port(), static_cast<uint8_t>(256 - 250000 / f));
}

void viewport_prepare() {
  pc::outb(data_port(), 255);
  pc::delay(10);
  pc::outb(data_port(), 0);
  pc::delay(10);
  for (int i = 0; i < 10; ++i) {
    pc::outb(control_port(), 2);
    pc::delay(2);
    pc::outb(control_port(), 0);
    pc::delay(2);
  }
}

void viewport_release() { pc::outb(data_port(), 255); }

void tone(uint16_t f) { vorda::speaker_tone(f); }
void tone_off() { vorda::speaker_off(); }

// The key is discarded, so the one that ends a screen does not also choose a menu entry.
bool key_taken() {
  if (!pc::key_waiting()) return false;
  pc::read_key_extended();
  return true;
}

void put(int x, int y, const std::string& text) {
  pc::text::gotoxy(x, y);
  pc::text::write(text);
}

std::string num(long value, int width) {
  std::string s = std::to_string(value);
  // A number wider than the field is printed in full, not cut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string binary8(unsigned value) {
  std::string s;
  for (int bit = 7; bit >= 0; --bit) {
    s.push_back(((value >> bit) & 1u) ? '1' : '0');
    if (bit == 4) s.push_back('-');
  }
  return s;
}

void centre(int line, const std::string& text) { vorda::text_line(0, line, text); }

void clear_line(int line) {
  pc::text::gotoxy(1, line);
  pc::text::clreol();
}

void bell() { pc::text::write_char(7); }

void show_problem(const std::vector<std::string>& lines) {
  pc::text::clrscr();
  for (size_t i = 0; i < lines.size(); ++i) centre(11 + 2 * static_cast<int>(i), lines[i]);
  bell();
  // 57 ticks at about 18.2 per second make roughly 3.1 seconds.
  const uint32_t end = pc::bios_ticks() + 3u * 19u;
  while (!pc::key_waiting() && pc::bios_ticks() <= end) {
  }
  key_taken();
}

}  // namespace voradj
