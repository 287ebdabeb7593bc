/*
 * Turns a typed address into a port number and its display text, tests whether the register at an
 * address holds what is written to it, and words the refusals. Parsing touches no hardware, so
 * callers parse first and probe the resulting port afterwards. The messages are built apart from
 * both checks, which leaves the caller to choose where they appear.
 */
#include "adjust/base.h"

#include <cctype>

#include "pc/ports.h"

namespace voradj {

namespace {
std::string blanks_trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}
}  // namespace

BaseCheck parse_base(const std::string& typed, std::string& text, uint16_t& port) {
  std::string digits = blanks_trimmed(typed);
  if (digits.empty()) return BaseCheck::empty;
  if (digits[0] == '$') digits.erase(0, 1);
  if (digits.empty()) return BaseCheck::not_hex;
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return BaseCheck::not_hex;
  // The length is tested before the conversion, so std::stoul gets one to four hex digits and
  // cannot throw. "00378" is refused here although its value would fit.
  if (digits.size() > 4) return BaseCheck::out_of_range;
  const unsigned long value = std::stoul(digits, nullptr, 16);
  if (value < kLowestBase || value > kHighestBase) return BaseCheck::out_of_range;
  text = "$" + digits;
  port = static_cast<uint16_t>(value);
  return BaseCheck::ok;
}

bool printer_port_answers(uint16_t base) {
  const uint8_t old = pc::inb(base);
  bool answers = true;
  // The probes are opposites in the low six bits (010101 and 101010), so one of those lines stuck
  // at either level fails one probe.
  for (const uint8_t probe : {uint8_t{0x15}, uint8_t{0x2A}}) {
    pc::outb(base, probe);
    if (pc::inb(base) != probe) answers = false;
  }
  pc::outb(base, old);
  return answers;
}

std::string base_problem(BaseCheck check, const std::string& typed) {
  const std::string shown = blanks_trimmed(typed);
  switch (check) {
    case BaseCheck::not_hex:
      return "\"" + shown + "\" IS NOT A HEXADECIMAL ADDRESS (FOR EXAMPLE 378)";
    case BaseCheck::out_of_range:
      return "\"" + shown + "\" IS OUT OF RANGE: A PRINTER PORT LIES AT $0100..$FFFD";
    default:
      return "";
  }
}

std::string no_port_problem(const std::string& text) {
  return "NO PRINTER PORT ANSWERS AT " + text;
}

std::string no_answer_problem(const std::string& text) {
  return "NO ANSWER FROM THE INTERFACE AT " + text + ": ALL ITS LINES STAY HIGH";
}

}  // namespace voradj
