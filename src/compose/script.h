// Transmit scripts (".STX"): the text format the composer, the script
// editor and the file list share, and the composer's own state.
//
// A script is at most 15 lines of at most 50 characters. A line whose first
// character is "#" places a picture; a line holding "@" anywhere runs the
// commands whose codes it holds ("@B", "@C", "@X", "@M", "@S", "@K", "@G",
// "@L"); any other non-empty line is text. Fields are separated by ";" and
// ","; what follows the last separator (a text, a file name) may hold
// anything.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorda {

inline constexpr size_t kScriptLines = 15;
inline constexpr size_t kScriptLineLength = 50;
inline constexpr size_t kIncludeLineLength = 60;
inline constexpr int16_t kTextMargin = 10;

struct ComposeState {
  // The script text table, lines 1..15 (entry 0 is not used). The editor,
  // the file list and the catalog browser fill it too.
  std::array<std::string, kScriptLines + 1> script_text{};
  // Text cursor and the last non-zero Y a text took; they carry from line
  // to line and are put back to (10, 10) after every run.
  int16_t cursor_x = kTextMargin, cursor_y = kTextMargin;
  int16_t last_y = 0;
  // X and Y of the line being run: the text rule reads them, and they are 0
  // again before each line.
  int16_t line_x = 0, line_y = 0;
  // Shown on the transmit screens after "Picture file...: ".
  std::string picture_name;
  void reset() { *this = ComposeState{}; }
};
extern ComposeState compose;

// The number rule of every field: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits, and nothing after them; a
// field that is not such a number, or does not fit 16 bits, counts as 0.
int16_t script_number(const std::string& field);
// The same for the placement method, which the picture line writes in
// hexadecimal without the "$": 0..FFFF.
uint16_t script_hex(const std::string& field);
// Real numbers of the warp line: leading blanks, sign, digits, an optional
// fraction and exponent; anything else counts as 0.
double script_real(const std::string& field);

// Takes the field up to the next `separator` from `rest` and the separator
// with it. Without a separator the field is empty and `rest` stays whole,
// so a line with too few separators reads its missing fields as 0 and
// keeps the rest as its text.
std::string next_field(std::string& rest, char separator);
// Effect commands need their separators: false (rest unchanged) when
// `separator` does not follow.
bool take_field(std::string& rest, char separator, std::string& field);

std::string cut_to(const std::string& text, size_t length);
bool contains(const std::string& text, const char* part);

// The options of a picture name.
//   read_size_option:  "%" and at most two digits after it (none: 0); 100 without "%"
//   read_depth_option: the number between "(" and the next ")"; 0 without "("
//   read_angle_option: "~" and at most three digits after it; 0 without "~"
int read_size_option(const std::string& name);
int read_depth_option(const std::string& name);
int read_angle_option(const std::string& name);
// The option texts as they stand in the name ("(3)", "%40", "~90"), each
// empty when absent.
struct OptionTexts {
  std::string depth, size, angle;
  std::string all() const { return depth + size + angle; }
};
OptionTexts option_texts(const std::string& name);

// The file a picture name names: the name up to and including its first
// ".BMP" or ".GIF" (in any case: DOS names are), or the whole name when it
// has neither. The options after it never belong to the file.
std::string picture_file_part(const std::string& name);
bool is_gif_name(const std::string& name);
bool is_bmp_name(const std::string& name);

// Reads a script file into the text table: the table emptied, then lines
// 1, 2, … each cut to 50 characters, until the file ends or 15 lines are
// read. False (table untouched) when the file does not exist.
bool read_script_file(const std::string& dos_name);

}  // namespace vorda
