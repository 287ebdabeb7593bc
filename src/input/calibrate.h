// The timer-offset calibration screen (Alt+Z): a line clock of exactly one
// second per line by the nominal values, painted with the sync indication
// sample by sample. Tuned to a station that ticks once a second, the ticks
// stack up as a vertical column of dots when the PC's timer is on frequency
// and as a slanted one when it runs fast or slow. The screen only shows; the
// operator enters the offsets with the setup program.
#pragma once
#include <cstdint>

namespace vorda {

// Nominal timing of the screen: 20 ticks of 59659 timer counts = 1.0000 s.
inline constexpr uint16_t kCalibrationReload = 59659;
inline constexpr uint8_t kCalibrationTicksPerLine = 20;
inline constexpr uint16_t kCalibrationLpm = 60;
inline constexpr int kCalibrationGrid = 21;

void calibrate_timer_offset();

}  // namespace vorda
