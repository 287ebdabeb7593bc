// What the receive screens share: the fax receive state and its row
// advance with interlace, re-phasing, the manual line sync, the scroll by a
// quarter, the RX timer offset keys, the pause, the fax contrast
// oscilloscope, the colour SSTV line store, and a few drawing helpers.
//
// The pixel column and row live in core.pixel_column / core.pixel_row,
// because the start and sync detectors reset them when they restart the
// line clock. The screens treat both as 16-bit unsigned numbers
// (rx_column()/rx_row() and their setters) so that a row that falls back
// past 0 wraps the way the counters always did.
//
// Using these from another fax-like screen: keep the screen's own loop and
// call, per sample, wait_pixel(), read_sample(), fax_gray(), plot_fax_sample()
// (or your own plot), rephase_if_due(), and on line_tick() advance_row() then
// your own picture-full rule; for keys, handle_rx_timer_offset_key(),
// manual_line_sync(), fax_pause(), fax_contrast_adjustment() and
// wait_line_boundary() cover the shared bindings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/detect.h"
#include "pc/graph.h"

namespace vorda {

// Linear gray level to logarithmic (fax screens).
extern const uint8_t kLogGray[32];

// Column entries of the line store; the column never gets near the end
// because every line start resets it.
inline constexpr int kLineStoreEntries = 4097;

// The pixels the receive loops painted lately and what they covered, so
// that a picture can take back the stop signal it painted before the
// signal was recognised.
class PaintLog {
 public:
  // Before painting (x, y).
  void record(int x, int y) {
    if (y != row_y_) start_row(y);
    Entry& e = entries_[total_ % kEntries];
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.covered = row_ && x >= 0 && x < kRowWidth ? row_[x] : pc::graph::get_pixel(x, y);
    ++total_;
  }
  // Pixels recorded so far (a position to go back to).
  size_t mark() const { return total_; }
  // Puts back, newest first, what was painted since `mark` (as far back as
  // the log reaches).
  void undo_since(size_t mark);

 private:
  struct Entry {
    int16_t x, y;
    uint16_t covered;
  };
  static constexpr size_t kEntries = 8192;  // more than a line at any fax rate
  static constexpr int kRowWidth = 640;
  void start_row(int y);
  std::array<Entry, kEntries> entries_{};
  size_t total_ = 0;
  // The row being painted, read straight from the page shown when it is
  // the page drawn on.
  int row_y_ = -1;
  const uint16_t* row_ = nullptr;
};

// Reads of the box a fax or satellite pixel is the mean of (read_pixel_mean).
inline constexpr int kFaxReadsPerPixel = 4;

// The fax stop signal (black and white alternating at the stop tone, 450 Hz
// in the published practice) heard in the picture's own samples: blocks of
// about 30 ms, each judged by the share of its variance at the tone; a run
// of them three quarters of a line long ends the picture.
class StopToneWatch {
 public:
  // Listens for `hz` from now on; 0 or less: never hears anything. A block
  // of 30 ms takes a tone up to some 20 Hz off.
  void start(double hz);
  // At every line start and every restart of the line clock.
  void line_start();
  // After each pixel sample; `mark` is the paint log's position before it.
  // Every second sample is enough for a stop signal (and the sample times
  // only need to see each reload of the timer's count, some 30 samples
  // apart).
  void sample(double level, size_t mark) {
    if (hz_ <= 0 || heard_) return;
    skip_ = !skip_;
    if (!skip_) measure(level, mark);
  }
  bool heard() const { return heard_; }
  // The paint log's position where the stop signal began.
  size_t stop_mark() const { return run_mark_; }

 private:
  void close_block();
  void measure(double level, size_t mark);
  bool skip_ = false;
  double hz_ = 0;
  SampleTimes times_;
  BlockToneMeter meter_;
  double block_clocks_ = 0;
  int run_needed_ = 6;
  long block_ = -1;
  double block_end_ = 0;
  size_t block_mark_ = 0;
  double previous_share_ = 0;
  size_t previous_mark_ = 0;
  int run_ = 0;
  size_t run_mark_ = 0;
  bool heard_ = false;
};

struct ReceiveState {
  uint16_t previous_row = 1;     // the row before the last line start (interlace 2)
  uint16_t repeat_counter = 0;   // lines since interlace last held the row back
  uint8_t entry_interlace = 2;   // interlace factor at entry, put back on exit
  bool logarithmic = false;
  bool noaa_special = false;     // stretched sampling in force (status texts only)
  bool start_wait_armed = false; // next pass runs wait_fax_start and phasing
  bool picture_restarted = false;
  uint16_t sync_column = 0;      // chosen with the manual line sync
  uint16_t gray = 0;             // current sample after the gray mapping
  // One byte per column; under interlace 2 it holds the first line of a pair.
  uint8_t line_buffer[4096] = {};
  // Colour screens: four bytes per column. Colour SSTV keeps the current and
  // the previous line in bytes 0/1 (current_byte says which is which); colour
  // fax keeps red, green, blue in bytes 0..2.
  uint8_t line_store[kLineStoreEntries][4] = {};
  uint8_t current_byte = 0;
  // The fax screens' stop signal, and what their receive loops painted.
  StopToneWatch stop_watch;
  PaintLog paint_log;
  uint16_t stops_heard = 0;  // pictures the stop signal ended

  void reset() { *this = ReceiveState{}; }
};
extern ReceiveState rx;

// --- Receive position ---------------------------------------------------------

uint16_t rx_column();
uint16_t rx_row();
void set_rx_column(uint16_t column);
void set_rx_row(uint16_t row);

// --- Drawing helpers ----------------------------------------------------------

void fill_black(int x1, int y1, int x2, int y2);
void fill_colour(int x1, int y1, int x2, int y2, uint16_t colour);
void text_at(int x, int y, uint16_t colour, const std::string& text);
// A gray level 0..31 as a pixel with red = green = blue.
void plot_gray(int x, int y, uint16_t gray);
// v right-aligned in `width` characters, as the status lines show numbers.
std::string right_aligned(int32_t v, int width);
// The interlace factor as the status line shows it ("1/1", "1/2", "2/3" ...).
std::string interlace_text(uint8_t factor);

// --- Keys ---------------------------------------------------------------------

// Keypad digits with NumLock on: the digit's character code with the
// keypad's scan code. Returns the digit, or -1 for any other key.
int keypad_digit(uint8_t ch, uint8_t scan_code);
// A main-row digit (scan codes 2..11). Returns the digit, or -1.
int main_row_digit(uint8_t ch, uint8_t scan_code);
// The keys that leave a fax screen for the dispatcher (read_key_extended form).
bool is_fax_leave_key(uint8_t ch, uint8_t scan_code);
// With screensave configured every handled key marks the colour SSTV
// picture area as held in SCRIMAGE.IMG.
void note_handled_key();
// The manual tones ("$", "!", 171) as the receive screens offer them. The
// tone's transmit switch masks the HAMCOM line and turns the UART's
// interrupts off, so with that interface the period measurement is armed
// again afterwards; otherwise the screen would go on painting the last
// period measured before the tone. True when a tone was sent.
bool receive_manual_tone_key();

// --- Fax mechanics --------------------------------------------------------------

// The gray mapping of a sample: negative, then logarithmic.
uint16_t fax_gray(uint16_t sample);
// Plots rx.gray at the current column and row as the interlace factor and
// display_direction say (factor 2: the first line of a pair only fills the
// line buffer, the second paints the pair's average), in the paint log.
void plot_fax_sample();
// A stop signal heard: what it painted is taken back (the paint log).
void undo_stop_signal();
// The stop signal as the fax screens listen for it: the mode's stop tone.
void listen_for_stop_tone();
// The state-dump lines of the start, phasing and stop detection
// (phasing_lines, phasing_trim, stops_heard).
void register_detection_dump();
// Line start, first part: previous row, interlace rules, row and repeat
// counter + 1, column := 1.
void advance_row();
// Re-phasing at the sync column: countdown 1 restarts the line clock there
// and puts the picture back to the top left; every pass counts down.
void rephase_if_due();
// Waits until the line clock has passed the current line boundary and the
// next line begins (a key ends the wait early and stays waiting).
void wait_line_boundary();
// Scroll by a quarter (display_direction 1 up, 2 down) and the row fall-back.
void scroll_quarter();
// Manual line sync with the guide offsets of the mode (R).
void manual_line_sync(int16_t d1, int16_t d2, int16_t d3);
// The guide offsets of the B/W fax modes: 240 LPM (430, 0, 0), 120 LPM
// (210, 130, 170), the others (0, 0, 0).
void fax_guide_offsets(int16_t& d1, int16_t& d2, int16_t& d3);
// The gray arrow keys (character code 224): left_delta and right_delta are
// added to the mode's RX timer offset, Down adds nothing; the offset is
// shown and put in force (which restarts the line). False for other keys.
// (show_rx_timer_offset, which the phasing uses too, is in input/detect.h.)
bool handle_rx_timer_offset_key(uint8_t ch, uint8_t scan_code, int left_delta, int right_delta);
// Pause: the blinking "Pause = ON" until a key, which is read and dropped.
// off_text is the screen's own "Space: Pause OFF" / "Space: Pause off".
void fax_pause(const std::string& off_text);
// The input-level oscilloscope; ends on a key, which stays waiting.
void fax_contrast_adjustment();

// --- Colour SSTV line store ----------------------------------------------------

void clear_line_store();
// Byte b (0..3) of column entry n; entries outside the store read as 0.
uint8_t line_store_byte(int32_t n, int b);

}  // namespace vorda
