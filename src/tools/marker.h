// Markers drawn over a picture by inverting the pixels they cross: the
// window frame, the three crosses and the crosshair of the picture tools.
// The pixels under a marker are kept, so taking it away puts the picture
// back exactly as it was, whatever it showed.
#pragma once
#include <cstdint>
#include <vector>

namespace vorda {

struct MarkerPoint {
  int x = 0, y = 0;
};

struct Marker {
  std::vector<MarkerPoint> at;   // the pixels inverted, each once
  std::vector<uint16_t> under;   // what they held before
};

// Inverts every on-screen pixel of `points` by exclusive-or with `mask`
// (0xFFFF for all 16 bits, 0x7FFF for the colour bits). A pixel named twice
// (the corner of a frame, the middle of a cross) is inverted once only, or
// it would come out unchanged. Draws over a marker still shown are not
// meant to happen: take the old one away first.
void draw_marker(Marker& m, const std::vector<MarkerPoint>& points, uint16_t mask);
// Puts the kept pixels back; nothing when no marker is shown.
void take_away(Marker& m);

// The shapes.
// The four one-pixel sides of the window (left, top)–(right, bottom),
// corners included, also for a window dragged past its opposite corner.
std::vector<MarkerPoint> frame_points(int left, int top, int right, int bottom);
// A horizontal and a vertical line of 100 pixels through (x, y), each
// starting 10 pixels before the point.
std::vector<MarkerPoint> cross_points(int x, int y);
// Row y from x = 0 to 400 and column x from y = 0 to 400.
std::vector<MarkerPoint> crosshair_points(int x, int y);

}  // namespace vorda
