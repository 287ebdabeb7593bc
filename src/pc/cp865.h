// Code page 865, the character set of the virtual PC's text, names and fonts.
#pragma once
#include <cstdint>
#include <string>

namespace pc::cp865 {

// The Unicode character a code page 865 byte shows (control codes as the
// console font draws their symbols, NUL as a blank).
char32_t to_unicode(uint8_t c);
void append_utf8(std::string& out, char32_t cp);

}  // namespace pc::cp865
