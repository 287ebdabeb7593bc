// BIOS services of the virtual PC: the tick count, keyboard, video, and the
// interrupt vectors with the CPU's interrupt flag.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "pc/clock.h"

namespace pc {

// The tick count at 0040:006C: advances once per channel-0 period.
// A write sets the value but keeps the timer's phase.
uint32_t bios_ticks();
void set_bios_ticks(uint32_t value);

// The keyboard flags at 0040:0017 (0x01 right Shift, 0x02 left Shift,
// 0x04 Ctrl, 0x08 Alt, 0x20 NumLock).
uint8_t shift_flags();
void set_shift_flags(uint8_t flags);

// A key as the keyboard BIOS hands it over: AL = character code, AH = scan code.
struct KeyPair {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const KeyPair&) const = default;
};

// INT 16h. The extended calls (0x10, 0x11) give the gray cursor block with
// character code 224; the plain calls (0x00, 0x01) give it with 0 and hide
// keys that only the extended calls know. A poll costs 1 µs; a blocking read
// waits until a key arrives (headless: jumps to the next scripted key; with
// none left the run ends).
bool key_waiting();             // 0x11
KeyPair read_key_extended();    // 0x10
bool key_waiting_plain();       // 0x01
KeyPair read_key_plain();       // 0x00

// The one table from key names to BIOS key pairs ("F1", "Shift+F10",
// "Ctrl+F7", "Alt+I", "GrayLeft", "KP8", "Enter", "a", "æ" ...), given the
// NumLock state. Returns nothing for an unknown name.
std::optional<KeyPair> key_pair_for(const std::string& name, bool numlock);

// Host side: a key pressed now (window) or at a scripted time (headless).
void push_key(KeyPair key);
struct ScriptedKey {
  ticks_t time = 0;
  KeyPair key;
  uint8_t shift_flags = 0;  // flags while the key is down
};
// With end_run_when_done a blocking read after the last scripted key ends
// the run (headless); otherwise the keyboard goes on with live keys (window).
void set_key_script(std::vector<ScriptedKey> keys, bool end_run_when_done = true);
bool key_script_done();

// INT 10h.
void bios_set_video_mode(uint8_t mode);  // mode 3: 80 × 25 colour text
uint16_t bios_cursor_shape();
void bios_set_cursor_shape(uint16_t shape);  // 0x2000 hides the cursor
void bios_set_dac_block(uint8_t first, const std::vector<uint8_t>& rgb);  // 6-bit triples
void bios_card_call(uint8_t ah, uint8_t al, uint8_t bh, uint8_t bl);  // accepted, ignored

// Interrupt vectors and the interrupt flag. A handler runs inside spend()
// when its line is due, unmasked at the 8259 and not in service, with the
// flag cleared as an interrupt gate would.
using InterruptHandler = void (*)();
void set_vector(uint8_t vector, InterruptHandler handler);
InterruptHandler get_vector(uint8_t vector);
void cli();
void sti();
bool interrupts_enabled();

}  // namespace pc
