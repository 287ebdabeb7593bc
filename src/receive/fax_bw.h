// The B/W fax receive screen (modes 1..6: 480 down to 60 lines per minute).
#pragma once
#include <cstdint>

namespace vorda {

// Called by the main loop. Returns at once when a key is waiting; otherwise
// it receives until a key that belongs to the dispatcher, which then stays
// recorded as the last key with the key-pending flag set.
void bw_fax_receive();

// Pieces of the screen, for the tests.
void draw_fax_status();
// Line start: row advance with interlace, then the picture-full rule
// (autosave and clear, or scroll by a quarter) with the wait for the next
// line boundary. True when the picture was full.
bool fax_line_start();
// Stretched sampling of the keypad digit (0, 1, 3, 9 or 5); false when the
// digit does nothing in the current mode.
bool stretched_sampling(int digit);

}  // namespace vorda
