// The line clock of a mode, the mode keys and the mode menu of the
// receive screens and the dispatcher, and the clock put back at exit.
#pragma once
#include <cstdint>

namespace vorda {

// Programs the line clock (set_line_clock) and records the value in reload_in_use.
void program_line_clock(uint16_t reload);
// The same with receive_reload().
void program_receive_line_clock();
// Channel 0 back to its standard rate and the DOS date and time from the
// battery clock (DOS's own clock counted timer interrupts at other rates).
void restore_dos_clock();
// Result of the last restore_dos_clock: true when DOS took both the date and the time.
bool dos_clock_restored();

void select_mode_menu();
void mode_key(uint8_t flag);
void mode_key_quiet(uint8_t flag);
void tune_colour_sstv();

}  // namespace vorda
