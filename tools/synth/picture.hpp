// Pictures for the test tools: 8-bit RGB in memory, read from BMP, PPM/PGM
// or PNG files, written as 24-bit BMP, PPM or PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row-major, top row first, 3 bytes per pixel

    Picture() = default;
    Picture(int w, int h, std::uint8_t fill = 0);

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // ITU-R BT.601 luma, 0..255.
    double gray(int x, int y) const;
};

// Reads a picture, choosing the decoder by the file's first bytes.
// BMP: 1, 4, 8 bits with palette, 16 bits (5/5/5 or bit fields), 24 and
// 32 bits, bottom-up or top-down, uncompressed or bit fields.
// Throws std::runtime_error with the reason on failure.
Picture load_picture(const std::string& path);
Picture decode_bmp(const std::vector<std::uint8_t>& bytes);
Picture decode_pnm(const std::vector<std::uint8_t>& bytes);

// Writes by the file name's extension: .bmp (24-bit), .ppm, .png.
void save_picture(const Picture& pic, const std::string& path);
std::vector<std::uint8_t> encode_bmp24(const Picture& pic);
// 16-bit 5/5/5 BMP, the form the station itself saves received pictures in.
std::vector<std::uint8_t> encode_bmp16(const Picture& pic);
std::vector<std::uint8_t> encode_ppm(const Picture& pic);

bool png_supported();

// Resamples to w x h by averaging the source area each target pixel covers
// (box filter); enlarging falls back to nearest-neighbour of that area.
Picture resize(const Picture& src, int w, int h);

std::vector<std::uint8_t> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace synth
