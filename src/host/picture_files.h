// Station BMP files as pictures of today: the --export copies and the
// BMP-to-PNG tool.
//
// The station's own BMP layout stays as it is (its height field holds the
// number of rows minus one, and its size field is one row short), so that
// other stations' programs keep reading it; a standard reader drops the last
// row or refuses the file. Read here, a file gives every row it holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // red, green, blue per pixel, rows from the top
};

// A BMP of 8 bits (with its palette), 16 bits (5 bits each of red, green and
// blue) or 24 bits, uncompressed, as the station and its tools write them.
bool read_station_bmp(const std::string& path, RgbPicture& out, std::string& error);
// An 8-bit RGB PNG, written whole or not at all.
bool write_png(const std::string& path, const RgbPicture& picture, std::string& error);

// The file name a picture gets outside the station: its DOS name without a
// leading "-" (which most tools would take for an option) and with ".png"
// for its extension. "-SNAP-00.BMP" gives "SNAP-00.png".
std::string export_name(const std::string& dos_leaf);

}  // namespace host
