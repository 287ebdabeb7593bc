// Colour fax receive (modes 17..22): every picture row arrives as three fax
// lines, red, green and blue, at the B/W fax line rates. Each sample is one
// component of a pixel; the line store keeps the last red, green and blue of
// every column, and each pixel is painted from all three.
#pragma once
#include <cstdint>

namespace vorda {

struct FaxColourState {
  // The component the current fax line carries: 0 red, 1 green, 2 blue.
  uint8_t component = 1;
  void reset() { *this = FaxColourState{}; }
};
extern FaxColourState fax_colour;

// Called by the main loop for modes 17..22. Returns at once when a key
// waits; otherwise it receives until a key that belongs to the dispatcher.
void colour_fax_receive();

// Pieces of the screen, for the tests.
void draw_colour_fax_status();
// Component 1, status, the top line, column, row and repeat counter 0;
// `clear` first clears the screen and the picture-restarted flag.
void restart_colour_fax(bool clear);
// One sample. True when the picture was full and saved, or ended on its
// stop signal: the screen loop then starts a new pass with the start wait.
bool colour_fax_sample();
// Handles the last key; false when it leaves the screen.
bool handle_colour_fax_key();

}  // namespace vorda
