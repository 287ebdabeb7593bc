// The 8253/8254 interval timer, computed lazily from the clock.
//
// A channel's counting element is described by the clock edge at which it
// was last loaded (`base`, where it shows the first value), the reload value
// in force (`n`, 1..65536) and a phase offset; its value at any later edge
// is a closed formula of the edges since `base`. A gate or reprogramming
// event ends the segment and starts the next one.
//
// Mode 3 follows the data sheet: an even count N is loaded as N and counts
// N, N-2, .., 2 in each half; an odd count is loaded as N-1 and shows
// N-1, .., 2, 0 in the high half ((N+1)/2 clocks, the extra clock at 0) and
// N-1, .., 2 in the low half ((N-1)/2 clocks). So reads in mode 3 are always
// even and OUT rises once per N clocks.
#include "pc/pit.h"

#include <algorithm>
#include <climits>

#include "pc/board.h"
#include "pc/clock_internal.h"
#include "pc/ports.h"
#include "pc/sysctl.h"

namespace pc::detail {
namespace {

struct Channel {
  // Programming.
  uint8_t mode = 3;  // 0..5
  uint8_t access = 3;
  bool bcd = false;
  uint16_t cr = 0;           // count register as last written (0 = 65536)
  bool awaiting_count = true;  // control word written, count not yet complete
  bool write_msb_next = false;
  uint8_t lsb_written = 0;
  bool read_msb_next = false;
  uint8_t latch_bytes = 0;  // bytes of `latch` still to be read
  uint16_t latch = 0;
  bool status_latched = false;
  uint8_t status = 0;
  bool gate = true;

  // Counting element.
  bool counting = false;  // false: shows `frozen`
  bool armed = false;     // modes 1 and 5: count written, waiting for a trigger
  int64_t base = 0;       // PIT clock edge at which the segment starts
  uint32_t n = 65536;     // reload in force, 1..65536
  uint32_t off = 0;       // phase offset of the segment into the period
  uint64_t period_start = 0;  // cache: start of the period last looked at
  uint16_t frozen = 0;

  // Mode 2/3: a count written while running takes effect at the end of the
  // period (mode 2) or half period (mode 3).
  bool pending = false;
  int64_t pending_at = 0;
  uint32_t pending_n = 0;
  bool pending_low_half = false;
};

struct Pit {
  Channel ch[3];
  // BIOS tick count: value at tick_ref_edge plus channel 0's OUT rising
  // edges after it.
  uint32_t tick_base = 0;
  int64_t tick_ref_edge = 0;
  // The count as last computed and the edges over which it holds: it is
  // asked for on every pixel, and changes some twenty times a second.
  uint32_t ticks_value = 0;
  int64_t ticks_from = 0;
  int64_t ticks_until = 0;  // first edge at which it may differ
};
constinit Pit g{};

inline int64_t edge_at(ticks_t t) { return t / kTicksPerPitClock; }
inline uint32_t reload_of(uint16_t count) { return count == 0 ? 65536u : count; }

// Position within the period for k clocks after the segment start.
inline uint64_t phase(Channel& c, uint64_t k) {
  const uint64_t kk = k + c.off;
  if (kk < c.period_start || kk - c.period_start >= c.n) c.period_start = kk - kk % c.n;
  return kk - c.period_start;
}

// Rising edges of OUT for segment clocks in (k1, k2].
uint64_t rising_edges(const Channel& c, uint64_t k1, uint64_t k2) {
  if (k2 <= k1) return 0;
  switch (c.mode) {
    case 2:
    case 3:
      // OUT rises where a new period begins (never at a fresh load, which
      // finds OUT already high).
      return (k2 + c.off) / c.n - (k1 + c.off) / c.n;
    case 0:
      return (k1 < c.n && c.n <= k2) ? 1 : 0;  // terminal count, once
    case 4:
      return (k1 < c.n + 1 && c.n + 1 <= k2) ? 1 : 0;  // end of the strobe
    default:
      return 0;  // modes 1 and 5 need gate triggers, which channel 0 never gets
  }
}

// Channel 0's counting changed: the tick count must be computed afresh.
inline void forget_ticks() { g.ticks_until = g.ticks_from; }

void start_segment(Channel& c, int64_t base, uint32_t n, uint32_t off) {
  if (&c == &g.ch[0]) forget_ticks();
  c.counting = true;
  c.base = base;
  c.n = n;
  c.off = off;
  c.period_start = 0;
}

uint64_t ticks_edges(const Channel& c, int64_t from_edge, int64_t to_edge) {
  if (!c.counting || to_edge <= c.base) return 0;
  const uint64_t k1 = from_edge > c.base ? static_cast<uint64_t>(from_edge - c.base) : 0;
  return rising_edges(c, k1, static_cast<uint64_t>(to_edge - c.base));
}

// Channel 0's OUT drives the tick count: before its segment changes, the
// count so far is folded into tick_base.
void fold_ticks(int channel, int64_t edge) {
  if (channel != 0) return;
  Channel& c = g.ch[0];
  if (edge > g.tick_ref_edge) {
    g.tick_base += static_cast<uint32_t>(ticks_edges(c, g.tick_ref_edge, edge));
    g.tick_ref_edge = edge;
  }
}

void apply_pending_now(int channel);

inline void apply_pending(int channel, int64_t edge) {
  const Channel& c = g.ch[channel];
  if (c.pending && edge >= c.pending_at) apply_pending_now(channel);
}

void apply_pending_now(int channel) {
  Channel& c = g.ch[channel];
  fold_ticks(channel, c.pending_at);
  c.pending = false;
  const uint32_t n = c.pending_n;
  start_segment(c, c.pending_at, n, c.pending_low_half && c.mode == 3 ? (n + 1) / 2 : 0);
}

uint16_t value_at(int channel, int64_t edge) {
  apply_pending(channel, edge);
  Channel& c = g.ch[channel];
  if (!c.counting || edge < c.base) return c.frozen;
  const uint64_t k = static_cast<uint64_t>(edge - c.base);
  switch (c.mode) {
    case 3: {
      const uint64_t p = phase(c, k);
      const uint32_t high = (c.n + 1) / 2;
      const uint32_t top = c.n & ~1u;
      return static_cast<uint16_t>(top - 2 * (p < high ? p : p - high));
    }
    case 2:
      return static_cast<uint16_t>(c.n - phase(c, k));
    default:
      // Modes 0, 1, 4, 5 count on through zero.
      return static_cast<uint16_t>(c.n - k);
  }
}

bool out_at(int channel, int64_t edge) {
  apply_pending(channel, edge);
  Channel& c = g.ch[channel];
  const bool started = c.counting && edge >= c.base;
  const uint64_t k = started ? static_cast<uint64_t>(edge - c.base) : 0;
  switch (c.mode) {
    case 3:
      return !started || phase(c, k) < (c.n + 1) / 2;
    case 2:
      return !started || phase(c, k) != c.n - 1;
    case 0:
      return started && k >= c.n;
    case 4:
      return !(started && k == c.n);
    case 1:
      return !(started && k < c.n);
    default:  // 5
      return !(started && k == c.n);
  }
}

// The edges from `edge` on over which the count falls steadily, as
// count(edge) - step * (e - edge) for every e up to `last` (step 0: it
// stands). Taken right after value_at(channel, edge), so a pending count
// due by then is in force.
struct Stretch {
  int64_t last = INT64_MAX;
  uint32_t step = 0;
};

Stretch stretch_from(int channel, int64_t edge, uint16_t count) {
  Channel& c = g.ch[channel];
  Stretch s;
  if (!c.counting) return s;
  if (edge < c.base) {
    s.last = c.base - 1;  // the frozen value holds until the load edge
    return s;
  }
  const uint64_t k = static_cast<uint64_t>(edge - c.base);
  switch (c.mode) {
    case 3: {
      const uint64_t p = phase(c, k);
      const uint32_t high = (c.n + 1) / 2;
      s.step = 2;
      s.last = edge + static_cast<int64_t>(p < high ? high - 1 - p : c.n - 1 - p);
      break;
    }
    case 2:
      s.step = 1;
      s.last = edge + static_cast<int64_t>(c.n - 1 - phase(c, k));
      break;
    default:
      // Through zero the count wraps to 65535.
      s.step = 1;
      s.last = edge + count;
      break;
  }
  // A count written while running (modes 2 and 3) takes over at the end of
  // the (half) period, where the stretch ends anyway.
  return s;
}

void stop_counting(int channel, int64_t edge) {
  if (channel == 0) forget_ticks();
  Channel& c = g.ch[channel];
  c.frozen = value_at(channel, edge);
  fold_ticks(channel, edge);
  c.counting = false;
  c.pending = false;
}

void control_word(int channel, uint8_t value, int64_t edge) {
  Channel& c = g.ch[channel];
  stop_counting(channel, edge);  // (forgets the tick count: the mode may change)
  c.access = (value >> 4) & 3;
  uint8_t mode = (value >> 1) & 7;
  if (mode >= 6) mode -= 4;
  c.mode = mode;
  c.bcd = value & 1;
  c.awaiting_count = true;
  c.armed = false;
  c.write_msb_next = false;
  c.read_msb_next = false;
  c.latch_bytes = 0;
  c.status_latched = false;
}

void latch_count(int channel, int64_t edge) {
  Channel& c = g.ch[channel];
  if (c.latch_bytes != 0) return;  // a latch not yet read holds
  c.latch = value_at(channel, edge);
  c.latch_bytes = c.access == 3 ? 2 : 1;
  c.read_msb_next = c.access == 2;
}

void latch_status(int channel, int64_t edge) {
  Channel& c = g.ch[channel];
  if (c.status_latched) return;
  const bool null_count = c.awaiting_count || (c.counting && edge < c.base) || c.pending;
  c.status = static_cast<uint8_t>((out_at(channel, edge) ? 0x80 : 0) | (null_count ? 0x40 : 0) |
                                  (c.access << 4) | (c.mode << 1) | (c.bcd ? 1 : 0));
  c.status_latched = true;
}

// The count register is complete: start counting as the mode says.
void count_written(int channel, int64_t edge) {
  if (channel == 0) forget_ticks();
  Channel& c = g.ch[channel];
  const uint32_t n = reload_of(c.cr);
  const bool fresh = c.awaiting_count;
  c.awaiting_count = false;
  switch (c.mode) {
    case 1:
    case 5:
      c.armed = true;  // waits for a gate trigger
      break;
    case 2:
    case 3:
      if (!fresh && c.counting && edge >= c.base) {
        // Running: the new count waits for the end of the (half) period.
        const uint64_t k = static_cast<uint64_t>(edge - c.base);
        const uint64_t p = phase(c, k);
        const uint64_t half = c.mode == 3 ? (c.n + 1) / 2 : c.n;
        c.pending = true;
        c.pending_n = n;
        if (p < half) {
          c.pending_at = edge + static_cast<int64_t>(half - p);
          c.pending_low_half = c.mode == 3;
        } else {
          c.pending_at = edge + static_cast<int64_t>(c.n - p);
          c.pending_low_half = false;
        }
        break;
      }
      if (!fresh && c.counting) {
        // Not loaded yet: the load edge takes the new count.
        start_segment(c, c.base, n, 0);
        break;
      }
      if (c.gate) {
        fold_ticks(channel, edge);
        start_segment(c, edge + 1, n, 0);
      } else {
        c.frozen = static_cast<uint16_t>(c.mode == 3 ? (n & ~1u) : n);
      }
      break;
    default:  // 0 and 4: (re)load on the next clock
      fold_ticks(channel, edge);
      if (c.gate) {
        start_segment(c, edge + 1, n, 0);
      } else {
        c.counting = false;
        c.frozen = static_cast<uint16_t>(n);
      }
      break;
  }
}

class PitDevice final : public PortDevice {
 public:
  uint8_t in(uint16_t port) override {
    const int channel = port & 3;
    if (channel == 3) return 0xFF;  // the control register cannot be read
    Channel& c = g.ch[channel];
    if (c.status_latched) {
      c.status_latched = false;
      return c.status;
    }
    if (c.latch_bytes != 0) {
      --c.latch_bytes;
      const bool msb = c.read_msb_next;
      if (c.access == 3) c.read_msb_next = !c.read_msb_next;
      return static_cast<uint8_t>(msb ? c.latch >> 8 : c.latch);
    }
    const uint16_t v = value_at(channel, edge_at(g_clock.now));
    switch (c.access) {
      case 1:
        return static_cast<uint8_t>(v);
      case 2:
        return static_cast<uint8_t>(v >> 8);
      default: {
        const bool msb = c.read_msb_next;
        c.read_msb_next = !c.read_msb_next;
        return static_cast<uint8_t>(msb ? v >> 8 : v);
      }
    }
  }

  void out(uint16_t port, uint8_t value) override {
    const int64_t edge = edge_at(g_clock.now);
    const int channel = port & 3;
    if (channel == 3) {
      const int sel = value >> 6;
      if (sel == 3) {
        // 8254 read-back: bit 5 clear latches counts, bit 4 clear latches status.
        for (int i = 0; i < 3; ++i) {
          if (!(value & (2 << i))) continue;
          if (!(value & 0x20)) latch_count(i, edge);
          if (!(value & 0x10)) latch_status(i, edge);
        }
        return;
      }
      if (((value >> 4) & 3) == 0) {
        latch_count(sel, edge);
        return;
      }
      control_word(sel, value, edge);
      if (sel == 2) speaker_update(g_clock.now);
      return;
    }
    Channel& c = g.ch[channel];
    switch (c.access) {
      case 1:
        c.cr = value;
        break;
      case 2:
        c.cr = static_cast<uint16_t>(value << 8);
        break;
      default:
        if (!c.write_msb_next) {
          c.lsb_written = value;
          c.write_msb_next = true;
          if (c.mode == 0 && !c.awaiting_count) stop_counting(channel, edge);
          return;
        }
        c.write_msb_next = false;
        c.cr = static_cast<uint16_t>(c.lsb_written | (value << 8));
        break;
    }
    count_written(channel, edge);
    if (channel == 2) speaker_update(g_clock.now);
  }
};
constinit PitDevice g_device;

}  // namespace

void pit_reset() {
  g = Pit{};
  // As the BIOS leaves it: channel 0 at the standard rate, channel 1 on
  // refresh, channel 2 in mode 3 with the beep count, gate low.
  const uint8_t setup[3][2] = {{0x36, 0}, {0x54, 18}, {0xB6, 0}};
  for (int i = 0; i < 3; ++i) {
    Channel& c = g.ch[i];
    c.gate = i != 2;
    control_word(i, setup[i][0], 0);
    c.cr = i == 0 ? 0 : i == 1 ? 18 : 0x0533;
    count_written(i, -1);
  }
  g.tick_base = 0;
  g.tick_ref_edge = 0;
  map_ports(0x40, 4, &g_device);
}

uint16_t pit_peek(int channel) { return value_at(channel, edge_at(g_clock.now)); }
bool pit_out(int channel) { return out_at(channel, edge_at(g_clock.now)); }

namespace {
// The first edge after `edge` at which channel 0's OUT may rise. Exact for
// the square and rate modes; the others are not followed beyond the edge.
int64_t next_tick_edge(int64_t edge) {
  const Channel& c = g.ch[0];
  if (!c.counting) return INT64_MAX;  // nothing pends on a stopped channel
  int64_t until = edge + 1;
  if (c.mode == 2 || c.mode == 3) {
    const int64_t from = std::max(edge, g.tick_ref_edge);
    const uint64_t k = from > c.base ? static_cast<uint64_t>(from - c.base) : 0;
    const uint64_t next_period = ((k + c.off) / c.n + 1) * c.n - c.off;
    until = c.base + static_cast<int64_t>(next_period);
  }
  if (c.pending) until = std::min(until, c.pending_at);
  return until;
}
}  // namespace

namespace {
uint32_t ticks_at(int64_t edge) {
  apply_pending(0, edge);
  return g.tick_base + static_cast<uint32_t>(ticks_edges(g.ch[0], g.tick_ref_edge, edge));
}
}  // namespace

uint32_t pit_bios_ticks(ticks_t t) {
  const int64_t edge = edge_at(t);
  // Inside the span no pending count falls due, so there is nothing to apply.
  if (edge >= g.ticks_from && edge < g.ticks_until) return g.ticks_value;
  g.ticks_value = ticks_at(edge);
  g.ticks_from = edge;
  g.ticks_until = next_tick_edge(edge);
  return g.ticks_value;
}

uint32_t pit_bios_ticks_uncached(ticks_t t) {
  const Pit saved = g;
  const uint32_t v = ticks_at(edge_at(t));
  g = saved;
  return v;
}

ticks_t pit_bios_ticks_stable_until(ticks_t t) {
  (void)pit_bios_ticks(t);
  return g.ticks_until == INT64_MAX ? INT64_MAX : g.ticks_until * kTicksPerPitClock;
}

void pit_set_bios_ticks(uint32_t value, ticks_t t) {
  forget_ticks();
  const int64_t edge = edge_at(t);
  apply_pending(0, edge);
  // Keep the phase: edges after now count on from the new value.
  g.tick_base = value;
  g.tick_ref_edge = std::max(edge, g.tick_ref_edge);
}

void pit_set_gate2(bool level, ticks_t t) {
  Channel& c = g.ch[2];
  if (c.gate == level) return;
  const int64_t edge = edge_at(t);
  c.gate = level;
  if (!level) {
    // Modes 0, 2, 3, 4 stop counting while the gate is low.
    if (c.mode != 1 && c.mode != 5 && c.counting) stop_counting(2, edge);
    return;
  }
  switch (c.mode) {
    case 0:
    case 4:
      // Counting resumes where it stopped.
      if (!c.awaiting_count) {
        c.counting = true;
        c.base = edge;
        c.n = reload_of(c.frozen);
        c.off = 0;
        c.period_start = 0;
      }
      break;
    default:
      // A rising gate is a trigger: reload on the next clock.
      if (!c.awaiting_count) {
        c.pending = false;
        start_segment(c, edge + 1, reload_of(c.cr), 0);
        c.armed = false;
      }
      break;
  }
}

bool pit_can_run_latched_polls(int channel) {
  if (channel < 0 || channel > 2) return false;
  if (port_device(0x43) != &g_device || port_device(static_cast<uint16_t>(0x40 + channel)) != &g_device)
    return false;
  const Channel& c = g.ch[channel];
  return c.access == 3 && c.latch_bytes == 0 && !c.status_latched;
}

namespace {
// The state both count bytes of a latched read leave.
void latch_read_back(Channel& c, uint16_t count) {
  c.latch = count;
  c.latch_bytes = 0;
  c.read_msb_next = false;
}
}  // namespace

uint16_t pit_latched_read(int channel, ticks_t latch_time) {
  const uint16_t count = value_at(channel, edge_at(latch_time));
  latch_read_back(g.ch[channel], count);
  return count;
}

LatchedPollRun pit_run_latched_polls(int channel, ticks_t first_latch, uint64_t max_polls,
                                     uint16_t divisor, uint16_t quotient) {
  constexpr ticks_t spacing = kLatchedPollTicks;
  auto edge_of = [&](uint64_t k) {
    return edge_at(first_latch + static_cast<ticks_t>(k) * spacing);
  };
  // The first poll that latches at or after edge e.
  auto first_poll_at = [&](int64_t e) -> uint64_t {
    const ticks_t t = e * kTicksPerPitClock - first_latch;
    return t <= 0 ? 0 : static_cast<uint64_t>((t + spacing - 1) / spacing);
  };
  // Only the polls where the count may leave the quotient's range are
  // evaluated: where it falls below the range inside a steady stretch, or
  // where the stretch ends (a reload, a pending count taking over).
  const uint32_t range_floor = static_cast<uint32_t>(quotient) * divisor;
  LatchedPollRun r;
  uint64_t k = 0;
  for (;;) {
    const int64_t e = edge_of(k);
    const uint16_t v = value_at(channel, e);
    if (v / divisor != quotient) {
      r = {k + 1, true, v};
      break;
    }
    const Stretch s = stretch_from(channel, e, v);
    uint64_t next = max_polls;
    const int64_t below = e + static_cast<int64_t>((v - range_floor) / std::max<uint32_t>(s.step, 1)) + 1;
    if (s.step != 0 && below <= s.last) {
      next = first_poll_at(below);
    } else if (s.last != INT64_MAX) {
      next = first_poll_at(s.last + 1);
    }
    if (next >= max_polls) {
      // Every poll up to the last reads inside the range: the last one's
      // count is what the latch holds.
      const uint16_t last = value_at(channel, edge_of(max_polls - 1));
      r = {max_polls, last / divisor != quotient, last};
      break;
    }
    k = next;
  }
  latch_read_back(g.ch[channel], r.count);
  return r;
}

double pit_channel2_square_hz() {
  const Channel& c = g.ch[2];
  if (c.mode != 3 || c.awaiting_count) return 0;
  return static_cast<double>(kPitHz) / reload_of(c.cr);
}

}  // namespace pc::detail
