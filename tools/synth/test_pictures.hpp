// The project's own test pictures, drawn procedurally.
#pragma once

#include <string>
#include <vector>

#include "synth/picture.hpp"

namespace synth {

Picture colour_bars(int w, int h);
Picture gray_ramp(int w, int h);
Picture resolution_chart(int w, int h);
Picture photo_like(int w, int h);

// Draws text in a 5 x 7 block font, each font dot `scale` pixels square.
// Upper-case letters, digits, space and - . : / x are drawn; others are blanks.
void draw_text(Picture& p, int x, int y, const std::string& text, int scale, std::uint8_t r, std::uint8_t g,
               std::uint8_t b);
int text_width(const std::string& text, int scale);

struct NamedPicture {
    std::string name;  // file stem, e.g. "colour_bars_320x256"
    Picture picture;
};
// The standard set: every picture at 320 x 256 and at the fax size 1810 x 905.
std::vector<NamedPicture> standard_test_pictures();

}  // namespace synth
