// The colour SSTV receive screen (modes 26 to 30: Martin M1, Scottie S1,
// Wraase SC2-180, Scottie DX and mode 26).
//
// Every line is kept in the line store and painted one line later from its
// three colour components. The line clock runs from the timer; the sync
// pulses set its phase (on S, after a restart, while skipping lines, and
// where a mode detection ends), and, unless F switched it off, the line
// tracker trims its reload line by line to the sender's line period, so
// that another station's timing or a sound card's clock error does not
// slant the picture. With autostart the screen detects the mode of each new
// transmission, saves each finished picture (also one whose transmission
// stopped before the picture area was full) and moves it down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "input/line_tracker.h"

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
  // The line clock follows the sender's line period (F switches it off:
  // the Free run of the clock alone).
  bool auto_slant = true;
  LineTracker track;
  uint32_t track_restarts = 0;      // clocks.restarts when last looked at
  int16_t track_offset = 0;         // RX timer offset when the picture began
  uint16_t track_seen = 0;          // the tracker's synced lines at the last line start
  uint32_t track_trims = 0;         // reloads the tracker put in force since the picture began
  uint16_t last_synced_row = 0;     // the row that shows the last line with a sync
  bool synced_at_detection = false; // the line clock was started where a detection ended
  bool hold_first_row = false;      // the first line start keeps row 0 (red_after_sync)
  void reset() { *this = ColourSstvState{}; }
};
extern ColourSstvState sstv_colour;

void colour_sstv_receive();

// Order of the components in a line: 1 (mode 27) green, blue, red;
// 2 (the others) red, green, blue.
uint8_t component_order(uint8_t mode);
// Scottie S1 and DX send a line as green, blue, sync, red: a line that the
// clock starts on the sync holds the red of one picture line and the green
// and blue of the next. For these modes the screen keeps a third line in the
// line store (byte 2 of the entries) and paints green and blue from the line
// before the previous one, so that the red they are painted with is their
// own.
bool red_after_sync(uint8_t mode);
// The line-store bytes a painted row reads: red (the first component) from
// the previous line, the other two from the previous line or, with
// red_after_sync, from the one before it.
uint8_t previous_line_byte();
uint8_t second_third_byte();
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
