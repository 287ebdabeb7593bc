#include "pc/textscreen.h"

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

// Code page 865 as the console font draws it: the control codes show their
// symbols, NUL a blank.
constexpr char16_t kUnicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020,
    0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B,
    0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036,
    0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041,
    0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C,
    0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062,
    0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D,
    0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078,
    0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
    0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552,
    0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9,
    0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321,
    0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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
    for (int x = 1; x <= kColumns; ++x) append_utf8(out, kUnicode[at(x, y).ch]);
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
