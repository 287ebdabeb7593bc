/*
 * Reads a station BMP into plain RGB and writes such a picture as a PNG. read_station_bmp turns
 * each accepted depth into three bytes per pixel, rows from the top without padding, which is the
 * layout write_png hands to libpng unchanged. Both report failure by returning false with the
 * reason in error.
 */
#include "host/picture_files.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "pc/safe_file.h"

namespace host {

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before the shift: as an int, 128 or more shifted by 24 would not fit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The exact widening of a 5-bit level: 0 stays 0 and 31 becomes 255.
uint8_t widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

constexpr int64_t kMaxSide = 32768;  // no station picture comes near it

}  // namespace

bool read_station_bmp(const std::string& path, RgbPicture& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t h[54] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  if (f.gcount() != sizeof h || h[0] != 'B' || h[1] != 'M') {
    error = path + " is not a BMP file";
    return false;
  }
  const uint32_t offset = le32(h + 10);
  const int32_t width = static_cast<int32_t>(le32(h + 18));
  const int32_t height_field = static_cast<int32_t>(le32(h + 22));
  const uint32_t bits = le16(h + 28);
  const uint32_t compression = le32(h + 30);
  // 54 is the 14-byte file header plus the 40-byte information header, so pixels cannot start
  // earlier.
  if (width <= 0 || width > kMaxSide || (bits != 8 && bits != 16 && bits != 24) ||
      compression != 0 || offset < 54) {
    error = path + ": a BMP of this kind (" + std::to_string(bits) + " bits, compression " +
            std::to_string(compression) + ", width " + std::to_string(width) +
            ") is not a station picture";
    return false;
  }
  uint8_t palette[1024] = {};
  if (bits == 8) {
    // The palette follows the 40-byte information header.
    f.seekg(14 + le32(h + 14));
    // A file that ends inside these 1024 bytes leaves the stream failed; tellg then gives -1 and
    // rows becomes 0.
    f.read(reinterpret_cast<char*>(palette), sizeof palette);
  }
  f.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(f.tellg());
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
  // bytes.
  const int64_t row_bytes = (int64_t(bits) * width + 31) / 32 * 4;
  // The rows the file holds, whatever its height field says.
  const int64_t rows = size > offset ? (size - offset) / row_bytes : 0;
  if (rows <= 0 || rows > kMaxSide) {
    error = path + " holds no whole row of pixels";
    return false;
  }
  // Only the sign of the height counts: negative means the first row stored is the top one.
  const bool top_down = height_field < 0;
  out.width = width;
  out.height = static_cast<int>(rows);
  // The product is made in size_t because 32768 * 32768 * 3 does not fit in a 32-bit int.
  out.rgb.assign(size_t(width) * size_t(rows) * 3, 0);
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  f.seekg(offset);
  for (int64_t r = 0; r < rows; ++r) {
    f.read(reinterpret_cast<char*>(row.data()), row_bytes);
    if (f.gcount() != row_bytes) {
      error = "cannot read " + path;
      return false;
    }
    const int64_t y = top_down ? r : rows - 1 - r;
    uint8_t* o = &out.rgb[size_t(y) * size_t(width) * 3];
    for (int32_t x = 0; x < width; ++x, o += 3) {
      if (bits == 16) {
        // Red is highest and the top bit is unused: 0x7C00 gives red 31, widened to 255, and no
        // green or blue.
        const uint32_t v = le16(&row[size_t(2 * x)]);
        o[0] = widen5((v >> 10) & 31);
        o[1] = widen5((v >> 5) & 31);
        o[2] = widen5(v & 31);
      } else if (bits == 24) {
        const uint8_t* p = &row[size_t(3 * x)];
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      } else {
        const uint8_t* p = &palette[4 * row[size_t(x)]];  // blue, green, red, 0
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      }
    }
  }
  return true;
}

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(picture.width);
  img.height = static_cast<png_uint_32>(picture.height);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size; the second one fills the buffer. A row
  // stride of 0 means rows without gaps.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
    error = "cannot make " + path + ": " + img.message;
    return false;
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr)) {
    error = "cannot make " + path + ": " + img.message;
    return false;
  }
  bytes.resize(size);
  if (!pc::write_file_safely(path, bytes, error)) {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  return true;
}

std::string export_name(const std::string& dos_leaf) {
  std::string name = dos_leaf;
  while (!name.empty() && name[0] == '-') name.erase(0, 1);
  const size_t dot = name.rfind('.');
  // Only the last dot counts: "A.B.BMP" gives "A.B.png".
  if (dot != std::string::npos) name.erase(dot);
  // A name such as "-.BMP" has nothing left by now.
  if (name.empty()) name = "picture";
  return name + ".png";
}

}  // namespace host
