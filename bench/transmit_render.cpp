// bench-libs: station radio pc synth
// Render speed of the transmit engines, in-process: the picture on the
// screen, the VORDA box on the printer port writing the transmitted audio
// to a WAV file at 11025 Hz, and the engine run as the transmit screens run
// it. The figure is audio seconds per second of real time ("x_realtime").
//
//   bench_transmit_render                        both cases
//   bench_transmit_render --benchmark_filter=M1
//
// Pin it to one core from outside (taskset -c N) for figures on one core.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "station/state_registry.h"
#include "synth/picture.hpp"
#include "synth/test_pictures.hpp"
#include "transmit/fax_send.h"
#include "transmit/sstv_send.h"

namespace fs = std::filesystem;

namespace {

fs::path work_dir() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "transmit_bench_XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    std::ofstream(fs::path(t) / "BENCH.BGI")
        << "PCGRAPH DRIVER 1\ncolours 32768\nmode 4 640 480\npages 2\n";
    return fs::path(t);
  }();
  return dir;
}

// The station as a transmit screen leaves it for `mode`, the landscape drawn
// over the area the engine sends, the box keyed, no Morse calls.
std::unique_ptr<radio::AudioSink> set_up_station(uint8_t mode) {
  pc::reset_machine();
  pc::dos::map_drive('C', work_dir().string());
  pc::dos::set_current_drive('C');
  vorda::reset_program_state();
  vorda::config = vorda::setup_defaults();
  vorda::config.bgidriver = "BENCH";
  vorda::config.Grafmode = 4;
  vorda::config.modemtype = 1;
  vorda::config.Base = 0x378;
  vorda::config.call = "OZ9TST";
  for (int row = 1; row <= 16; ++row) {
    vorda::config.delay(1, row) = 300;
    vorda::config.delay(2, row) = 450;
    vorda::config.delay(5, row) = 1;
  }
  vorda::core.delay_unit = static_cast<uint16_t>(vorda::config.bus_speed / 3 + 1);
  pc::set_bus_speed_mhz(vorda::config.bus_speed);
  vorda::register_driver(vorda::config.bgidriver);
  vorda::open_graphics();
  vorda::core.mode = mode;
  vorda::core.interlace = 6;
  vorda::set_mode_parameters(mode);
  vorda::set_sstv_transmit_parameters(mode);
  vorda::program_receive_line_clock();

  const bool sstv = vorda::is_colour_sstv(mode);
  const int w = sstv ? 320 : 640, h = sstv ? 240 : 458;
  const synth::Picture p = synth::photo_like(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = p.at(x, y);
      pc::graph::put_pixel(x, y, vorda::rgb15(c[0] >> 3, c[1] >> 3, c[2] >> 3));
    }

  std::string error;
  std::unique_ptr<radio::AudioSink> sink =
      radio::open_file_sink((work_dir() / "TX.WAV").string(), 11025, error);
  if (!sink) std::abort();
  radio::InterfaceSettings s;
  s.modemtype = 1;
  s.base = 0x378;
  radio::attach_interface(s, nullptr, sink.get(), nullptr);
  pc::set_input_end(INT64_MAX);
  vorda::transmit_on();
  return sink;
}

void render(benchmark::State& state, uint8_t mode, const std::function<void()>& send) {
  double audio_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<radio::AudioSink> sink = set_up_station(mode);
    const double start = pc::now_seconds();
    state.ResumeTiming();
    send();
    vorda::tone_off();
    radio::detach_interface();
    sink->finish();
    audio_s = pc::now_seconds() - start;
  }
  state.counters["audio_s"] = audio_s;
  state.counters["x_realtime"] =
      benchmark::Counter(audio_s, benchmark::Counter::kIsIterationInvariantRate);
}

// Melody, VIS code, 15 header lines and the 240 picture lines.
void M1Transmission(benchmark::State& state) {
  render(state, 27, [] { vorda::send_colour_sstv(); });
}
BENCHMARK(M1Transmission)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// Whole 120 LPM transmissions (start, phasing, banner, the screen's 458
// rows as 550 lines with interlace 6, stop) one after the other until ten
// minutes of audio are out.
void Fax120TenMinutes(benchmark::State& state) {
  render(state, 4, [] {
    const double start = pc::now_seconds();
    while (pc::now_seconds() - start < 600) vorda::send_fax(false);
  });
}
BENCHMARK(Fax120TenMinutes)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
