// System control port 0x61 (private to pc/).
//
//   bit 0  timer channel 2 gate      bit 1  speaker data (AND with OUT 2)
//   bits 2-7 are kept as written and read back as written.
// The speaker listener hears 1193182 / count of channel 2 while bits 0 and 1
// are both set and channel 2 runs in mode 3, else 0, at every change.
#pragma once
#include "pc/clock.h"

namespace pc::detail {
void sysctl_reset();
// Channel 2 was reprogrammed at t: the speaker may have changed.
void speaker_update(ticks_t t);
}  // namespace pc::detail
