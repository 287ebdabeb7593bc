// Drawing helpers of the transmit screens and their viewing aids: filled
// bars and texts in the 8 × 8 font, every colour through the helpers that
// hand it to the driver.
#pragma once
#include <cstdint>
#include <string>

#include "core/screen.h"
#include "pc/graph.h"

namespace vorda::panel {

inline void fill(int x1, int y1, int x2, int y2, uint16_t colour) {
  set_fill_colour(colour);
  pc::graph::bar(x1, y1, x2, y2);
}

// Text in the default font at size `size`, top left at (x, y); the style
// goes back to size 1 afterwards, which every other text of the screens uses.
inline void text(int x, int y, uint16_t colour, const std::string& s, int size = 1) {
  pc::graph::set_text_justify(pc::graph::left_text, pc::graph::top_text);
  if (size != 1) pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, size);
  set_draw_colour(colour);
  pc::graph::out_text_xy(x, y, s);
  if (size != 1) pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
}

// v right-aligned in `width` characters.
inline std::string right_aligned(int32_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace vorda::panel
