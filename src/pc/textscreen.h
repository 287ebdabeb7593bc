// The 80 × 25 colour text mode: code page 865 cells with foreground,
// background and blink attributes, the cursor and its shape, and the
// Crt-style calls the programs use. Coordinates are 1-based as in Crt.
#pragma once
#include <cstdint>
#include <string>

namespace pc::text {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // bits 0..3 foreground, 4..6 background, 7 blink
};

void gotoxy(int x, int y);
int wherex();
int wherey();
void textcolor(int colour);       // 0..15, + 128 for blink
void textbackground(int colour);  // 0..7
void textattr(uint8_t attr);
uint8_t current_attr();
void clrscr();
void clreol();
void write(const std::string& text);    // code page 865 bytes; scrolls at the bottom
void writeln(const std::string& text = "");
void write_char(uint8_t ch);            // 7 bell, 8 backspace, 10 line feed, 13 return

const Cell& cell(int x, int y);  // 1-based
std::string row_text(int y);     // the 80 characters of a row (code page 865 bytes)
std::string screen_text();       // 25 lines, each UTF-8, trailing blanks kept
bool cursor_visible();
void reset();

// The BIOS side: a text mode set (BIOS mode 3, and leaving graphics) clears
// the cells and puts the cursor home with its normal shape; the Crt text
// attribute is the program's and stays. The cursor shape is start line
// (high byte) and end line; bit 13 hides it.
void set_text_mode();
uint16_t cursor_shape();
void set_cursor_shape(uint16_t shape);
uint32_t bell_count();  // bell characters written so far

// Standard colour numbers.
enum : int { Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGray, DarkGray, LightBlue,
             LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White, Blink = 128 };

}  // namespace pc::text
