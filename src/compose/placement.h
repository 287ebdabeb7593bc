// Pictures of a transmit script drawn smaller, in 3D (red and green shifted
// apart for anaglyph glasses), turned, or the two halves of the screen
// mixed into one 3D picture. Plain placement is show_bmp's.
//
// Placement method P: 0 put copy, 1 exclusive or, 2 or, 3 and, 4 not;
// 5 plot without the black pixels; 6 black pixels painted as 1057; 0xA
// inverted grey and 0xB grey (scaled: plotted without black; 3D: as 5).
//
// The pictures are BMP files of 8 and 24 bits through the conversion of the
// placements, and the station's own 16-bit pictures (the last received
// pictures that "*" and the collage effects name) with their pixels taken
// as the screen colours they already are, as show_bmp takes them. A file
// that does not exist is replaced by a random received picture; when there
// is none either, nothing is drawn.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

inline constexpr uint16_t kPlacePlotNoBlack = 5, kPlaceKeepBlack = 6, kPlaceInvertedGrey = 0xA,
                          kPlaceGrey = 0xB;

// The file a placement draws: the name's file when it exists, else a
// random received picture, else "".
std::string placement_file(const std::string& name);

// The size ("%") of name, from its top-left corner (x, y). special 0 clears
// the screen after Esc, 254 and 255 do not. A size of 0 draws nothing.
void place_scaled(int16_t x, int16_t y, uint16_t method, const std::string& name, uint8_t special);
// The depth ("(d)") of name, at its size.
void place_3d(int16_t x, int16_t y, uint16_t method, const std::string& name);
// Depth and size: the picture is scaled into the work area (0, 240), shifted
// there and then drawn at (x, y); the shifted picture stays in the work area.
void place_3d_scaled(int16_t x, int16_t y, uint16_t method, const std::string& name);
// Turned by the angle ("~a") at the size ("%", 100 without), centred on (x, y).
void place_rotated(int16_t x, int16_t y, uint16_t method, const std::string& name,
                   uint8_t special = 255);

// "####": the transmit window as a random-dot 3D picture.
void mix_random_dot();
// "###": grey red/cyan mix of the window (green, blue) and the work area (red).
void mix_bw_3d();
// "##": the same in colour.
void mix_colour_3d();

}  // namespace vorda
