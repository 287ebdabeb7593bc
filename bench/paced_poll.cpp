// bench-libs: pc
// A live-paced run that only polls the timer, for measuring with GNU time:
//   /usr/bin/time -v build/bench_paced_poll 10
// It should take its clock seconds in real time and little of one core.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pc/board.h"
#include "pc/clock.h"
#include "pc/ports.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  pc::detail::reset_core();
  long services = 0;
  pc::set_service_hook([&] { ++services; });
  pc::ClockSettings settings;
  settings.paced = true;
  pc::configure_clock(settings);

  pc::outb(0x43, 0x36);
  pc::outb(0x40, 0xFF);
  pc::outb(0x40, 0xFF);
  const auto start = std::chrono::steady_clock::now();
  const pc::ticks_t end = pc::seconds_to_ticks(seconds);
  long reads = 0;
  unsigned sum = 0;
  while (pc::now() < end) {
    pc::outb(0x43, 0x06);
    const uint8_t lo = pc::inb(0x40);
    const uint8_t hi = pc::inb(0x40);
    sum += static_cast<unsigned>(lo | hi << 8);
    ++reads;
  }
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("clock %.3f s, real %.3f s (%+.2f %%), %ld timer reads, %ld host services (%u)\n",
              pc::now_seconds(), real, (real / seconds - 1) * 100, reads, services, sum & 1);
  return 0;
}
