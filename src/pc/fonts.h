// The fonts of the virtual PC: the code page 865 console fonts (8 × 8 for
// graphics text, 8 × 16 for the text mode) and the three stroked families,
// all read from Debian's font packages when the machine starts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::fonts {

// A 256-glyph bitmap font, one byte per glyph row, bit 7 the leftmost pixel.
struct BitmapFont {
  int height = 0;
  std::vector<uint8_t> rows;  // 256 × height
  const uint8_t* glyph(uint8_t code) const { return rows.data() + code * height; }
};

// A stroked glyph: its left and right bearing and polylines of points,
// in the font's own units (y downwards, baseline at y = 9).
struct StrokePoint {
  int8_t x, y;
};
struct StrokeGlyph {
  int left = 0, right = 0;
  std::vector<std::vector<StrokePoint>> strokes;
  int advance() const { return right - left; }
};
// Glyphs for code page 865 bytes: ASCII 32..126 from the data, the Danish,
// German and accented letters composed from a base letter and a mark.
struct StrokeFont {
  std::array<StrokeGlyph, 256> glyphs;
  bool present[256] = {};
};

enum class Family : uint8_t { triplex, script, bold };

// Loads every font (idempotent). On a missing or broken file returns false
// and says which file and which Debian package provides it.
bool load_all(std::string& error);
// As load_all, but a failure ends the process with the message (exit code 1):
// nothing can be drawn without the fonts.
void require();

const BitmapFont& font8x8();
const BitmapFont& font8x16();
const StrokeFont& stroke_font(Family family);

// Where the fonts are looked for; STATION_FONT_DIR (one folder holding all
// of them) overrides the package folders, for tests and unusual installs.
std::string console_font_dir();
std::string hershey_font_dir();

// The file formats, exposed for tests.
bool gunzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error);
bool parse_psf1(const std::vector<uint8_t>& data, BitmapFont& font, std::string& error);
// `advance_fix` supplies bearings for glyphs whose own bearings give no
// advance (a fault of the data); may be null.
bool parse_jhf(const std::string& text, const StrokeFont* advance_fix, StrokeFont& font,
               std::string& error);
void add_composed_glyphs(StrokeFont& font);

}  // namespace pc::fonts
