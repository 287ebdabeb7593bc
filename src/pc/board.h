// The motherboard wiring of the virtual PC (private to pc/): which chips
// answer which ports at power-on.
#pragma once

#include <cstdint>

namespace pc {
class PortDevice;
}

namespace pc::detail {
// Power-on state of the clock, the port map and every chip and BIOS
// service in pc/ except the DOS, graphics and text-screen services
// (reset_machine adds those).
void reset_core();
void ports_clear();  // every port unmapped
// What answers each port, or nullptr.
extern PortDevice* g_ports[0x10000];
inline PortDevice* port_device(uint16_t port) { return g_ports[port]; }
}  // namespace pc::detail
