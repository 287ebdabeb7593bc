// Small helpers every screen uses: keys, the battery clock, beeps, waits.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Waits for a key and records it as the last key (core.key_ch, key_scan,
// key_extended). Extended keys (F-keys, Alt combinations, the cursor keys
// of either block) come back with character code 0 and their scan code.
void read_key();
// One extended BIOS read: character code and scan code as the BIOS gives
// them (the gray cursor keys with character code 224), recorded as the last key.
void read_key_extended();
// Waits for a key without recording it: ch 0 and the scan code for an
// extended key (the gray cursor block included), else ch and scan 0.
void wait_key(uint8_t& ch, uint8_t& scan);

// The speaker (timer channel 2 through port 0x61).
void sound(unsigned hz);
void nosound();

// Fills core's clock values and date text from the battery-backed clock.
void read_clock();
// Packs the clock values into a DOS file time (seconds 0).
uint32_t clock_file_time();
void stamp_file_time(const std::string& file_name);

void beeps(uint8_t n);
void alarm_sound();
void countdown_wait(uint16_t seconds, uint16_t x, uint16_t y);

// "PROGRAM VERSION 5.30   " + the program file's date, e.g. " 3.Marts 2026".
std::string version_text();
// The date the version text shows when VORDA53.EXE is not on the current
// drive (the app passes its executable's time); DOS packed form.
void set_program_file_time(uint32_t packed);
// The month name of the version text, 1..12.
std::string month_name(int month);


}  // namespace vorda
