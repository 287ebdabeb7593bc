// Typed input: the text-mode line editor, the graphics one-line input, the
// key reader, upper-casing that knows the Danish letters of code page 865,
// and a few text-screen helpers.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// The line-input helpers keep a key pair of their own, apart from the
// dispatcher's last key.
struct LineKey {
  uint8_t ascii = 0;
  uint8_t scan = 0;  // only for extended keys (ascii 0)
};
extern LineKey line_key;

// Reads one key into line_key and returns its ASCII code.
uint8_t read_key_pair();

// a..z and { | } lose 32; æ ø å (145, 155, 134) become Æ Ø Å (146, 157, 143).
std::string upcase_text(const std::string& text);
uint8_t upcase_char(uint8_t c);

// The editing rules of line_editor, one key at a time, without the screen
// (the editor draws after every step).
struct LineEdit {
  std::string text;
  int h = 0;           // cursor position in the text
  int maximum = 255;
  bool insert = false;
  int shown() const;   // characters shown (and returned)
  // Applies one key; true when the key ends the entry.
  bool key(uint8_t ascii, uint8_t scan, const std::string& exit_chars,
           const std::string& exit_scans);
};

// Text-mode line editor at (column, line). exit_chars and exit_scans are
// strings of character codes and scan codes that end the entry besides
// Enter (Esc counts as scan code 1). The key that ended it stays in line_key.
std::string line_editor(int column, int line, uint8_t maximum, uint8_t cursor_start,
                        const std::string& prompt, const std::string& preset,
                        const std::string& exit_chars, const std::string& exit_scans);

// One-line input on the graphics screen at (x, y); empty after Esc.
std::string line_input(int x, int y, const std::string& prompt);

// column 0 centres the text on the 80 columns.
void text_line(int column, int line, const std::string& text);
void hide_cursor();
void show_cursor();
// Waits n × 19 timer ticks or until a key is waiting (the key is not read).
void wait_seconds(uint16_t n);

}  // namespace vorda
