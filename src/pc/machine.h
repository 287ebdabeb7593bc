// The one machine the programs run on.
#pragma once

namespace pc {
// Puts every chip, service, screen and the clock back to power-on state
// (used by the host at start and by tests between cases).
void reset_machine();
}  // namespace pc
