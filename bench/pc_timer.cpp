// bench-libs: pc
// The receive loops' hot path: one timer read (latch, low byte, high byte),
// each access spending its bus cycle on the clock.
#include <benchmark/benchmark.h>

#include "pc/board.h"
#include "pc/clock.h"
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

}  // namespace

BENCHMARK_MAIN();
