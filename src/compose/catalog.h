// The transmit catalog browser: the SSTV transmit scripts of the file list
// shown as their view files in a grid of 12 columns (cells of W/12 × H/12),
// 72 thumbnails a page when the configuration keeps the lower half for the
// last received picture (RX_pic_move), else 144. A white frame marks the
// chosen cell; the keys choose the script for transmission (Enter) or for
// the editor (F10), erase it with its view file and pictures (Alt+D), turn
// the page, or save the whole screen as a picture (Alt+P).
//
// The names are the file list's (name_list 1 .. count, in name order); a
// script without a view file gets no cell.
#pragma once
#include <array>
#include <cstdint>

#include "files/saving.h"

namespace vorda {

inline constexpr int kCatalogColumns = 12;

struct CatalogState {
  // Kept between calls within a run; the start argument sets the page
  // start anew at each call.
  uint16_t page_start = 0;
  int column = 0, row = 0;                // the chosen cell
  int framed_column = 0, framed_row = 0;  // the cell framed last
  // For each cell of the page the name_list index shown there (0: none).
  std::array<uint16_t, kNameListSize> position{};
  void reset() { *this = CatalogState{}; }
};
extern CatalogState catalog;

// start: the name_list index under the file list's cursor. Returns with the
// selection in file_list_state and the last key: ASCII 0 with scan 67
// (Enter), 68 (F10, the script text table holds the script) or 59 (F1:
// left with Esc or Q, nothing chosen, abort flag set).
void catalog_browser(uint16_t start);

}  // namespace vorda
