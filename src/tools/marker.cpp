/*
 * Draws temporary markers by inverting screen pixels and remembers what was under them. The point
 * functions build lists of coordinates, draw_marker inverts those on the screen, and take_away
 * restores them. The two must alternate for a given Marker, because draw_marker drops the
 * remembered pixels without putting them back.
 */
#include "tools/marker.h"

#include <algorithm>

#include "pc/graph.h"

namespace vorda {

namespace graph = pc::graph;

void draw_marker(Marker& m, const std::vector<MarkerPoint>& points, uint16_t mask) {
  m.at.clear();
  m.under.clear();
  const int max_x = graph::max_x(), max_y = graph::max_y();
  std::vector<MarkerPoint> sorted;
  sorted.reserve(points.size());
  for (const MarkerPoint& p : points)
    if (p.x >= 0 && p.y >= 0 && p.x <= max_x && p.y <= max_y) sorted.push_back(p);
  std::sort(sorted.begin(), sorted.end(),
            [](const MarkerPoint& a, const MarkerPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  // Frame corners and cross centres occur twice in the lists. A second inversion would cancel the
  // first, and the value remembered for it would be the inverted one. The sort is needed because
  // unique only joins neighbours.
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const MarkerPoint& a, const MarkerPoint& b) { return a.x == b.x && a.y == b.y; }),
               sorted.end());
  m.at = std::move(sorted);
  m.under.reserve(m.at.size());
  for (const MarkerPoint& p : m.at) {
    const uint16_t v = graph::get_pixel(p.x, p.y);
    m.under.push_back(v);
    graph::put_pixel(p.x, p.y, static_cast<uint16_t>(v ^ mask));
  }
}

void take_away(Marker& m) {
  // The remembered values overwrite whatever was painted there meanwhile; an emptied marker
  // restores nothing.
  for (size_t i = 0; i < m.at.size(); ++i) graph::put_pixel(m.at[i].x, m.at[i].y, m.under[i]);
  m.at.clear();
  m.under.clear();
}

namespace {

void add_row(std::vector<MarkerPoint>& out, int y, int x1, int x2) {
  if (x1 > x2) std::swap(x1, x2);
  for (int x = x1; x <= x2; ++x) out.push_back({x, y});
}
void add_column(std::vector<MarkerPoint>& out, int x, int y1, int y2) {
  if (y1 > y2) std::swap(y1, y2);
  for (int y = y1; y <= y2; ++y) out.push_back({x, y});
}

}  // namespace

std::vector<MarkerPoint> frame_points(int left, int top, int right, int bottom) {
  std::vector<MarkerPoint> out;
  add_row(out, top, left, right);
  add_row(out, bottom, left, right);
  add_column(out, left, top, bottom);
  add_column(out, right, top, bottom);
  return out;
}

std::vector<MarkerPoint> cross_points(int x, int y) {
  std::vector<MarkerPoint> out;
  add_row(out, y, x - 10, x + 89);
  add_column(out, x, y - 10, y + 89);
  return out;
}

std::vector<MarkerPoint> crosshair_points(int x, int y) {
  std::vector<MarkerPoint> out;
  add_row(out, y, 0, 400);
  add_column(out, x, 0, 400);
  return out;
}

}  // namespace vorda
