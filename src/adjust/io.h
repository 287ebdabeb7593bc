// How the adjustment program talks to the interfaces: the strobe sequences,
// the readers, the test tones, and the text and number helpers its screens
// share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace voradj {

// Until timer channel 0's count divided by 1024 changes (about 0.43 ms at
// the standard rate).
void wait_timer_step();

// VORDA: data 1, wait, 0, wait, 2, wait (the converter's start sequence).
void strobe();
// The sweeps' variant: data 1, 0, wait, first_loops busy loops, 2, wait,
// second_loops busy loops.
void strobe(unsigned first_loops, unsigned second_loops);

struct Registers {
  uint8_t data = 0, status = 0, control = 0;
};
Registers read_registers();

// The converter's value before the final inversion: (s AND m) >> 2 with
// m = 124 when status bit 7 is set, else 120. The level is raw XOR 31.
int vorda_raw(uint8_t status);
inline int vorda_level(uint8_t status) { return vorda_raw(status) ^ 31; }
// The FM adjustment's reading: status bits 2..6, inverted (bit 0 of the
// level is not among them, so the result is always even on a real port).
inline int fm_adjust_level(uint8_t status) { return ((status >> 2) & 31) ^ 31; }
// Sync: control bit 1 reads 0 while the sync tone is there.
inline bool sync_present(uint8_t control) { return (control & 0x02) == 0; }

// ViewPort: the 8-bit value in two nibbles (control bits 0 and 2).
int viewport_read();
void viewport_tone(uint16_t f);  // the modem makes 250000 / (256 - v) Hz
// Into transmit, generator running: data 255, 0, then ten pulses on control bit 1.
void viewport_prepare();
void viewport_release();  // data 255: back to receive

// The computer's tone output (the speaker) that the VORDA interface hears.
void tone(uint16_t f);
void tone_off();

// A key typed while a screen loops ends the loop; true (and the key taken)
// when there was one.
bool key_taken();

// Text-mode helpers.
void put(int x, int y, const std::string& text);
std::string num(long value, int width);        // right-aligned, as write(v:width)
std::string binary8(unsigned value);           // "dddd-dddd"
void centre(int line, const std::string& text);  // clears the line first
void clear_line(int line);
void bell();
// A refused input or a missing interface, shown centred on a cleared screen
// from line 11 with the bell until a key or three seconds; the key is taken.
void show_problem(const std::vector<std::string>& lines);

}  // namespace voradj
