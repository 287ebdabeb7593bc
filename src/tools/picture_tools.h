// The picture tools of the "L" key: a stored picture chosen in the file
// list, drawn, and worked on by the tools the current mode offers. The fax
// modes 1..7 get the whole set (turn, adjustments, windows, saves at full
// and half size, the enlargement), the colour SSTV modes 25..30 the quarter
// turns, the enlargement and the window tool; every other mode only shows
// the picture.
//
// The window tool is also the cut-out tool of the transmit screens.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Picture state values: the enlargement asked from the tools (the zoom then
// shows its texts and does not wait for a key), and a map overlay drawing.
inline constexpr uint16_t kPictureZooming = 222;
inline constexpr uint16_t kPictureOverlaying = 2;

struct PictureToolsState {
  // The picture chosen in the file list (without its directory) and its
  // path; empty when nothing is loaded.
  std::string loaded_name;
  std::string loaded_path;
  uint16_t picture_state = 0;
  // The window of the last window-tool use, handed to the next one; it
  // outlives the tools.
  int16_t window_left = 0, window_top = 0, window_right = 0, window_bottom = 0;
  // The map overlay's position cursor, kept from one use to the next.
  int16_t cursor_x = 0, cursor_y = 0;
  void reset() { *this = PictureToolsState{}; }
};
extern PictureToolsState picture_tools_state;

// "L" between the receive screens (file_context 0). `special` goes on to
// show_bmp. Returns with the key that ended the tools as the last key (a
// consumed 255 comes back as the redraw code 219); the graphics screen may
// be open or closed. "L" at the end chooses the next picture at once.
void picture_tools(uint8_t special);

// The receive screens' saves and restarts: the loaded picture is gone
// (no name, picture state 0).
void forget_loaded_picture();
// The picture state alone back to 0 (the modem screen's zoom).
void clear_picture_state();

// The window tool: a frame moved with the arrow keys (Shift for the upper
// left corner), saved with Alt+I or at half size with Alt+P. The arguments
// are the starting window only in modes 7 and 8 when left or top is above
// 0. The callers set file_context and the transmit-pictures override first.
void window_tool(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Mode 7: three crosses that place the fixed cut-out of a geostationary
// picture, saved with Alt+I or at half size with Alt+P.
void cross_tool();

// The cross tool's cut-out for its middle point (x, y): (x − 200, y − 362)
// to (x + 200, y + 32), a negative left or top raised to 0.
struct Cutout {
  int left, top, right, bottom;
};
Cutout cross_cutout(int x, int y);

// The half-size copy in the top-left corner: screen rows top, top + 2, …
// become rows 0, 1, … (`rows` of them), each made of `pixels` pixels taken
// from every second column from left on. Works in place: no row is written
// before it has been read.
void put_half_size(int left, int top, int pixels, int rows);

}  // namespace vorda
