// The script commands that change the picture composed so far: "@S" saves
// a rectangle, "@K" moves or copies one, "@M" warps the work area (the
// lower-left quarter) into any quadrilateral of the window, and "@G" runs
// one of the special effects 0..17. Each gets the whole script line.
//
// Random numbers come from the station's one generator, seeded from the
// virtual PC's time of day when "@G" starts (and before each try of the
// effects 12 and 14), so a composition run from the same battery-clock time
// draws the same picture.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

void script_save(const std::string& line);    // "X1,Y1;X2,Y2;N@S;PATH"
void script_move(const std::string& line);    // "X1,Y1;X2,Y2;X3,Y3;P@K"
void script_warp(const std::string& line);    // "X1,Y1;X2,Y2;X3,Y3;X4,Y4;A1,A2;A3,A4@M"
void script_effect(const std::string& line);  // "X1,Y1;X2,Y2;R,N@G"

// The seed the old run-time took from the DOS time of day: hour, minute,
// second and hundredths, one byte each from the top.
uint32_t time_of_day_seed();
void seed_from_time_of_day();

// The shown text of the effects that run until a key.
inline constexpr const char* kStopGenerating = "STOP GENERATING THEN PRESS ANY KEY";

}  // namespace vorda
