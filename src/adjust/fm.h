// The FM-part adjustment of the VORDA interface: one sweep of test tones
// judged step by step, and what the screen says at its end. Also the
// ViewPort's two-tone adjustment.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace voradj {

inline constexpr int kNoVerdict = 255;

struct FmSweep {
  uint16_t start = 0, stop = 0, centre = 0, bandwidth = 0;  // of the sync, Hz
  bool absent = false;  // the sync was missing at some tone
  int window = 0;       // 1 once the sync came first between 1075 and 1325 Hz
  int p4 = kNoVerdict;  // -1, 0, +1
  int p1 = kNoVerdict;
  // Whether the interface answered at all: a level above 0 somewhere, or a
  // sync line that changed during the sweep.
  bool level_seen = false;
  int first_sync = -1;
  bool sync_changed = false;

  // One tone f with the reading v (the FM adjustment's even level) and the
  // sync line s (0 = sync).
  void step(uint16_t f, int v, int s);
  void finish() { bandwidth = static_cast<uint16_t>(stop - start); }
  bool answered() const { return level_seen || sync_changed; }
  void reset() { *this = FmSweep{}; }
};

// What the screen shows at the end of a sweep.
struct FmReport {
  std::array<std::string, 4> sync_values;  // lines 7..10
  std::string sync_left, sync_right;       // line 11, at columns 1 and 40
  std::string p4_line, p1_line;            // lines 19 and 20 ("" = cleared)
  std::array<std::string, 3> remarks;      // lines 22..24, centred
  bool ready = false;                      // the blinking line 24
};
inline constexpr const char* kInterfaceReady = "I N T E R F A C E   I S   R E A D Y";
// base_text names the port in the message for an interface that did not answer.
FmReport fm_report(const FmSweep& sweep, const std::string& base_text);

// The FM-part adjustment screen, until a key.
void fm_adjustment();

// The ViewPort's: 1200 Hz must read about 24 (Ro), 2200 Hz about 232 (Rv).
inline bool ro_ok(int mean) { return mean >= 20 && mean <= 28; }
inline bool rv_ok(int mean) { return mean >= 228 && mean <= 236; }
void viewport_adjustment();

}  // namespace voradj
