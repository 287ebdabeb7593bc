// GIF pictures (GIF87a and GIF89a, LZW-compressed), read only: the first
// image of a file drawn row by row onto the screen, its colours through the
// 6-bit palette table of the BMP reader.
//
// What is read: the logical screen descriptor and its global colour table;
// extension blocks before the image (the graphic control extension every
// GIF of today's tools carries, comments, application blocks) are passed
// over; the image descriptor with its local colour table, which takes the
// global one's place when present; interlaced images in the four standard
// passes. Transparency, further images and the logical screen's size are
// not interpreted. The file is streamed in chunks of 6400 bytes; only one
// picture row is held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr size_t kGifChunk = 6400;

struct GifState {
  // The screen under the last message, until dismiss_gif_message puts it back.
  std::vector<uint16_t> kept;  // image layout: width − 1, height − 1, pixels
  int x = 0, y = 0;
  bool shown = false;
  // The last drawing ended with Esc (the last key then says F1, which a
  // key read before the drawing could have said as well).
  bool cancelled = false;
  void reset() { *this = GifState{}; }
};
extern GifState gif_state;

// Draws the picture with its top-left corner at (x0, y0) (plus the image's
// own left and top offset), cut at the screen's right edge. Space pauses,
// Esc cancels: the screen is then cleared and the last key becomes F1.
// Returns false, the caller's error flag, when the file could not be drawn:
// a two-line message ("... NOT FOUND", "... NOT GIF FORMAT", "GIF resolution
// not found", "WRONG FILE FORMAT" for damaged picture data) is then on the
// text screen and, with graphics on, at the bottom right of the screen; the
// caller waits for the key with dismiss_gif_message. Rows decoded before a
// damage was found stay drawn.
bool show_gif(int16_t x0, int16_t y0, const std::string& name);

// Waits for a key (not recorded as the last key) and puts back the screen
// under the last message of show_gif.
void dismiss_gif_message();

}  // namespace vorda
