// The port base address: parsed from what the user gives, and checked
// against the machine before the program talks to it.
#pragma once
#include <cstdint>
#include <string>

namespace voradj {

enum class BaseCheck { ok, empty, not_hex, out_of_range };

// Where a printer port can sit: above the motherboard's own chips, with its
// three registers inside the I/O space.
inline constexpr uint16_t kLowestBase = 0x0100;
inline constexpr uint16_t kHighestBase = 0xFFFD;

// typed: what the user gave ("378", "$3BC", " 278 "). On ok, text is "$" +
// the digits as given and port their value. At most four hexadecimal digits.
BaseCheck parse_base(const std::string& typed, std::string& text, uint16_t& port);

// A printer port answers at base when its data register reads back what is
// written (the usual probe; the values leave the interfaces' transmit and
// receive-activity lines alone). The register's old value is put back.
bool printer_port_answers(uint16_t base);

// The plain-language reason for a refused address (capitals, one line).
std::string base_problem(BaseCheck check, const std::string& typed);
std::string no_port_problem(const std::string& text);
// A port that answers but whose interface lines all stay high.
std::string no_answer_problem(const std::string& text);

}  // namespace voradj
