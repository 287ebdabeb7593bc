// The weather-satellite receive screens: the geostationary screen (mode 7,
// WEFAX at 240 lines per minute, painted rotated at the right-hand side in
// an automatic picture cycle) and the orbiting-satellite screen (mode 8, APT
// at 120 lines per minute, a strip with three received lines per row).
//
// Both sample 440 times per line whatever the screen width. The options
// autosave, milling, timed save and beep live in core (geo_*): they are
// loaded at start-up and outlive the screens.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Logarithmic gray of the satellite screens.
extern const uint8_t kSatLogGray[32];

// Four and a half periods of a square wave of four samples per period: the
// stop signal as the geostationary sample rate sees it.
inline constexpr const char* kStopPattern = "001100110011001100";
inline constexpr int kHistoryLength = 69;
inline constexpr int kStopToneWindow = 24;

struct WxSatState {
  bool logarithmic = false;
  bool line_sync_request = false;  // wait_line_sync at the next status redraw
  // One character per sample, positions 1..69 ("0" dark, "1" bright), code 0
  // where nothing has been written since the last clear.
  char history[kHistoryLength + 1] = {};
  uint8_t history_pos = 1;
  uint16_t line_counter = 1;   // orbiting satellite: lines since the strip restarted
  uint8_t thumbnail_place = 0; // geostationary: 0 upper, 1 lower
  uint16_t status_colour = 0x02E0;
  bool end_requested = false;  // orbiting satellite: E ends the strip at the next line

  void reset() { *this = WxSatState{}; }
};
extern WxSatState wxsat;

// Called by the main loop for modes 7 and 8. Each returns at once when a key
// is waiting; otherwise it receives until a key that belongs to the
// dispatcher, which stays recorded as the last key with key pending set.
void geostationary_receive();
void orbiting_receive();

// Pieces of the screens, for the tests.
// S for the fixed 440 samples per line at `lpm`.
uint16_t satellite_pixel_step(uint16_t lpm);
void clear_history();
void record_history(uint16_t level);
// The end of a geostationary picture: the stop pattern as plain text over
// positions 1..69 in position order, or the stop tone as the history holds
// it (stop_tone_in_history).
bool stop_pattern_in_history();
// The published stop tone is 450 Hz. The screen samples every 0.59 ms, so a
// 450 Hz square wave reads as half-periods of two samples with a slip to one
// or three every few periods, and the four-samples-per-period pattern never
// occurs in it. This accepts, in the order the samples came, 24 samples
// whose inner half-periods are all two samples long but for at most one of
// one or three (about 390 to 470 Hz); random bits pass it no more often than they
// pass the fixed pattern.
bool stop_tone_in_history();
void draw_satellite_status(bool geostationary);
// The half-size copy of the finished geostationary picture at the left.
void geostationary_thumbnail();
// One sample of each screen: take, paint, re-phase, and the line start with
// its end-of-picture test.
void geostationary_sample();
void orbiting_sample();
// Handles the last key; false when it leaves the screen.
bool handle_geostationary_key();
bool handle_orbiting_key();

}  // namespace vorda
