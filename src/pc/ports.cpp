// Port I/O of the virtual PC: one table from port number to the chip that
// answers it, and the motherboard wiring at power-on.
#include "pc/ports.h"

#include "pc/bios_internal.h"
#include "pc/board.h"
#include "pc/clock_internal.h"
#include "pc/cmos.h"
#include "pc/lpt.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/sysctl.h"
#include "pc/uart.h"

namespace pc {
namespace detail {
// Zero-initialised before any constructor runs, so port I/O is safe even
// from other files' static initialisers.
constinit PortDevice* g_ports[0x10000] = {};

void ports_clear() {
  for (auto& p : g_ports) p = nullptr;
}

void reset_core() {
  clock_reset();
  ports_clear();
  pit_reset();
  pic_reset();
  sysctl_reset();
  cmos_reset();
  uart_reset_all();
  lpt_reset_all();
  bios_reset();
}

namespace {
// The machine is at its power-on state before main() runs.
struct PowerOn {
  PowerOn() { reset_core(); }
} power_on;
}  // namespace

}  // namespace detail

uint8_t inb(uint16_t port) {
  detail::spend_inline(kPortAccessTicks);
  PortDevice* d = detail::g_ports[port];
  return d ? d->in(port) : 0xFF;
}

void outb(uint16_t port, uint8_t value) {
  detail::spend_inline(kPortAccessTicks);
  PortDevice* d = detail::g_ports[port];
  if (d) d->out(port, value);
}

void map_ports(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < static_cast<uint32_t>(first) + count && p < 0x10000; ++p) {
    detail::g_ports[p] = device;
  }
}

void unmap_ports(uint16_t first, uint16_t count) { map_ports(first, count, nullptr); }

}  // namespace pc
