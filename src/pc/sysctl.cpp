// System control port 0x61: the speaker gate and data bits.
#include "pc/sysctl.h"

#include <functional>

#include "pc/clock_internal.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace pc {
namespace detail {
namespace {

struct SysCtl {
  uint8_t value = 0;
  double speaker_hz = 0;  // last frequency told to the listener
};
constinit SysCtl g{};

SpeakerListener& listener() {
  static SpeakerListener l;
  return l;
}

class SysCtlDevice final : public PortDevice {
 public:
  uint8_t in(uint16_t) override { return g.value; }
  void out(uint16_t, uint8_t value) override {
    const uint8_t old = g.value;
    g.value = value;
    if ((old ^ value) & 0x01) pit_set_gate2(value & 0x01, g_clock.now);
    if ((old ^ value) & 0x03) speaker_update(g_clock.now);
  }
};
constinit SysCtlDevice g_device;

}  // namespace

void speaker_update(ticks_t t) {
  const double hz = (g.value & 0x03) == 0x03 ? pit_channel2_square_hz() : 0.0;
  if (hz == g.speaker_hz) return;
  g.speaker_hz = hz;
  if (auto& l = listener()) l(hz, t);
}

void sysctl_reset() {
  g = SysCtl{};
  listener() = nullptr;
  map_ports(0x61, 1, &g_device);
}

}  // namespace detail

void set_speaker_listener(SpeakerListener l) { detail::listener() = std::move(l); }

}  // namespace pc
