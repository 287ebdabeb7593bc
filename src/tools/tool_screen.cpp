/*
 * Text, pixel-row, key and number helpers for the picture tools, plus a save that changes the
 * shared display direction for the length of one call.
 */
#include "tools/tool_screen.h"

#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "pc/graph.h"

namespace vorda::tools_screen {

namespace graph = pc::graph;

void write_at(int x, int y, const std::string& text, uint16_t colour) {
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  graph::set_text_justify(graph::left_text, graph::top_text);
  write_text_at(x, y, text, colour);
}

void write_centred(int cx, int y, const std::string& text, uint16_t colour) {
  // Set before measuring, since the width depends on the current font: ten 8-pixel characters
  // around 320 start at 280.
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  write_at(cx - graph::text_width(text) / 2, y, text, colour);
}

std::vector<uint16_t> read_row(int x, int y, int n) {
  // A zero or negative n gives an empty row, for which put_row draws nothing.
  std::vector<uint16_t> px(static_cast<size_t>(n > 0 ? n : 0));
  for (int j = 0; j < n; ++j) px[static_cast<size_t>(j)] = graph::get_pixel(x + j, y);
  return px;
}

void put_row(int x, int y, const std::vector<uint16_t>& px) {
  for (size_t j = 0; j < px.size(); ++j) graph::put_pixel(x + static_cast<int>(j), y, px[j]);
}

void save_shown(int x1, int y1, int x2, int y2) {
  const uint8_t direction = core.display_direction;
  core.display_direction = 1;
  save_picture(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
               static_cast<int16_t>(y2));
  core.display_direction = direction;
}

bool ends_marker_tool(uint8_t ch, uint8_t scan_code) {
  constexpr uint8_t kEnter = 13, kEsc = 27;
  // The scan code counts only when ch is 0, the mark of a key without a character.
  return ch == kEnter || ch == kEsc || (ch == 0 && scan_code == scan::F1);
}

std::string field(int v, int width) {
  std::string s = std::to_string(v);
  // Numbers too wide stay whole, and the subtraction cannot wrap: 7 in width 3 gets two spaces,
  // 1234 none.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace vorda::tools_screen
