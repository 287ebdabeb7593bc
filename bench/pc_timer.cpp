// bench-libs: pc
// The receive loops' hot path: one timer read (latch, low byte, high byte),
// each access spending its bus cycle on the clock.
#include <benchmark/benchmark.h>

#include <climits>

#include "pc/bios.h"
#include "pc/board.h"
#include "pc/clock.h"
#include "pc/poll.h"
#include "pc/ports.h"

namespace {

void BM_TimerRead(benchmark::State& state) {
  pc::detail::reset_core();
  pc::outb(0x43, 0x36);
  pc::outb(0x40, 0xFF);
  pc::outb(0x40, 0xFF);
  unsigned sum = 0;
  for (auto _ : state) {
    pc::outb(0x43, 0x06);
    const uint8_t lo = pc::inb(0x40);
    const uint8_t hi = pc::inb(0x40);
    sum += static_cast<unsigned>(lo | hi << 8);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["clock_s"] = pc::now_seconds();
}
BENCHMARK(BM_TimerRead);

// The pixel wait of a receive loop: read until the quotient changes.
void BM_PixelWait(benchmark::State& state) {
  pc::detail::reset_core();
  pc::outb(0x43, 0x36);
  pc::outb(0x40, 0xFF);
  pc::outb(0x40, 0xFF);
  const uint16_t step = 1193182 / ((640 * 120) / 125);  // 120 lines a minute
  auto read = [] {
    pc::outb(0x43, 0x06);
    const uint8_t lo = pc::inb(0x40);
    const uint8_t hi = pc::inb(0x40);
    return static_cast<uint16_t>(lo | hi << 8);
  };
  uint16_t last = read() / step;
  for (auto _ : state) {
    uint16_t q;
    while ((q = read() / step) == last) {
    }
    last = q;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["clock_s"] = pc::now_seconds();
}
BENCHMARK(BM_PixelWait);

// The same wait as the receive loops make it: one call that works out the
// polls (with cli and sti around each read, as read_timer brackets it).
void BM_PixelWaitComputed(benchmark::State& state) {
  pc::detail::reset_core();
  pc::outb(0x43, 0x36);
  pc::outb(0x40, 0xFF);
  pc::outb(0x40, 0xFF);
  const uint16_t step = 1193182 / ((640 * 120) / 125);
  uint16_t last = pc::read_timer_latched(0x06) / step;
  for (auto _ : state) last = pc::poll_timer_latched(0x06, step, last) / step;
  state.SetItemsProcessed(state.iterations());
  state.counters["clock_s"] = pc::now_seconds();
}
BENCHMARK(BM_PixelWaitComputed);

// A comparator on a 1900 Hz tone: a modem-status change every half period.
class Tone : public pc::ModemStatusSource {
 public:
  static constexpr pc::ticks_t kHalf = pc::kTicksPerSecond / 3800;
  uint8_t lines(pc::ticks_t t) override { return (t / kHalf) % 2 ? 0x10 : 0x00; }
  pc::ticks_t next_change_after(pc::ticks_t t) override { return (t / kHalf + 1) * kHalf; }
};

void hamcom_like_handler() {
  pc::outb(0x43, 0x86);
  pc::inb(0x42);
  pc::inb(0x42);
  const uint8_t v = pc::inb(0x61);
  pc::outb(0x61, v & 0xFE);
  pc::outb(0x61, v | 0x01);
  pc::inb(0x2FE);
  pc::outb(0x20, 0x63);
  pc::outb(0x2FC, 9);
}

// One second of clock time of a receive loop on the serial interface: the
// timer polled with 3800 interrupts a second. Reports clock seconds per
// real second.
void BM_SerialReceiveSecond(benchmark::State& state) {
  pc::detail::reset_core();
  Tone tone;
  pc::attach_uart(0x2F8, 3, &tone);
  pc::set_vector(0x0B, hamcom_like_handler);
  pc::outb(0x2F9, 8);
  pc::outb(0x2FC, 9);
  pc::outb(0x21, pc::inb(0x21) & ~0x08);
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 0xFF);
  pc::outb(0x42, 0xFF);
  pc::outb(0x61, 0x01);
  const bool computed = state.range(0) != 0;
  const uint16_t step = 546;  // a Martin M1 pixel
  uint16_t last = 0;
  for (auto _ : state) {
    const pc::ticks_t end = pc::now() + pc::kTicksPerSecond;
    while (pc::now() < end) {
      if (computed) {
        last = pc::poll_timer_latched(0x06, step, last) / step;
      } else {
        pc::outb(0x43, 0x06);
        benchmark::DoNotOptimize(pc::inb(0x40));
        benchmark::DoNotOptimize(pc::inb(0x40));
      }
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Argument 0: the reads stepped through the ports; 1: the pixel waits computed.
BENCHMARK(BM_SerialReceiveSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
