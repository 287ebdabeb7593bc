// The viewing aids of the transmit screens: the enlargement of the
// transmit window to the whole screen (also the receive screens' zoom),
// the XY net, the colour scale of the script palette and the font help.
#pragma once
#include <cstdint>

namespace vorda {

// The transmit window a zoom enlarges: rows up to 239 and 320 columns. A
// range that begins below the window (the receive screens zoom their lower
// picture, rows 240..479) keeps 240 rows from its first.
inline constexpr int kZoomColumns = 320;
inline constexpr int kZoomRows = 240;

// Enlarges the rectangle (x1, y1)–(x2, y2), limited as above, two times
// into the screen from its top left corner: every
// source pixel lands on an even row and column, the odd columns and rows
// between them are the average of their neighbours. A key during the work
// is read; Esc ends it. Without `quiet` the hint texts are shown first.
// With `quiet` the zoom waits for a key at the end and leaves it pending.
void zoom_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool quiet);

// A net of lines every 50 pixels over (0, 0)–(w, h), a black and a white
// line side by side, with the coordinates written beside it; waits for a
// key and leaves it pending.
void show_xy_net(int16_t w, int16_t h);

// The 256 colours of the scripts' palette as numbered swatches in the
// lower part of the screen; waits for a key and leaves it pending.
void show_colour_scale();
// Swatch k of the colour scale as a colour value.
uint16_t colour_scale_colour(int k);

// Samples of the text fonts a script line can ask for, in the lower half
// of the screen; waits for a key (left pending) and clears the half again.
void show_font_help();

}  // namespace vorda
