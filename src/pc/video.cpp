// INT 10h: the few video BIOS calls the programs make.
#include "pc/bios.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace pc {

void bios_set_video_mode(uint8_t mode) {
  // The text modes all land on the 80 × 25 colour screen; a graphics mode
  // number is only ever set through the graphics library, so others are ignored.
  switch (mode & 0x7F) {
    case 0: case 1: case 2: case 3: case 7:
      graph::close();
      text::set_text_mode();
      break;
    default: break;
  }
}

uint16_t bios_cursor_shape() { return text::cursor_shape(); }
void bios_set_cursor_shape(uint16_t shape) { text::set_cursor_shape(shape); }

void bios_set_dac_block(uint8_t first, const std::vector<uint8_t>& rgb) {
  graph::set_dac_block(first, rgb);
}

// The card-specific preparation some old cards needed before a graphics
// start; the virtual card needs none.
void bios_card_call(uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace pc
