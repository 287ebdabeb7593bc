// Keyboard buffer, interrupt flag and vectors: the parts of bios.cpp that
// the clock drives (private to pc/).
#pragma once
#include "pc/clock.h"

namespace pc::detail {

void bios_reset();  // keyboard buffer and script, flags, vectors, IF set

// Scripted keys: the clock time of the next one that can enter the buffer,
// or INT64_MAX; keyboard_advance puts every key due by t into the buffer.
ticks_t keyboard_next_event();
void keyboard_advance(ticks_t t);
// When the key script was used up (its last key entered the buffer):
// 0 without a script, INT64_MAX while keys are still to come.
ticks_t key_script_end_time();

// Delivers the interrupt the controllers signal, if the interrupt flag is
// set: the handler runs now with the flag cleared. False when none was due.
bool deliver_pending_interrupt();

// The interrupt flag set, as sti leaves it when no request waits.
void set_interrupt_flag();

// Whether the BIOS buffer holds no key (what key_waiting answers, negated).
bool keyboard_buffer_empty();

}  // namespace pc::detail
