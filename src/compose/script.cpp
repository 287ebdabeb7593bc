/*
 * Cuts a script line into fields and turns fields and picture options into numbers. next_field and
 * take_field shorten the caller's string from the left, so fields have to be taken in the order
 * they stand in the line. The number readers answer 0 for text they cannot accept, so a bad field
 * never stops a script. The option readers search a whole picture name and leave it unchanged, so
 * they can run in any order.
 */
#include "compose/script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "files/filelist.h"

namespace vorda {

ComposeState compose;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The whole field as an integer (decimal, or "$" hexadecimal), within
// [low, high]; false when it is anything else.
bool whole_number(const std::string& field, int64_t low, int64_t high, int64_t& value) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const bool hex = i < field.size() && field[i] == '$';
  if (hex) ++i;
  // Nothing but blanks, a sign or "$" was there: "", "-" and "$" all end here.
  if (i == field.size()) return false;
  int64_t v = 0;
  for (; i < field.size(); ++i) {
    int d = hex ? hex_digit(field[i]) : (is_digit(field[i]) ? field[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + d;
    // Stopping here also keeps v from overflowing on a long run of digits; leading zeros still
    // pass.
    if (v > 0xFFFFF) return false;  // far beyond 16 bits already
  }
  if (negative) v = -v;
  // Tested after the sign is applied, so -32768 fits script_number while 32768 does not.
  if (v < low || v > high) return false;
  value = v;
  return true;
}

std::string upper(const std::string& s) {
  std::string u = s;
  // toupper is undefined for negative values, which bytes above 127 are where char is signed.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Up to `most` digits straight after position `at`.
int digits_after(const std::string& name, size_t at, size_t most, size_t* length = nullptr) {
  size_t n = 0;
  int v = 0;
  while (n < most && at + n < name.size() && is_digit(name[at + n])) v = v * 10 + (name[at + n++] - '0');
  if (length) *length = n;
  return v;
}

}  // namespace

// Hexadecimal is not wrapped to a negative number: "$FFFF" is 65535, out of range, and gives 0.
int16_t script_number(const std::string& field) {
  int64_t v = 0;
  return whole_number(field, -32768, 32767, v) ? static_cast<int16_t>(v) : 0;
}

// The "$" goes in front of the whole field, so a leading blank or sign counts as a bad digit: "1F"
// gives 31, " 1F" gives 0.
uint16_t script_hex(const std::string& field) {
  int64_t v = 0;
  return whole_number("$" + field, 0, 0xFFFF, v) ? static_cast<uint16_t>(v) : 0;
}

// The form is checked by hand because strtod alone would also take "inf", "nan" or "0x10" and
// ignore trailing text. Digits are required on both sides of the point: ".5" and "5." give 0.
double script_real(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  size_t start = i;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  size_t digits = i;
  while (i < field.size() && is_digit(field[i])) ++i;
  if (i == digits) return 0;
  if (i < field.size() && field[i] == '.') {
    size_t frac = ++i;
    while (i < field.size() && is_digit(field[i])) ++i;
    if (i == frac) return 0;
  }
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    size_t exp = i;
    while (i < field.size() && is_digit(field[i])) ++i;
    if (i == exp) return 0;
  }
  if (i != field.size()) return 0;
  double v = std::strtod(field.c_str() + start, nullptr);
  // An exponent too large, as in "1e999", passes the form check but becomes infinite.
  return std::isfinite(v) ? v : 0;
}

std::string next_field(std::string& rest, char separator) {
  size_t at = rest.find(separator);
  if (at == std::string::npos) return "";
  std::string field = rest.substr(0, at);
  rest.erase(0, at + 1);
  return field;
}

// An empty field still succeeds: ";5" gives "" and leaves "5". On failure field keeps its old
// value.
bool take_field(std::string& rest, char separator, std::string& field) {
  size_t at = rest.find(separator);
  if (at == std::string::npos) return false;
  field = rest.substr(0, at);
  rest.erase(0, at + 1);
  return true;
}

std::string cut_to(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Two digits at most, so "%405" reads 40 and 100 comes only from leaving "%" out.
int read_size_option(const std::string& name) {
  size_t at = name.find('%');
  if (at == std::string::npos) return 100;
  return digits_after(name, at + 1, 2);
}

int read_depth_option(const std::string& name) {
  size_t open = name.find('(');
  if (open == std::string::npos) return 0;
  size_t close = name.find(')', open + 1);
  if (close == std::string::npos) return 0;
  return script_number(name.substr(open + 1, close - open - 1));
}

int read_angle_option(const std::string& name) {
  size_t at = name.find('~');
  if (at == std::string::npos) return 0;
  return digits_after(name, at + 1, 3);
}

OptionTexts option_texts(const std::string& name) {
  OptionTexts o;
  size_t open = name.find('(');
  if (open != std::string::npos) {
    size_t close = name.find(')', open + 1);
    if (close != std::string::npos) o.depth = name.substr(open, close - open + 1);
  }
  size_t n = 0;
  if (size_t at = name.find('%'); at != std::string::npos) {
    digits_after(name, at + 1, 2, &n);
    // The 1 added is the sign itself, so "%" without digits yields "%", not an empty text.
    o.size = name.substr(at, n + 1);
  }
  if (size_t at = name.find('~'); at != std::string::npos) {
    digits_after(name, at + 1, 3, &n);
    o.angle = name.substr(at, n + 1);
  }
  return o;
}

std::string picture_file_part(const std::string& name) {
  const std::string u = upper(name);
  size_t bmp = u.find(".BMP"), gif = u.find(".GIF");
  // npos is the largest size_t, so the minimum is the earlier extension, or the only one.
  // "a.bmp%40" finds 1 and keeps 1 + 4 characters, "a.bmp".
  size_t at = std::min(bmp, gif);
  return at == std::string::npos ? name : name.substr(0, at + 4);
}

bool is_gif_name(const std::string& name) { return upper(name).find(".GIF") != std::string::npos; }
bool is_bmp_name(const std::string& name) { return upper(name).find(".BMP") != std::string::npos; }

bool read_script_file(const std::string& dos_name) { return read_script_table(dos_name, compose.script_text); }

}  // namespace vorda
