// The screens of the adjustment program.
#pragma once
#include <cstdint>
#include <string>

namespace voradj {

// "VORDA interface" or "ViewPort interface".
std::string modem_name(uint8_t type);

void binary_status();
// The graphics sweeps; false when the graphics could not start.
void vorda_sweep();
void viewport_sweep();
void am_adjustment();
// tone_hz 0: the table without signal.
void dc_table(uint16_t tone_hz);

// The 16-colour VGA mode the program carries; ends the program with exit
// code 1 when it cannot start.
void open_graphics();

}  // namespace voradj
