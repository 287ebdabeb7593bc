// bench-libs: radio pc
// Cost of the interface boxes per second of audio, as a multiple of real
// time: the VORDA box read the way a receive screen does (one converted
// sample and one sync test per 0.45 ms pixel), and the HAMCOM comparator
// feeding the period handler at every zero crossing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "radio/audio.h"
#include "radio/interface.h"

namespace {

constexpr double kSeconds = 20;
constexpr uint16_t kLpt = 0x378, kCom = 0x2F8;

// Picture-like FM audio: a new tone between 1500 and 2300 Hz every pixel,
// a 1200 Hz sync every 0.45 s, with a little noise.
std::vector<float> picture_audio(double rate) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> tone(1500, 2300);
  std::normal_distribution<double> noise(0, 0.02);
  std::vector<float> x(static_cast<size_t>(kSeconds * rate));
  double phase = 0, hz = 1500;
  const auto pixel = static_cast<size_t>(0.00045 * rate);
  for (size_t n = 0; n < x.size(); ++n) {
    if (n % pixel == 0) hz = (n % static_cast<size_t>(0.45 * rate)) < 10 * pixel ? 1200 : tone(rng);
    phase += 2 * M_PI * hz / rate;
    x[n] = static_cast<float>(0.5 * std::sin(phase) + noise(rng));
  }
  return x;
}

// Made once per rate: the runs are restarted every 18 s of audio, and the
// figures are about the box, not about making its audio.
const std::vector<float>& audio_for(double rate) {
  static std::map<double, std::vector<float>> made;
  auto it = made.find(rate);
  if (it == made.end()) it = made.emplace(rate, picture_audio(rate)).first;
  return it->second;
}

struct Run {
  radio::MemorySource source;
  Run(int modemtype, double rate) : source(rate, audio_for(rate)) {
    pc::reset_machine();
    radio::InterfaceSettings s;
    s.modemtype = modemtype;
    s.base = modemtype == 3 ? kCom : kLpt;
    s.irq = 3;
    radio::attach_interface(s, &source, nullptr, nullptr);
  }
  ~Run() {
    radio::detach_interface();
    pc::reset_machine();
  }
};

int vorda_read_sample() {
  const uint8_t d = pc::inb(kLpt);
  pc::outb(kLpt, d | 0x01);
  pc::delay_loop(48);
  pc::outb(kLpt, d & 0xFE);
  pc::delay_loop(48);
  pc::outb(kLpt, (d & 0xFE) | 0x02);
  pc::delay_loop(48);
  const uint8_t s = pc::inb(kLpt + 1);
  return (((s >> 7) & 1) | ((s >> 3) & 1) << 1 | ((s >> 4) & 1) << 2 | ((s >> 5) & 1) << 3 |
          ((s >> 6) & 1) << 4) ^ 31;
}

void VordaBoxPerAudioSecond(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  auto run = std::make_unique<Run>(1, rate);
  pc::outb(kLpt, 32);
  const pc::ticks_t pixel = pc::seconds_to_ticks(0.00045);
  pc::ticks_t next = pc::now();
  int sum = 0;
  for (auto _ : state) {
    const pc::ticks_t second_end = pc::now() + pc::kTicksPerSecond;
    while (pc::now() < second_end) {
      next += pixel;
      if (next > pc::now()) pc::spend(next - pc::now());
      sum += vorda_read_sample();
      sum += (pc::inb(kLpt + 2) & 2) == 0;
    }
    if (pc::now_seconds() > kSeconds - 1.5) {
      state.PauseTiming();
      run.reset();
      run = std::make_unique<Run>(1, rate);
      pc::outb(kLpt, 32);
      next = pc::now();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(VordaBoxPerAudioSecond)->Arg(8000)->Arg(11025)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// A detector waiting for the sync pulse polls the control port as fast as
// the bus allows: a million reads per second of audio.
void VordaSyncPollPerAudioSecond(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  auto run = std::make_unique<Run>(1, rate);
  pc::outb(kLpt, 32);
  int sum = 0;
  for (auto _ : state) {
    const pc::ticks_t second_end = pc::now() + pc::kTicksPerSecond;
    while (pc::now() < second_end) sum += (pc::inb(kLpt + 2) & 2) == 0;
    if (pc::now_seconds() > kSeconds - 1.5) {
      state.PauseTiming();
      run.reset();
      run = std::make_unique<Run>(1, rate);
      pc::outb(kLpt, 32);
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(VordaSyncPollPerAudioSecond)->Arg(11025)->Arg(48000)->Unit(benchmark::kMillisecond);

uint16_t g_period = 800;
void period_handler() {
  pc::cli();
  pc::outb(0x43, 0x86);
  const uint8_t lo = pc::inb(0x42), hi = pc::inb(0x42);
  const uint8_t v = pc::inb(0x61);
  pc::outb(0x61, v & 0xFE);
  pc::outb(0x61, v | 0x01);
  pc::sti();
  g_period = static_cast<uint16_t>((static_cast<uint16_t>(0xFFFF - (lo | hi << 8)) + g_period) / 2);
  pc::inb(kCom + 6);
  pc::outb(0x20, 0x63);
  pc::outb(kCom + 4, 9);
}

void HamcomBoxPerAudioSecond(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  auto setup = [] {
    pc::set_vector(8 + 3, period_handler);
    pc::outb(kCom + 1, 8);
    pc::outb(kCom + 4, 9);
    pc::outb(0x21, pc::inb(0x21) & ~(1 << 3));
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, 0xFF);
    pc::outb(0x42, 0xFF);
    pc::outb(0x61, (pc::inb(0x61) & 0xFC) | 1);
    pc::sti();
  };
  auto run = std::make_unique<Run>(3, rate);
  setup();
  for (auto _ : state) {
    const pc::ticks_t second_end = pc::now() + pc::kTicksPerSecond;
    // The main flow polls the pixel clock meanwhile.
    while (pc::now() < second_end) pc::spend(pc::seconds_to_ticks(0.00045));
    if (pc::now_seconds() > kSeconds - 1.5) {
      state.PauseTiming();
      run.reset();
      run = std::make_unique<Run>(3, rate);
      setup();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(g_period);
  state.counters["x_realtime"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(HamcomBoxPerAudioSecond)->Arg(11025)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
