// Drawing stored pictures for the picture show and the weather movie:
// unscaled, at half size, at a third, and doubled with interpolation.
//
// Each reads a BMP file row by row with the files' row reader (the palette
// of a palette picture goes to the display first) and puts every row as one
// image block. Rows are read until the file ends, whatever the height field
// says, so the station's own files (height field = rows − 1) show every row.
// A missing file draws nothing; a file the reader cannot convert or whose
// header makes no sense draws nothing, and a cut file draws the rows it has.
// Only the pixels a row really holds are ever used.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// (x, y) is the top-left corner of the picture. mode 7 and the movie leave
// the screen below a short picture alone; otherwise the rest of the cell
// (grid layouts) or of the picture area (one picture) is blanked first.
void draw_unscaled(int16_t x, int16_t y, uint8_t mode, const std::string& name);
// Every second row and pixel. Stops early when a key is pressed (the key
// stays waiting).
void draw_half(int16_t x, int16_t y, int16_t put_op, const std::string& name);
// Every third row and pixel of the top 241 rows. Stops early on a key.
void draw_third(int16_t x, int16_t y, int16_t put_op, const std::string& name);
// Twice the size in both directions: the pixels between two source pixels
// and the lines between two source rows are their averages. Stops early on a key.
void draw_double(int16_t x, int16_t y, const std::string& name);

// The row doubling of draw_double: out[2j] = in[j], out[2j + 1] the
// component average of in[j] and in[j + 1] (the last pixel pairs with
// itself). out gets 2 × n pixels.
void double_row(const uint16_t* in, int n, uint16_t* out);
// Component-wise average of two colour values, each 5-bit part rounded down.
uint16_t average_colour(uint16_t a, uint16_t b);

}  // namespace vorda
