// bench-libs: station radio pc synth
// Decode speed of the receive screens on recordings, in-process: the
// virtual PC with the VORDA box fed from memory, the screen entered the way
// the main loop enters it and ended by the clock at the end of the audio.
// The figure is audio seconds per second of real time ("x_realtime").
//
//   bench_receive_decode                     all cases
//   bench_receive_decode --benchmark_filter=M1
//   perf record -g bench_receive_decode --benchmark_filter=Fax   (where the time goes)
//
// Pin it to one core from outside (taskset -c N) for figures on one core.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "receive/common.h"
#include "receive/fax_bw.h"
#include "receive/sstv_bw.h"
#include "receive/sstv_colour.h"
#include "station/state_registry.h"
#include "synth/modes.hpp"
#include "synth/signal.hpp"
#include "synth/test_pictures.hpp"

namespace fs = std::filesystem;

namespace {

struct Audio {
  std::vector<float> samples;
  double rate = 11025;
  double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

const Audio& m1_recording() {
  static const Audio a = [] {
    synth::Options opt;
    opt.lead_silence_s = 1.0;
    opt.trail_silence_s = 1.0;
    Audio out;
    out.samples = synth::synthesize(*synth::parse_mode("m1"), synth::photo_like(320, 256), opt);
    return out;
  }();
  return a;
}

// Ten minutes of 120 LPM fax: start tone, 30 s phasing, picture, stop tone.
const Audio& fax_recording() {
  static const Audio a = [] {
    synth::Options opt;
    opt.lead_silence_s = 0.5;
    synth::ModeOptions mo;
    mo.lines = 2 * (600 - 51);
    Audio out;
    out.samples =
        synth::synthesize(*synth::parse_mode("fax120"), synth::photo_like(1810, 905), opt, mo);
    return out;
  }();
  return a;
}

fs::path drive_c() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "receive_bench_XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    std::ofstream(fs::path(t) / "BENCH.BGI")
        << "PCGRAPH DRIVER 1\ncolours 32768\nmode 4 640 480\npages 2\n";
    return fs::path(t);
  }();
  return dir;
}

// The station as the program's start-up leaves it for `mode`, with the box
// on the printer port and the clock set to end with the audio.
void set_up_station(uint8_t mode, radio::AudioSource* source, double seconds) {
  pc::reset_machine();
  pc::dos::map_drive('C', drive_c().string());
  pc::dos::set_current_drive('C');
  for (const auto& e : fs::directory_iterator(drive_c()))
    if (e.path().extension() == ".BMP" || e.path().filename() == "VORDA.LSF" ||
        e.path().filename() == "SCRIMAGE.IMG")
      fs::remove(e.path());
  vorda::reset_program_state();
  vorda::config = vorda::setup_defaults();
  vorda::config.bgidriver = "BENCH";
  vorda::config.Grafmode = 4;
  vorda::config.modemtype = 1;
  vorda::config.Base = 0x378;
  vorda::config.autostartflag = 1;
  vorda::config.autosave = 1;
  for (int row = 1; row <= 16; ++row) {
    vorda::config.delay(1, row) = 300;
    vorda::config.delay(5, row) = 1;
  }
  vorda::core.delay_unit = static_cast<uint16_t>(vorda::config.bus_speed / 3 + 1);
  pc::set_bus_speed_mhz(vorda::config.bus_speed);
  vorda::register_driver(vorda::config.bgidriver);
  vorda::core.mode = mode;
  vorda::core.second_mode = mode;
  vorda::core.interlace = 1;
  vorda::set_mode_parameters(mode);
  vorda::program_receive_line_clock();
  radio::InterfaceSettings s;
  s.modemtype = 1;
  s.base = 0x378;
  radio::attach_interface(s, source, nullptr, nullptr);
  pc::ClockSettings clock;
  clock.until = pc::now() + pc::seconds_to_ticks(seconds);
  pc::configure_clock(clock);
}

void decode(benchmark::State& state, const Audio& audio, uint8_t mode,
            void (*screen)()) {
  for (auto _ : state) {
    state.PauseTiming();
    radio::MemorySource source(audio.rate, audio.samples);
    set_up_station(mode, &source, audio.seconds());
    state.ResumeTiming();
    try {
      screen();
    } catch (const pc::Halt&) {
    }
    state.PauseTiming();
    radio::detach_interface();
    state.ResumeTiming();
  }
  state.counters["audio_s"] = audio.seconds();
  state.counters["x_realtime"] =
      benchmark::Counter(audio.seconds(), benchmark::Counter::kIsIterationInvariantRate);
}

void M1ColourSstv(benchmark::State& state) {
  decode(state, m1_recording(), 27, vorda::colour_sstv_receive);
}
BENCHMARK(M1ColourSstv)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void Fax120TenMinutes(benchmark::State& state) {
  decode(state, fax_recording(), 4, vorda::bw_fax_receive);
}
BENCHMARK(Fax120TenMinutes)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
