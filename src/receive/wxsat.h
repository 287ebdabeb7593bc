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

#include "input/detect.h"

namespace vorda {

// Logarithmic gray of the satellite screens.
extern const uint8_t kSatLogGray[32];

// The geostationary stop signal: 450 Hz in the published practice, about
// 430 Hz (four samples a period at the screen's sample rate) in the old
// one; listened for between the two, it takes either.
inline constexpr double kGeostationaryStopHz = 440;

struct WxSatState {
  bool logarithmic = false;
  bool line_sync_request = false;  // wait_line_sync at the next status redraw
  uint16_t line_counter = 1;   // orbiting satellite: lines since the strip restarted
  uint8_t thumbnail_place = 0; // geostationary: 0 upper, 1 lower
  uint16_t status_colour = 0x02E0;
  bool end_requested = false;  // orbiting satellite: E ends the strip at the next line
  // Orbiting satellite: the line sync followed line by line once it was
  // found, and the times of the samples from the line start.
  bool tracking = false;
  AptLineTracker tracker;
  AptLineTracker::Plan plan;
  SampleTimes times;
  uint32_t line_restarts = 0;  // lines begun late or early to follow the sync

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
// The geostationary screen listens for its stop signal from now on.
void listen_for_geostationary_stop();
void draw_satellite_status(bool geostationary);
// The half-size copy of the finished geostationary picture at the left.
void geostationary_thumbnail();
// After wait_line_sync: the orbiting screen follows the sync it found.
void follow_line_sync();
// One sample of each screen: take, paint, re-phase, and the line start with
// its end-of-picture test.
void geostationary_sample();
void orbiting_sample();
// Handles the last key; false when it leaves the screen.
bool handle_geostationary_key();
bool handle_orbiting_key();

}  // namespace vorda
