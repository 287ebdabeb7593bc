// The adjustments of a weather-fax picture shown by the picture tools: the
// false-colour map, the gray-range stretch, a text line written into the
// picture and, for geostationary pictures, a stored map laid over it at a
// position chosen with a crosshair. They work on the screen itself, reading
// the pixels back; the tools' save keys store the result.
//
// The level of a pixel, as these read it, is its blue component (bits
// 0..4): on the gray pictures of the fax screens the gray level 0..31.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vorda {

// Alt+F in modes 1..6: blue up to the first chosen level, a green ramp up
// to the second, a gray ramp above it. A key stops it after the current row.
void map_colours();
// Alt+F in mode 7: the crosshair, then a map picture chosen by name laid
// over the screen from the crosshair's position.
void map_overlay();
// Alt+E and Alt+A: levels min..max stretched to 0..31, below min black,
// above max white, column by column over (x1, y1)–(x2, y2).
void gray_range(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Alt+T: a typed text written at the top or the bottom of the picture.
void insert_text();

// The level marker under the gray scale: Left and Right move it between
// start and 30; Enter, Esc or F1 take it. Variant 0 shows blue below and
// green above the marker, variant 1 green below and white above.
uint8_t choose_level(uint8_t start, uint8_t initial, uint8_t variant);
// The crosshair moved with the arrow keys until Enter, Esc or F1.
void position_cursor();
// The map picture's rows combined with the screen from (x, y) on: every
// channel |map − screen| OR screen, so black map pixels leave the picture
// and white ones show. A missing file draws nothing.
void overlay_bmp(int16_t x, int16_t y, const std::string& name);

// The rules, for the operations and their tests.
// trunc(d × 31 / (hi − lo)) + 8, at most 31.
int colour_ramp(int lo, int hi, int d);
// The colour map of a level for the chosen levels a and b.
uint16_t map_colour(int level, int a, int b);
// The stretched gray of a level for min < max.
int stretched_gray(int level, int min, int max);
uint16_t overlay_pixel(uint16_t map, uint16_t screen);
// A typed gray tone: the empty text gives empty_value; otherwise decimal
// digits (blanks around them allowed), or nothing for any other text.
std::optional<int> gray_tone_entry(const std::string& text, int empty_value);
// The map file a typed name opens: upper case, the map directory in front
// unless the name holds it, ".BMP" after a name without a ".".
std::string map_file_name(const std::string& typed, const std::string& directory);
// The drawn width of a picture of `width` pixels at x: cut at the right
// edge in steps of 4 pixels, as show_bmp cuts it.
int drawn_width(int x, int64_t width);

}  // namespace vorda
