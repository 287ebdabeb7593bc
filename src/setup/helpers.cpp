// Input and text helpers of the setup program.
#include <algorithm>
#include <cctype>

#include "core/helpers.h"
#include "core/lineinput.h"
#include "pc/bios.h"
#include "pc/textscreen.h"
#include "setup/setup.h"

namespace vorset {

// Reads, edits and formats text for the setup screens and holds the one state they share.
// EditString and LaesTast leave the last key in setup, where a character of 0 marks an extended
// key known by its scan code. Typed lines travel as plain text until decimal_number or hex_number
// turns them into a value, which is 0 whenever the text is refused.
SetupState setup;

namespace {
constexpr uint8_t kEnter = 13, kBackspace = 8;
constexpr uint16_t kHiddenCursor = 0x2000;
uint16_t kept_cursor = 0x0607;
// The DOS console keeps a typed line to this many characters.
constexpr size_t kLineLimit = 127;
}  // namespace

// The key that ended the editing is copied into setup at once; test it before the next EditString
// or LaesTast replaces it.
std::string EditString(int x, int y, int width, int cursor, const std::string& prompt,
                       const std::string& initial, const std::string& exit_chars,
                       const std::string& exit_scans) {
  const int w = std::clamp(width, 1, 255);
  std::string text = vorda::line_editor(x, y, static_cast<uint8_t>(w),
                                        static_cast<uint8_t>(std::clamp(cursor, 0, 255)), prompt,
                                        initial, exit_chars, exit_scans);
  setup.key_ch = vorda::line_key.ascii;
  setup.key_scan = vorda::line_key.scan;
  setup.key_extended = setup.key_ch == 0;
  setup.answer = text;
  return text;
}

void display(int x, int y, const std::string& text) { vorda::text_line(x, y, text); }

void LaesTast() {
  vorda::wait_key(setup.key_ch, setup.key_scan);
  setup.key_extended = setup.key_ch == 0;
}

std::string LoCaseToUpcase(const std::string& text) { return vorda::upcase_text(text); }

// Pair each call with TendMarkor: a second call in between would keep the hidden shape as the one
// to restore.
void SlukMarkor() {
  kept_cursor = pc::bios_cursor_shape();
  pc::bios_set_cursor_shape(kHiddenCursor);
}

void TendMarkor() { pc::bios_set_cursor_shape(kept_cursor); }

std::string hexstr(uint8_t value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

std::string bss(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '\b'); }

// Pads but never cuts: "12" at width 5 gets three spaces in front, "123456" comes back whole.
std::string right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string read_line() {
  std::string line;
  for (;;) {
    uint8_t ch = 0, scan = 0;
    vorda::wait_key(ch, scan);
    if (ch == kEnter) break;
    if (ch == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        // A backspace only moves the cursor, so the character is overwritten with a space and the
        // cursor moved back again.
        pc::text::write("\b \b");
      }
    } else if (ch >= 32 && line.size() < kLineLimit) {
      line.push_back(static_cast<char>(ch));
      pc::text::write_char(ch);
    }
  }
  // setup.answer keeps only the first 40 characters; the caller gets the whole line.
  setup.answer = line.substr(0, 40);
  return line;
}

// Does not read the key itself, so a read_line that follows can take it as its first character.
void wait_for_key() {
  while (!pc::key_waiting()) {
  }
}

namespace {
std::string trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}
}  // namespace

bool decimal_number(const std::string& text, int32_t& value, int32_t low, int32_t high) {
  value = 0;
  std::string t = trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
    // Testing after each digit keeps v from overflowing however long the text is.
    if (v > 0x7FFFFFFF) return false;
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The $ is required, so callers put it in front of bare digits: "$378" gives 0x378, a lone "$" is
// refused.
bool hex_number(const std::string& text, int32_t& value) {
  value = 0;
  std::string t = trimmed(text);
  if (t.size() < 2 || t[0] != '$') return false;
  int64_t v = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const int c = std::toupper(static_cast<unsigned char>(t[i]));
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + d;
    if (v > 0xFFFF) return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace vorset
