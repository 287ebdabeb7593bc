// bench-libs: station pc synth
// Decode speed of the orbiting-satellite screen: a 10-minute NOAA APT pass
// (1200 lines on the 2400 Hz AM subcarrier) synthesized, then the built
// vorda53 started headless on it the way a user would run it, timed from
// outside. Prints the clock time decoded per second of wall time and of CPU
// time, with the PSNR of channel A of the saved strip as a check that the
// run really decoded the pass.
//
//   build-x/bench/bench_receive_apt [BUILD_DIR] [SOURCE_DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "synth/compare.hpp"
#include "synth/modes.hpp"
#include "synth/picture.hpp"
#include "synth/signal.hpp"
#include "synth/test_pictures.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 1200;  // 10 minutes at 2 lines a second

double child_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    dup2(fileno(stdout), 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  const fs::path source = argc > 2 ? fs::path(argv[2]) : build.parent_path();
  const fs::path work = fs::temp_directory_path() / "bench_receive_apt";
  fs::remove_all(work);
  fs::create_directories(work / "C");

  // The pass: full-scale subcarrier, no noise.
  const synth::Mode mode = *synth::parse_mode("apt");
  synth::ModeOptions mo;
  mo.lines = kLines;
  const synth::Picture sent = synth::prepare_picture(mode, synth::photo_like(909, 1200), mo);
  synth::Options opt;
  opt.amplitude = 1.0;
  opt.lead_silence_s = 0.5;
  opt.trail_silence_s = 0.5;
  const std::vector<float> audio = synth::render(synth::build_timeline(mode, sent, mo), opt);
  const fs::path wav = work / "apt10.wav";
  synth::write_wav(wav.string(), audio, opt.sample_rate);
  const double audio_seconds = static_cast<double>(audio.size()) / opt.sample_rate;

  // The station: orbiting-satellite screen, input 3 (AM), autosave and milling on.
  vorda::Config c = vorda::setup_defaults();
  c.bgidriver = "VGA32K";
  c.Grafmode = 4;
  c.call = "OZ9TST";
  c.modemtype = 1;
  c.Base = 0x378;
  c.startMenu = 8;
  c.delay(5, 8) = 3;
  c.delay(3, 7) = 1;
  c.delay(4, 7) = 1;
  const std::vector<uint8_t> bytes = vorda::encode_config(c);
  std::ofstream(work / "C" / "VORDA53.CFG", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  fs::copy_file(source / "drivers" / "VGA32K.B4", work / "C" / "VGA32K.BGI");
  // E ends the strip just before the pass does; autosave keeps it.
  std::ofstream(work / "keys.txt") << audio_seconds - 2 << " e\n";

  const double cpu_before = child_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const int code = run({(build / "vorda53").string(), "--headless", "--audio-in", wav.string(),
                        "--drive", "C=" + (work / "C").string(), "--keys",
                        (work / "keys.txt").string(), "--until", std::to_string(audio_seconds + 1)},
                       work / "run.log");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = child_cpu_seconds() - cpu_before;
  if (code != 0) {
    std::fprintf(stderr, "vorda53 ended with %d, see %s\n", code, (work / "run.log").c_str());
    return 1;
  }

  double psnr = 0;
  const fs::path strip = work / "C" / "-ORBI000.BMP";
  if (fs::exists(strip)) {
    synth::CompareOptions co;
    co.region = {215, 0, 220, kLines / 3 + 6};
    co.scale_x = 440.0 / 2080.0;
    co.scale_y = 1.0 / 3.0;
    co.max_shift_x = 40;
    co.max_shift_y = 4;
    co.gray = true;
    psnr = synth::compare_pictures(sent, synth::load_picture(strip.string()), co).psnr;
  }
  std::printf("APT pass of %.1f s: wall %.2f s (%.1f x real time), CPU %.2f s (%.1f x real time), "
              "channel A %.2f dB PSNR\n",
              audio_seconds, wall, audio_seconds / wall, cpu, audio_seconds / cpu, psnr);
  return psnr > 0 ? 0 : 1;
}
