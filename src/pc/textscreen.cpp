#include "pc/textscreen.h"

#include "pc/cp865.h"

#include <array>

namespace pc::text {

namespace {

constexpr uint16_t kNormalCursor = 0x0607;  // lines 6..7 of the 8 × 16 cell, as the BIOS sets it

struct State {
  std::array<Cell, kColumns * kRows> cells{};
  int x = 1, y = 1;
  uint8_t attr = 0x07;
  uint16_t cursor_shape = kNormalCursor;
  uint32_t bells = 0;
};

State& st() {
  static State s;
  return s;
}

Cell& at(int x, int y) { return st().cells[size_t(y - 1) * kColumns + size_t(x - 1)]; }

void scroll_up() {
  auto& c = st().cells;
  std::copy(c.begin() + kColumns, c.end(), c.begin());
  for (int x = 1; x <= kColumns; ++x) at(x, kRows) = Cell{' ', st().attr};
}

void line_feed() {
  State& s = st();
  if (s.y < kRows) ++s.y;
  else scroll_up();
}


}  // namespace

void gotoxy(int x, int y) {
  // As Crt does, a position off the screen is ignored.
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  st().x = x;
  st().y = y;
}

int wherex() { return st().x; }
int wherey() { return st().y; }

void textcolor(int colour) {
  uint8_t& a = st().attr;
  a = static_cast<uint8_t>((a & 0x70) | (colour & 0x0F) | ((colour & 0xF0) ? 0x80 : 0));
}

void textbackground(int colour) {
  uint8_t& a = st().attr;
  a = static_cast<uint8_t>((a & 0x8F) | ((colour & 7) << 4));
}

void textattr(uint8_t attr) { st().attr = attr; }
uint8_t current_attr() { return st().attr; }

void clrscr() {
  st().cells.fill(Cell{' ', st().attr});
  st().x = st().y = 1;
}

void clreol() {
  for (int x = st().x; x <= kColumns; ++x) at(x, st().y) = Cell{' ', st().attr};
}

void write_char(uint8_t ch) {
  State& s = st();
  switch (ch) {
    case 7: ++s.bells; return;
    case 8:
      if (s.x > 1) --s.x;
      return;
    case 10: line_feed(); return;
    case 13: s.x = 1; return;
    default: break;
  }
  at(s.x, s.y) = Cell{ch, s.attr};
  if (++s.x > kColumns) {
    s.x = 1;
    line_feed();
  }
}

void write(const std::string& text) {
  for (unsigned char c : text) write_char(c);
}

void writeln(const std::string& text) {
  write(text);
  write_char(13);
  write_char(10);
}

const Cell& cell(int x, int y) {
  static const Cell blank{};
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return blank;
  return at(x, y);
}

std::string row_text(int y) {
  std::string out;
  for (int x = 1; x <= kColumns; ++x) out += static_cast<char>(cell(x, y).ch);
  return out;
}

std::string screen_text() {
  std::string out;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) cp865::append_utf8(out, cp865::to_unicode(at(x, y).ch));
    out += '\n';
  }
  return out;
}

bool cursor_visible() { return (st().cursor_shape & 0x2000) == 0; }

void set_text_mode() {
  State& s = st();
  s.cells.fill(Cell{});
  s.x = s.y = 1;
  s.cursor_shape = kNormalCursor;
}

uint16_t cursor_shape() { return st().cursor_shape; }
void set_cursor_shape(uint16_t shape) { st().cursor_shape = shape; }
uint32_t bell_count() { return st().bells; }

void reset() { st() = State{}; }

}  // namespace pc::text
