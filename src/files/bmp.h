// BMP picture files: the layout the station writes, the reader that draws a
// file onto the screen, and the 8-bit, 24-bit and half-size conversions of
// the file list.
//
// The station writes the 40-byte information header with these quirks that
// stored pictures and other tools rely on: rows carry no padding of their
// own because the savers only make widths that are multiples of 4, and the
// height field holds the number of rows minus one (a 480-row picture says
// 479). Every reader here therefore goes by the length of the file and reads
// rows until it ends, so the extra row is always shown and converted.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr uint32_t kBmpHeaderSize = 54;
inline constexpr uint32_t kBmpPaletteSize = 1024;
inline constexpr uint32_t kBmp8DataOffset = kBmpHeaderSize + kBmpPaletteSize;  // 1078

struct BmpHeader {
  uint8_t signature[2] = {'B', 'M'};
  uint32_t file_size = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t data_offset = kBmpHeaderSize;
  uint32_t info_size = 40;
  int32_t width = 0;
  int32_t height_field = 0;  // rows − 1 in the station's own files
  uint16_t planes = 1;
  uint16_t bits = 16;
  uint32_t compression = 0;  // 0 none, 1 run-length 8 bits, 2 run-length 4 bits, 3 masks
  uint32_t image_size = 0;
  int32_t x_resolution = 0;
  int32_t y_resolution = 0;
  uint32_t colours_used = 0;
  uint32_t important_colours = 0;
};

void encode_bmp_header(const BmpHeader& header, uint8_t out[kBmpHeaderSize]);
// Missing bytes (a file shorter than the header) read as zero.
BmpHeader decode_bmp_header(const uint8_t* bytes, size_t size);

// Where the palette of a file of 8 bits or less begins: right after its
// information header, whatever that header's size (other programs write
// larger ones than the station's 40 bytes), and how many 4-byte entries lie
// between it and the pixel data (at most 256).
uint32_t bmp_palette_offset(const BmpHeader& h);
uint32_t bmp_palette_entries(const BmpHeader& h);

// Bytes of one stored row: bits × width rounded up to whole 32-bit words.
// For the widths the station writes (multiples of 4) that is the plain
// bits / 8 × width; 0 for a width of 0 or less.
int64_t bmp_row_bytes(uint16_t bits, int64_t width);

// The header as the station writes it: data offset 54 (1078 for 8 bits),
// image size = row bytes × height field, file size = data offset + image
// size, computed in 32 bits.
BmpHeader make_bmp_header(uint16_t bits, int32_t width, int32_t height_field);

// Palettes as stored in the file: 256 entries of blue, green, red, 0.
std::array<uint8_t, kBmpPaletteSize> gray_autosave_palette();
std::array<uint8_t, kBmpPaletteSize> colour_cube_palette();

// Pixel conversions of the 16-bit screen colour (red 10..14, green 5..9,
// blue 0..4).
uint8_t cube_index(uint16_t v);                    // 8-bit conversion
void to_bgr24(uint16_t v, uint8_t out[3]);         // 24-bit conversion
uint16_t from_bgr24(const uint8_t bgr[3]);         // reader
uint16_t gray_of(uint16_t v);                      // draw operations 10 and 11

// Draw operations of show_bmp (0..4 are the graphics library's put operations).
enum BmpDrawOp : int16_t {
  bmp_copy = 0, bmp_xor = 1, bmp_or = 2, bmp_and = 3, bmp_not = 4, bmp_transparent = 5,
  bmp_inverted_gray = 10, bmp_gray = 11,
};
inline constexpr uint8_t kBmpTurned = 254;     // special: 180 degrees from the screen's corner
inline constexpr uint8_t kBmpKeepScreen = 255; // special: no clearing after Esc

struct BmpState {
  // The palette table: 256 entries of 6-bit red, green, blue.
  uint8_t palette[256][3] = {};
  void reset() { *this = BmpState{}; }
};
extern BmpState bmp;

// Fills the palette table with the colour cube (6-bit values).
void fill_cube_palette();
// All 256 entries of the palette table into the display's colour registers.
void load_display_palette();

// Draws the file with its top-left corner at (x, y). Esc stops after the
// current row (and clears the screen unless special is 254 or 255); Space
// pauses. A missing file, a header it cannot use or a damaged file draws
// nothing or as much as there is, never more.
void show_bmp(int16_t x, int16_t y, int16_t operation, const std::string& name, uint8_t special);

// The colour fields of 16- and 32-bit pixels: red, green and blue masks and
// where each field lies, found once so that pixels convert quickly.
struct BmpMasks {
  uint32_t mask[3] = {};
  uint8_t low[3] = {};
  uint8_t width[3] = {};  // 0: no field
  void set(const uint32_t red_green_blue[3]);
  uint16_t colour(uint32_t pixel) const;  // the screen colour
};

// A BMP file read row by row as screen colours, bottom row first: the one
// reader behind show_bmp, the composer's placements, the map overlay and the
// viewers. Palette pictures fill the palette table and load it into the
// display when opened. Rows are read until the file ends, at the stored row
// length. Besides the station's own files it reads what other programs
// commonly write: 1-, 4-, 8-, 16-, 24- and 32-bit rows, 8- and 4-bit
// run-length rows, and 16- and 32-bit pixels laid out by colour masks.
struct BmpRows {
  BmpHeader header;
  int handle = -1;
  uint32_t size = 0;
  uint32_t pos = 0;  // the next byte of the file to decode
  // Masked pixels: red, green, blue masks; plain 16-bit rows (no masks)
  // are the screen colour as it is.
  bool masked = false;
  BmpMasks masks;
  // Run-length position: rows handed out, the row and column a jump goes
  // to (row −1: no jump pending), and whether the picture has ended.
  int64_t row = 0;
  int64_t jump_row = -1;
  int64_t jump_col = 0;
  bool ended = false;
  // Bytes read ahead, from file offset window_at on.
  std::vector<uint8_t> window;
  uint32_t window_at = 0;
};
// False (nothing left open) when the file is missing or holds no rows this
// reader can convert (an unknown depth or compression, no width).
bool open_bmp_rows(const std::string& name, BmpRows& rows);
// The next row's first `count` pixels into px (sized to count). Returns the
// number of them the file really held (the rest are 0; run-length rows hold
// all of them, unpainted pixels in the row's fill), or −1 when no row is left.
int next_bmp_row(BmpRows& rows, int count, std::vector<uint16_t>& px);
// As next_bmp_row; false when no row is left.
bool read_bmp_row(BmpRows& rows, int count, std::vector<uint16_t>& px);
// Passes over the next `count` rows (fewer when the picture ends first).
void skip_bmp_rows(BmpRows& rows, int64_t count);
void close_bmp_rows(BmpRows& rows);

// The 5-bit screen component of a masked pixel: the masked field's top five
// bits, a narrower field widened by repeating its bits (all ones stays 31).
// A zero mask gives 0.
uint16_t masked_component(uint32_t pixel, uint32_t mask);

// A key waiting during a drawing is read (not recorded as the last key);
// Space holds the drawing until Space, q, Q, Esc or Enter. Returns true when
// that key, or the one ending the pause, was Esc.
bool drawing_key_esc();

// The file list's conversions (name relative to the mode directory) and
// their dialogs, all on the text screen.
void convert_to_8bit(const std::string& name);
void convert_to_24bit(const std::string& name);
void convert_to_half_size(const std::string& name);
void convert_menu(const std::string& name);
void half_size_menu(const std::string& name);

// The shared new-name dialog of the conversions. Returns false when the
// user chose abort; target then holds the name typed last.
bool new_name_dialog(const std::string& prompt, const std::string& source, std::string& target);

}  // namespace vorda
