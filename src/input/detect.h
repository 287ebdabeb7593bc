// Finding where a picture line starts: fax start signals and phasing,
// weather-satellite start tones and line syncs, the SSTV sync pulse, and the
// automatic SSTV mode detection from the sync-to-sync interval.
//
// Every detector samples the interface at a rate of its own (a sample
// whenever read_timer div D changes: 2 × 1193182 / D samples a second, so a
// black/white alternation at f Hz reads as 0101… when D = 1193182 / f),
// looks for its pattern, and restarts the line clock when it finds it. A key
// ends the search and stays waiting for the screen.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

struct DetectState {
  bool found = false;
  bool start_found = false;  // picture-start detectors (fax, geostationary)
  bool aborted = false;      // the search was ended by a key
  uint8_t sample_buffer[4096] = {};  // entries 0..255 used
  std::string pattern_text;          // "0"/"1" per sample, cyclic
  // Shared with the fax-like receive screens: passes of the sync column
  // still to go before the line clock is re-phased there.
  uint8_t resync_countdown = 0;
  uint16_t interval_count = 0;  // automatic mode detection: last sync-to-sync count
  uint8_t match_count = 0;      // consecutive intervals that matched a mode
  // The colour SSTV screen's choice between its two mode-key handlers: the
  // screen sets it before every receive loop, a successful detection clears it.
  bool switch_variant = false;

  void reset() { *this = DetectState{}; }
};
extern DetectState detect;

// The alternation patterns.
inline constexpr const char* kStartPattern = "01010101010";
inline constexpr const char* kLineSyncPattern = "0101010101010";
inline constexpr const char* kGeostatStartPattern = "01010101010101010101010";

// A level of 19 or more reads as "1".
inline char binary_sample(uint16_t level) { return level >= 19 ? '1' : '0'; }

// The scan code of the mode whose interval window holds count (strictly
// inside its bounds), 0 when none does.
uint8_t sstv_mode_for_count(uint16_t count);

// The sample divisor of a fax start tone; 0 when the tone cannot be
// detected (0 or negative in the table).
uint16_t start_tone_divisor(int16_t tone);

// Re-phasing with countdown 1: the line clock restarts now at the mode's
// receive reload, the picture position goes back to the top left.
void restart_line();

void phasing();
void wait_geostat_sync();
void apt_start_selector();
void wait_line_sync();
void wait_geostat_start();
void wait_fax_start();
void wait_sync_pulse();
void detect_sstv_mode();

}  // namespace vorda
