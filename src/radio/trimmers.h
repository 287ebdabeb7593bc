// The trimming potentiometers of the interface boxes.
//
// Each trimmer is a position in steps from where the factory left it (0);
// a positive step is a turn clockwise (for the sync detector: up). They act
// on what the box's converters see, before the detectors' own mapping from
// tone to reading, so a mistrimmed box reads every tone the way a real one
// would:
//
//   VORDA FM part   P4  converter zero: each step clockwise lowers every
//                       reading by kP4HzPerStep of tone (one gray level)
//                   P1  converter span about 1500 Hz (the zero): each step
//                       clockwise lowers the span by kP1SpanPerStep, so the
//                       top of the scale reads lower and 1500 Hz stays put
//   VORDA sync      the detector's band about 1200 Hz: each step up widens
//                   it by kSyncWidthPerStep of its factory width; eight
//                   steps down close it
//   ViewPort        Ro  zero: each step clockwise lowers the value by
//                       kRoHzPerStep of tone
//                   Rv  span about 1200 Hz (the sync tone), as P1
#pragma once
#include <string>

namespace radio {

struct Trimmers {
  int p1 = 0;
  int p4 = 0;
  int sync = 0;
  int ro = 0;
  int rv = 0;
  bool operator==(const Trimmers&) const = default;
};

inline constexpr double kP4HzPerStep = 25.0;
inline constexpr double kP1SpanPerStep = 0.04;
inline constexpr double kSyncWidthPerStep = 0.125;
inline constexpr double kRoHzPerStep = 10.0;
inline constexpr double kRvSpanPerStep = 0.04;
// A trimmer has this many steps either way of its factory position.
inline constexpr int kTrimmerSteps = 20;

// "P1=+3,P4=-2,SYNC=1,RO=0,RV=-1": names in any case, each at most once,
// values whole steps within ±kTrimmerSteps. Trimmers not named stay as they
// are in out. On failure out is unchanged and error says what is wrong.
bool parse_trimmers(const std::string& text, Trimmers& out, std::string& error);
std::string trimmers_text(const Trimmers& t);  // "P1=+3,P4=-2,..." of the non-zero ones

// The tone the FM converter reads, for a tone of hz at its input.
double fm_converter_hz(double hz, const Trimmers& t);
// The tone the sync detector judges, for hz at its input: the band of a
// trimmed detector mapped onto the factory band (a closed band gives 0).
double sync_detector_hz(double hz, const Trimmers& t);
// The tone the ViewPort modem's converter reads.
double viewport_converter_hz(double hz, const Trimmers& t);

}  // namespace radio
