// The colour SSTV receive screen with a free-running line clock (modes 26
// to 30: Martin M1, Scottie S1, Wraase SC2-180, Scottie DX and mode 26).
//
// Every line is kept in the line store and painted one line later from its
// three colour components; the sync pulses only set the phase of the line
// clock (on S, after a restart, and while skipping lines). With autostart
// the screen detects the mode of each new transmission, saves each finished
// picture and moves it down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr const char* kPictureKeysFile = "VORDA53.PIC";

struct ColourSstvState {
  uint16_t last_row = 239;
  uint16_t drawn_width = 320;
  int16_t s1 = 0, s2 = -1, s3 = 0;  // component starts in the previous line
  uint8_t skip_lines = 2;           // lines to let pass before row 0 after a restart
  uint16_t skip_counter = 0;
  bool detect_on_entry = true;      // run the mode detection at the next panel redraw
  bool switch_variant = true;       // mode_key (set) or mode_key_quiet (clear)
  void reset() { *this = ColourSstvState{}; }
};
extern ColourSstvState sstv_colour;

void colour_sstv_receive();

// Order of the components in a line: 1 (mode 27) green, blue, red;
// 2 (the others) red, green, blue.
uint8_t component_order(uint8_t mode);
// The colour value of a pixel from the three stored components a1..a3.
uint16_t colour_of_components(uint8_t order, uint8_t a1, uint8_t a2, uint8_t a3);
// Line start, last part: swap the line store's roles and measure the
// component starts of the line just ended (column = its sample count).
void measure_components(uint16_t column);
// The picture area (0, 0)–(320, 240) moved to (0, 240).
void move_picture_down();

// The picture keys' settings: the callsigns allowed to use Alt+1..Alt+9 and
// their nine pictures, from VORDA53.PIC beside the configuration (first line
// the callsigns, then one picture path a line). Missing file: none.
struct PictureKeys {
  std::string callsigns;
  std::vector<std::string> pictures;  // up to nine
};
PictureKeys read_picture_keys();

}  // namespace vorda
