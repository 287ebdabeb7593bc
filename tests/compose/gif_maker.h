// Small GIF files made code by code for the tests: literal codes only (a
// clear code before the table would grow), so that a test knows every code
// of the data and can cut or damage any of them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/screen.h"

namespace vorda::test {

struct GifSpec {
  int width = 8, height = 8;
  std::vector<uint8_t> indices;  // in the order the file stores the rows
  int table_bits = 3;            // global table of 2^bits entries
  int min_code_size = 3;
  bool interlaced = false;
  bool gce = false, comment = false, application = false;
  const char* version = "89a";
  int codes_kept = -1;              // cut the data after this many pixel codes (no end, no terminator)
  std::vector<int> codes_after;     // codes written after the pixels instead of the end code
  bool no_image = false;
};

inline std::vector<uint8_t> make_gif(const GifSpec& s) {
  std::vector<uint8_t> out = {'G', 'I', 'F'};
  for (const char* v = s.version; *v; ++v) out.push_back(static_cast<uint8_t>(*v));
  auto le16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  le16(s.width);
  le16(s.height);
  out.push_back(static_cast<uint8_t>(0x80 | (s.table_bits - 1)));
  out.push_back(0);
  out.push_back(0);
  for (int k = 0; k < (1 << s.table_bits); ++k) {
    out.push_back(static_cast<uint8_t>(k * 37));
    out.push_back(static_cast<uint8_t>(255 - k * 11));
    out.push_back(static_cast<uint8_t>(k * 97));
  }
  if (s.gce) out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0});
  if (s.comment) out.insert(out.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 3, 'a', 'b', 'c', 0});
  if (s.application) {
    out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
    out.insert(out.end(), {3, 1, 0, 0, 0});
  }
  if (s.no_image) {
    out.push_back(0x3B);
    return out;
  }
  out.push_back(0x2C);
  le16(0);
  le16(0);
  le16(s.width);
  le16(s.height);
  out.push_back(s.interlaced ? 0x40 : 0);
  out.push_back(static_cast<uint8_t>(s.min_code_size));

  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  auto emit = [&](int code, int length) {
    bits |= static_cast<uint32_t>(code) << count;
    count += length;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  const int m = std::clamp(s.min_code_size, 1, 11), clear = 1 << m, length = m + 1;
  const int run = std::max(1, clear - 2);
  int kept = 0;
  for (size_t k = 0; k < s.indices.size(); ++k) {
    if (s.codes_kept >= 0 && kept == s.codes_kept) break;
    if (k % static_cast<size_t>(run) == 0) emit(clear, length);
    emit(s.indices[k], length);
    ++kept;
  }
  const bool cut = s.codes_kept >= 0 && kept == s.codes_kept;
  for (int c : s.codes_after) emit(c, length);
  if (!cut && s.codes_after.empty()) emit(clear + 1, length);
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  if (!cut) {
    out.push_back(0);
    out.push_back(0x3B);
  }
  return out;
}

// The screen colour of table entry k of make_gif.
inline uint16_t entry_colour(int k) {
  return rgb15(static_cast<uint16_t>((k * 37 & 255) >> 3), static_cast<uint16_t>(((255 - k * 11) & 255) >> 3),
               static_cast<uint16_t>((k * 97 & 255) >> 3));
}

}  // namespace vorda::test
