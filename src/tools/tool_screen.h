// Drawing helpers the picture tools share: texts in the 8 × 8 font, whole
// screen rows read and put back, the saves as shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorda::tools_screen {

// The default font, size 1, top-left at (x, y).
void write_at(int x, int y, const std::string& text, uint16_t colour);
// Centred on column cx.
void write_centred(int cx, int y, const std::string& text, uint16_t colour);

// n pixels of screen row y from x on (off the screen: 0).
std::vector<uint16_t> read_row(int x, int y, int n);
// The pixels as row y from x on (what falls off the screen is dropped).
void put_row(int x, int y, const std::vector<uint16_t>& px);

// save_picture of a rectangle as the screen shows it: the tools draw every
// picture top-down, whatever layout the receive screen left behind.
void save_shown(int x1, int y1, int x2, int y2);

// Enter, Esc or F1: the keys that end a marker tool (the window, the
// crosses, the crosshair, the level marker).
bool ends_marker_tool(uint8_t ch, uint8_t scan_code);

// A number right-aligned in a field of `width` characters, as Pascal's
// Str(v:width) writes it.
std::string field(int v, int width);

}  // namespace vorda::tools_screen
