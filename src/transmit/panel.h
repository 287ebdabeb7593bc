// Drawing helpers of the transmit screens and their viewing aids: texts in
// the 8 × 8 font, every colour through the helpers that hand it to the
// driver.
#pragma once
#include <cstdint>
#include <string>

#include "core/screen.h"
#include "pc/graph.h"

namespace vorda::panel {

// Text in the default font at size `size`, top left at (x, y); the style
// goes back to size 1 afterwards, which every other text of the screens uses.
inline void text(int x, int y, uint16_t colour, const std::string& s, int size = 1) {
  pc::graph::set_text_justify(pc::graph::left_text, pc::graph::top_text);
  if (size != 1) pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, size);
  write_text_at(x, y, s, colour);
  if (size != 1) pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
}

// v right-aligned in `width` characters.
inline std::string right_aligned(int32_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace vorda::panel
