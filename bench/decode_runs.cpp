// bench-libs: station pc synth
// Whole-station figures: the built vorda53 started headless on recordings
// made by the test-signal synthesizer, the way a user would run it, and
// timed from outside.
//
//   speed  decode speed of each mode's recording as a multiple of real time
//          (wall clock and user+system CPU of the child), with the PSNR of
//          the received picture as a check that the run really decoded it;
//   live   --realtime runs: CPU seconds per second of audio and % of a core;
//   snr    the lowest SNR (white noise in 3 kHz) at which Martin M1 and
//          120 LPM fax still reach 20 dB PSNR: 3 dB steps down, then 1 dB;
//   sweep  fax (120 and 240 LPM), NOAA APT and WEFAX against noise and the
//          sound card's clock error: picture quality, where the line starts,
//          how soon APT locks, the slant, whether the stop signal is painted
//          and whether the pictures are started, stopped and saved;
//   noise  30 minutes of noise (white at three levels, speech band) on the
//          fax, orbiting- and geostationary-satellite screens: pictures
//          started or saved on noise alone.
//
// Pin it to one core from outside (taskset -c N); the runs inherit that.
// bench/run_benchmarks.sh builds everything and calls it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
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

struct Paths {
  fs::path bin;     // folder holding vorda53
  fs::path source;  // source tree, for drivers/
  fs::path work;    // recordings and run folders
};
Paths paths;
// Silence before the first signal of every recording. Not a round figure on
// purpose: a synthesized fax start alternation whose edges fall exactly on
// the station's sampling instants (leads that are whole multiples of
// 1/600 s) is missed for all its five seconds, which a real off-air start
// tone, with its random phase and drifting clock, rarely does for long.
double lead_silence_s = 1.2345;
int repeats = 3;  // decode runs per recording; the fastest is reported

// ---------------------------------------------------------------- recordings

struct Recording {
  fs::path wav;
  synth::Picture sent;
  double seconds = 0;
};

struct RecordingSpec {
  std::string mode;  // synthesizer mode name
  bool fax_size = false;  // the 1810 x 905 test picture instead of 320 x 256
  std::optional<int> lines;
  int copies = 1;  // the picture sent this many times in a row
  std::optional<double> snr_db;
  uint64_t seed = 1;
  // The AM subcarrier at full scale (white reads 31 on the box, as an
  // operator sets the level for the satellites); FM tones at half scale.
  double amplitude = 0.5;
  bool phasing_inverted = false;  // WEFAX: white phasing lines, black pulse
  int apt_first_line = 0;
  double rate = 11025;
  double ppm = 0;                // sound card clock error
  std::optional<double> lead;    // silence before the signal (default lead_silence_s)
};

RecordingSpec spec_of(const std::string& mode, bool fax_size, std::optional<int> lines = std::nullopt,
                      int copies = 1) {
  RecordingSpec s;
  s.mode = mode;
  s.fax_size = fax_size;
  s.lines = lines;
  s.copies = copies;
  return s;
}

// Noise peaks beyond full scale would clip in the 16-bit file and change the
// SNR; scale signal and noise together instead, as the synth tool does.
void fit_full_scale(std::vector<float>& audio) {
  float peak = 0;
  for (float s : audio) peak = std::max(peak, std::fabs(s));
  if (peak > 0.98f)
    for (float& s : audio) s *= 0.98f / peak;
}

Recording make_recording(const std::string& name, const RecordingSpec& spec) {
  const synth::Mode mode = *synth::parse_mode(spec.mode);
  synth::ModeOptions mo;
  mo.lines = spec.lines;
  mo.phasing_inverted = spec.phasing_inverted;
  mo.apt_first_line = spec.apt_first_line;
  const synth::Picture input =
      spec.fax_size ? synth::photo_like(1810, 905) : synth::photo_like(320, 256);
  Recording r;
  r.sent = synth::prepare_picture(mode, input, mo);
  std::vector<float> audio;
  for (int i = 0; i < spec.copies; ++i) {
    synth::Options o;
    o.snr_db = spec.snr_db;
    o.noise_seed = spec.seed + static_cast<uint64_t>(i);
    o.amplitude = spec.amplitude;
    o.sample_rate = spec.rate;
    o.rate_error_ppm = spec.ppm;
    o.lead_silence_s = i == 0 ? spec.lead.value_or(lead_silence_s) : 0.0;
    o.trail_silence_s = i + 1 == spec.copies ? 1.0 : 0.0;
    const std::vector<float> one = synth::render(synth::build_timeline(mode, r.sent, mo), o);
    audio.insert(audio.end(), one.begin(), one.end());
  }
  fit_full_scale(audio);
  synth::save_picture(r.sent, (paths.work / (name + "_sent.bmp")).string());
  r.wav = paths.work / (name + ".wav");
  synth::write_wav(r.wav.string(), audio, spec.rate);
  r.seconds = static_cast<double>(audio.size()) / spec.rate;
  return r;
}

// Band-wide white noise and nothing else: the station waiting for a picture.
Recording noise_recording(const std::string& name, double seconds) {
  std::mt19937_64 rng(7);
  std::normal_distribution<float> n(0.0f, 0.15f);
  std::vector<float> audio(static_cast<size_t>(seconds * 11025.0));
  for (float& s : audio) s = std::clamp(n(rng), -0.98f, 0.98f);
  Recording r;
  r.wav = paths.work / (name + ".wav");
  synth::write_wav(r.wav.string(), audio, 11025.0);
  r.seconds = seconds;
  return r;
}

// ---------------------------------------------------------------- station runs

struct Station {
  int start_mode = 4;
  int modemtype = 1;  // 1 the VORDA interface, 3 HAMCOM
  bool satellites = false;  // the AM input for modes 7 and 8
  bool milling = false;     // the satellites' milling option
  std::vector<std::string> keys;
};

// The station as an operator would set it up for receiving: fax start tone
// 300 Hz and stop tone 450 Hz (IOC 576), input 1 everywhere, no timer
// offsets, autostart and autosave on.
vorda::Config station_config(const Station& st) {
  vorda::Config c = vorda::setup_defaults();
  c.bgidriver = "VGA32K";
  c.Grafmode = 4;
  c.call = "OZ9BEN";
  c.modemtype = static_cast<uint8_t>(st.modemtype);
  c.Base = 0x378;
  if (st.modemtype == 3) {
    c.Base = 0x3F8;
    c.IRQ_nr = 4;
    c.baud = 9600;
    c.baandbredde = 2;
  }
  c.startMenu = static_cast<uint8_t>(st.start_mode);
  c.autostartflag = 1;
  c.autosave = 1;
  for (int row = 1; row <= 16; ++row) {
    c.delay(1, row) = 300;
    c.delay(2, row) = 450;
    c.delay(3, row) = 300;
    c.delay(4, row) = 450;
    c.delay(5, row) = 1;
    c.delay(7, row) = 0;
    c.delay(8, row) = 0;
  }
  if (st.satellites) {
    // The satellites on the VORDA box's first AM input; row 7 holds the
    // satellite options: no beeps, autosave on, timed save off, milling as asked.
    c.delay(5, 7) = 3;
    c.delay(5, 8) = 3;
    c.delay(2, 7) = 0;
    c.delay(3, 7) = 1;
    c.delay(4, 7) = st.milling ? 1 : 0;
    c.delay(8, 7) = 0;
  }
  return c;
}

struct RunResult {
  int exit_code = -1;
  double wall_s = 0, user_s = 0, sys_s = 0;
  long max_rss_kb = 0;
  fs::path folder, drive, screenshot;
  std::map<std::string, std::string> state;
  std::string output;
  double cpu_s() const { return user_s + sys_s; }
};

void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

volatile sig_atomic_t child_pid = 0;

// The whole group: GNU time and the station under it.
void kill_child(int) {
  if (child_pid > 0) ::kill(-child_pid, SIGKILL);
}

RunResult run_station(const std::string& name, const Station& st, const fs::path& wav,
                      double until_s, bool realtime, unsigned timeout_s) {
  RunResult r;
  r.folder = paths.work / ("run_" + name);
  fs::remove_all(r.folder);
  r.drive = r.folder / "c";
  fs::create_directories(r.drive);
  const std::vector<uint8_t> cfg = vorda::encode_config(station_config(st));
  spill(r.drive / vorda::kConfigFileName, std::string(cfg.begin(), cfg.end()));
  fs::copy_file(paths.source / "drivers" / "VGA32K.B4", r.drive / "VGA32K.BGI");

  // The peak memory comes from GNU time: a child forked straight from this
  // process would count this process's pages as its own.
  const bool gnu_time = fs::exists("/usr/bin/time");
  const fs::path stats = r.folder / "time.txt";
  std::vector<std::string> argv;
  if (gnu_time) argv = {"/usr/bin/time", "-f", "%M", "-o", stats.string()};
  argv.insert(argv.end(), {(paths.bin / "vorda53").string(), "--headless",
                                   "--drive", "C=" + r.drive.string(),
                                   "--audio-in", wav.string(),
                                   realtime ? "--realtime" : "--fast",
                                   "--until", std::to_string(until_s)});
  if (!st.keys.empty()) {
    std::string script;
    for (const auto& k : st.keys) script += k + "\n";
    spill(r.folder / "keys.txt", script);
    argv.insert(argv.end(), {"--keys", (r.folder / "keys.txt").string()});
  }
  r.screenshot = r.folder / "screen.bmp";
  argv.insert(argv.end(), {"--screenshot", r.screenshot.string(), "--dump-state",
                           (r.folder / "state.txt").string()});

  // The child would print what is still buffered here a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::setpgid(0, 0);
    if (std::freopen((r.folder / "output.txt").c_str(), "w", stdout)) ::dup2(::fileno(stdout), 2);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("execv");
    ::_exit(127);
  }
  // A blocking wait keeps this process off the pinned core while the
  // station runs; the alarm only ends a run that hangs.
  child_pid = pid;
  ::signal(SIGALRM, kill_child);
  ::alarm(timeout_s);
  int status = 0;
  rusage ru{};
  while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  ::alarm(0);
  child_pid = 0;
  r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.user_s = static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
  r.sys_s = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
  r.max_rss_kb = gnu_time ? std::atol(slurp(stats).c_str()) : 0;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = slurp(r.folder / "output.txt");
  std::istringstream lines(slurp(r.folder / "state.txt"));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) r.state[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return r;
}

// ---------------------------------------------------------------- comparison

// Where a received picture may be: the end-of-run screen or any BMP the
// station saved, each with the region and geometry the screen paints in.
struct Place {
  bool saved_file = false;  // false: the screenshot
  synth::CompareOptions options;
};

struct Check {
  double psnr = 0;
  std::string where = "no picture";
};

// The sent picture with its channels turned round: red as green, green as
// blue, blue as red, `turns` times.
synth::Picture channels_turned(const synth::Picture& p, int turns) {
  synth::Picture out = p;
  for (size_t i = 0; i + 2 < out.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c) out.rgb[i + static_cast<size_t>((c + turns) % 3)] = p.rgb[i + static_cast<size_t>(c)];
  return out;
}

Check best_match(const synth::Picture& sent, const RunResult& run, const std::vector<Place>& places,
                 bool any_channel_order = false) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(run.drive, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    if (ext == ".BMP") files.push_back(e.path());
  }
  Check best;
  std::vector<synth::Picture> orders = {sent};
  if (any_channel_order) orders = {sent, channels_turned(sent, 1), channels_turned(sent, 2)};
  auto try_one = [&](const fs::path& file, const synth::CompareOptions& co) {
    try {
      const synth::Picture received = synth::load_picture(file.string());
      for (size_t k = 0; k < orders.size(); ++k) {
        const synth::CompareResult c = synth::compare_pictures(orders[k], received, co);
        if (c.psnr <= best.psnr) continue;
        best.psnr = c.psnr;
        char where[200];
        std::snprintf(where, sizeof where, "%s (%d, %d) + (%d, %d), scale %.3f x %.3f",
                      file == run.screenshot ? "screen" : file.filename().c_str(), co.region.x,
                      co.region.y, c.shift_x, c.shift_y, c.scale_x, c.scale_y);
        best.where = where;
        if (k > 0) best.where += ", colours turned " + std::to_string(k);
      }
    } catch (const std::exception&) {
      // A region this picture does not have, or no overlap: not here.
    }
  };
  for (const Place& p : places) {
    if (p.saved_file) {
      for (const auto& f : files) try_one(f, p.options);
    } else if (fs::exists(run.screenshot)) {
      try_one(run.screenshot, p.options);
    }
  }
  return best;
}

// ---------------------------------------------------------------- the modes

struct Case {
  std::string name;     // as printed and as given to --only
  std::string label;
  std::string screen;   // the receive screen it needs
  RecordingSpec recording;
  Station station;
  std::vector<Place> places;
  bool any_channel_order = false;
};

synth::CompareOptions sstv_colour_at(int x, int y) {
  synth::CompareOptions co;
  co.region = {x, y, 320, 240};
  co.scale_x = 1;
  co.scale_y = 1;
  co.max_shift_x = 24;
  // In noise the mode detection needs more lines before the picture starts.
  co.max_shift_y = 64;
  return co;
}

std::vector<Place> colour_sstv_places() {
  synth::CompareOptions file = sstv_colour_at(0, 0);
  file.region = {0, 0, 0, 0};
  return {{false, sstv_colour_at(0, 0)}, {false, sstv_colour_at(0, 240)}, {true, file}};
}

// B/W SSTV cells: 8 s pictures in a 4 x 3 gallery of 160 x 150 cells,
// 32 s pictures in two 320 x 290 halves. The screen's pixel step is not the
// sent pixel time, hence the scale search.
std::vector<Place> bw_sstv_places(bool eight) {
  std::vector<Place> places;
  const int cells = eight ? 12 : 2;
  for (int i = 0; i < cells; ++i) {
    synth::CompareOptions co;
    co.region = eight ? synth::Region{160 * (i % 4), 150 * (i / 4), 160, 145}
                      : synth::Region{320 * i, 0, 320, 290};
    co.scale_x = eight ? 1.08 : 1.0;
    co.scale_y = 1;
    co.scale_search = 0.08;
    co.max_shift_x = 24;
    co.max_shift_y = 40;
    co.min_overlap = 0.4;
    co.gray = true;
    places.push_back({false, co});
  }
  return places;
}

// B/W and colour fax fill 640 columns with 620..655 samples a line,
// one row per line (interlace 1; colour: one row per three lines), below
// the phasing lines.
std::vector<Place> fax_places(int sent_width, int phasing_rows) {
  synth::CompareOptions co;
  co.region = {0, 0, 640, 449};
  // The search starts from the 620 samples of 120 and 240 LPM; starting in
  // the middle of the range lets it settle on a wrong shift.
  co.scale_x = 620.0 / sent_width;
  co.scale_y = 1;
  co.scale_search = 0.06;
  co.max_shift_x = 16;
  co.max_shift_y = phasing_rows + 30;
  co.min_overlap = 0.3;
  co.gray = true;
  synth::CompareOptions file = co;
  file.region = {0, 0, 640, 0};
  return {{false, co}, {true, file}};
}

int phasing_rows(int lpm) { return 30 * lpm / 60; }

// Keys that set the rate with interlace 1: F1 sets 480 LPM and interlace
// 1; the others follow through the dispatcher's key (which keeps it) or the
// mode menu (which does not touch it).
std::vector<std::string> fax_keys(int lpm) {
  switch (lpm) {
    case 480: return {"0.1 F1"};
    case 240: return {"0.1 F3"};
    case 120: return {"0.1 F1", "0.2 F4"};
    case 360: return {"0.1 F1", "0.3 M", "0.6 \"2\"", "0.8 Enter"};
    case 90: return {"0.1 F1", "0.3 M", "0.6 \"5\"", "0.8 Enter"};
    default: return {"0.1 F1", "0.3 M", "0.6 \"6\"", "0.8 Enter"};
  }
}

Case fax_case(int lpm, int lines) {
  Case c;
  c.name = "fax" + std::to_string(lpm);
  c.label = "B/W fax " + std::to_string(lpm) + " LPM, " + std::to_string(lines) + " lines";
  c.screen = "bw_fax_receive";
  c.recording = spec_of(c.name, true, lines);
  c.station.keys = fax_keys(lpm);
  c.places = fax_places(1810, phasing_rows(lpm));
  return c;
}

std::vector<Case> speed_cases() {
  std::vector<Case> v;
  auto colour_sstv = [&](const std::string& name, const std::string& label, int mode) {
    Case c;
    c.name = name;
    c.label = label;
    c.screen = "colour_sstv_receive";
    c.recording = spec_of(name, false);
    c.station.start_mode = mode;
    c.places = colour_sstv_places();
    v.push_back(c);
  };
  colour_sstv("m1", "Martin M1", 27);
  colour_sstv("s1", "Scottie S1", 28);
  colour_sstv("sc2-180", "Wraase SC2-180", 29);
  colour_sstv("sdx", "Scottie DX", 30);
  {
    // Sound cards record at 48 kHz more often than at 11025 Hz.
    Case c = v.front();
    c.name = "m1-48k";
    c.label = "Martin M1 recorded at 48 kHz";
    c.recording.rate = 48000;
    v.push_back(c);
  }
  {
    Case c = v.front();
    c.name = "m1-hamcom";
    c.label = "Martin M1 through the HAMCOM interface";
    c.station.modemtype = 3;
    v.push_back(c);
  }
  {
    Case c;
    c.name = "bw8";
    c.label = "B/W SSTV 8 s, 6 pictures";
    c.screen = "bw_sstv_receive";
    c.recording = spec_of("bw8", false, std::nullopt, 6);
    c.station.start_mode = 15;
    c.places = bw_sstv_places(true);
    v.push_back(c);
  }
  {
    Case c;
    c.name = "bw32";
    c.label = "B/W SSTV 32 s, 2 pictures";
    c.screen = "bw_sstv_receive";
    c.recording = spec_of("bw32", false, std::nullopt, 2);
    c.station.start_mode = 16;
    c.places = bw_sstv_places(false);
    v.push_back(c);
  }
  // Picture lines that fit below the phasing lines on one screen.
  for (const auto& [lpm, lines] : std::vector<std::pair<int, int>>{
           {60, 200}, {90, 240}, {120, 300}, {240, 300}, {360, 240}, {480, 180}})
    v.push_back(fax_case(lpm, lines));
  {
    // Ten minutes of 120 LPM: a whole chart's worth of lines, most of them
    // scrolled off the screen by the time the run ends.
    Case c = fax_case(120, 1200);
    c.name = "fax120-10min";
    c.label = "B/W fax 120 LPM, 1200 lines (ten minutes)";
    c.recording.mode = "fax120";
    v.push_back(c);
  }
  {
    Case c = fax_case(120, 300);
    c.name = "fax120-hamcom";
    c.label = "B/W fax 120 LPM through the HAMCOM interface";
    c.recording.mode = "fax120";
    c.station.modemtype = 3;
    v.push_back(c);
  }
  {
    // Colour fax at 240 LPM: three lines a row, 200 rows.
    Case c;
    c.name = "cfax240";
    c.label = "Colour fax 240 LPM, 200 rows";
    c.screen = "colour_fax_receive";
    c.recording = spec_of("cfax240", true, 200);
    c.station.keys = {"0.1 Ctrl+F1", "0.3 M", "0.6 \"19\"", "0.8 Enter"};
    c.places = fax_places(1810, phasing_rows(240) / 3);
    for (Place& p : c.places) p.options.gray = false;
    // Which colour the first line after entry counts as is the screen's own
    // convention, not the sender's: any turn of the three is a good picture.
    c.any_channel_order = true;
    v.push_back(c);
  }
  {
    // NOAA APT on the orbiting-satellite screen: 440 samples a line for
    // the whole 2080-word line, three lines a row.
    Case c;
    c.name = "apt";
    c.label = "NOAA APT, 240 lines (2 minutes)";
    c.screen = "orbiting_receive";
    c.recording = spec_of("apt", true, 240);
    c.recording.amplitude = 1.0;
    c.recording.apt_first_line = 37;  // somewhere inside a telemetry frame
    c.station.start_mode = 8;
    c.station.satellites = true;
    synth::CompareOptions co;
    co.region = {0, 0, 640, 449};
    co.scale_x = 440.0 / 2080.0;
    co.scale_y = 1.0 / 3.0;
    co.scale_search = 0.04;
    co.max_shift_x = 240;
    co.max_shift_y = 30;
    co.min_overlap = 0.3;
    co.gray = true;
    c.places = {{false, co}};
    v.push_back(c);
    // A whole ten-minute pass: the screen holds its last 450 rows.
    c.name = "apt-10min";
    c.label = "NOAA APT, 1200 lines (a ten-minute pass)";
    c.recording.mode = "apt";
    c.recording.lines = 1200;
    v.push_back(c);
  }
  {
    // Geostationary WEFAX: 430 samples a line, two lines a row (interlace
    // 2), painted turned by 180 degrees at the right of the screen. The
    // screen's cycle starts a picture from its start tone and phasing only
    // after a stop tone, so the first of two pictures runs free (Enter ends
    // the first line-sync wait) and the second one is the check.
    Case c;
    c.name = "wefax";
    c.label = "WEFAX 240 LPM, 2 pictures of 200 lines";
    c.screen = "geostationary_receive";
    c.recording = spec_of("wefax", true, 200, 2);
    c.recording.amplitude = 1.0;
    c.recording.phasing_inverted = true;
    c.station.start_mode = 7;
    c.station.satellites = true;
    c.station.keys = {"2.8 Enter"};
    synth::CompareOptions co;
    co.region = {200, 0, 440, 445};
    co.scale_x = 430.0 / 905.0;
    co.scale_y = 0.5;
    co.scale_search = 0.04;
    co.max_shift_x = 30;
    co.max_shift_y = 60;
    co.min_overlap = 0.3;
    co.gray = true;
    co.rotate180 = true;
    synth::CompareOptions file = co;
    file.region = {0, 0, 0, 0};
    c.places = {{false, co}, {true, file}};
    v.push_back(c);
  }
  return v;
}

// The receive screens this station has (the main loop calls them directly).
bool screen_exists(const std::string& screen) {
  static const std::set<std::string> built = {
      "bw_fax_receive",  "geostationary_receive", "orbiting_receive",
      "bw_sstv_receive", "colour_sstv_receive",   "colour_fax_receive",
  };
  return built.count(screen) > 0;
}

// ---------------------------------------------------------------- the parts

std::vector<std::string> only;

bool wanted(const std::string& name) {
  return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

// Generous: a run that takes longer than its audio plus a minute has hung.
unsigned timeout_for(double audio_s, bool realtime) {
  return static_cast<unsigned>((realtime ? audio_s : audio_s / 2) + 60);
}

void speed_part() {
  std::printf("\n### Decode speed (--fast, one core, fastest of %d runs)\n\n", repeats);
  std::printf("| recording | audio s | wall s | CPU s (user+sys) | x real time (wall) | x real time (CPU) | max RSS MB | received PSNR dB | where |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::vector<std::string> missing;
  for (const Case& c : speed_cases()) {
    if (!wanted(c.name)) continue;
    if (!screen_exists(c.screen)) {
      missing.push_back(c.label + " (" + c.screen + ")");
      continue;
    }
    std::fprintf(stderr, "speed: %s\n", c.name.c_str());
    const Recording rec = make_recording(c.name, c.recording);
    // Other work on the machine only ever adds time: the fastest run is
    // the closest to what decoding itself costs.
    RunResult run;
    for (int i = 0; i < repeats; ++i) {
      RunResult one =
          run_station(c.name, c.station, rec.wav, rec.seconds + 5, false, timeout_for(rec.seconds, false));
      if (i == 0 || one.wall_s < run.wall_s) run = std::move(one);
    }
    const Check chk = best_match(rec.sent, run, c.places, c.any_channel_order);
    std::printf("| %s | %.1f | %.2f | %.2f | %.1f | %.1f | %.0f | %.1f | %s%s |\n", c.label.c_str(),
                rec.seconds, run.wall_s, run.cpu_s(), rec.seconds / run.wall_s,
                rec.seconds / std::max(run.cpu_s(), 1e-3), run.max_rss_kb / 1024.0, chk.psnr,
                chk.where.c_str(), run.exit_code == 0 ? "" : (" (exit " + std::to_string(run.exit_code) + ")").c_str());
    std::fflush(stdout);
  }
  if (!missing.empty()) {
    std::printf("\nNot measured, receive screen not in this build:");
    for (const auto& m : missing) std::printf(" %s;", m.c_str());
    std::printf("\n");
  }
}

void live_part(double seconds) {
  std::printf("\n### Live-paced runs (--realtime, %.0f s of audio each)\n\n", seconds);
  std::printf("| recording | audio s | wall s | CPU s (user+sys) | CPU s per audio s | %% of one core |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  struct Live {
    std::string name, label, screen;
    std::function<Recording()> recording;
    Station station;
  };
  std::vector<Live> runs;
  for (const Case& c : speed_cases()) {
    if (c.name == "m1" || c.name == "fax120" || c.name == "m1-hamcom")
      runs.push_back({c.name, c.label, c.screen, [c] { return make_recording("live_" + c.name, c.recording); },
                      c.station});
  }
  runs.push_back({"idle", "B/W fax 120 LPM waiting for a start tone (noise only)", "bw_fax_receive",
                  [seconds] { return noise_recording("live_idle", seconds + 2); },
                  Station{4, 1, false, false, {"0.1 F1", "0.2 F4"}}});
  for (const Live& l : runs) {
    if (!wanted("live-" + l.name) && !wanted(l.name)) continue;
    if (!screen_exists(l.screen)) {
      std::printf("| %s | not in this build | | | | |\n", l.label.c_str());
      continue;
    }
    std::fprintf(stderr, "live: %s\n", l.name.c_str());
    const Recording rec = l.recording();
    const double audio = std::min(seconds, rec.seconds);
    const RunResult run = run_station("live_" + l.name, l.station, rec.wav, audio, true,
                                      timeout_for(audio, true));
    std::printf("| %s | %.1f | %.2f | %.2f | %.3f | %.1f |\n", l.label.c_str(), audio, run.wall_s,
                run.cpu_s(), run.cpu_s() / audio, 100.0 * run.cpu_s() / run.wall_s);
    std::fflush(stdout);
  }
}

Check check_at(const Case& c, double snr_db, uint64_t seed) {
  RecordingSpec spec = c.recording;
  spec.snr_db = snr_db;
  spec.seed = seed;
  char name[64];
  std::snprintf(name, sizeof name, "snr_%s_%+.0f", c.name.c_str(), snr_db);
  const Recording rec = make_recording(name, spec);
  const RunResult run = run_station(name, c.station, rec.wav, rec.seconds + 5, false,
                                    timeout_for(rec.seconds, false));
  const Check chk = best_match(rec.sent, run, c.places);
  std::fprintf(stderr, "snr: %s at %+.0f dB: %.2f dB PSNR (%s)\n", c.name.c_str(), snr_db, chk.psnr,
               chk.where.c_str());
  return chk;
}

void snr_part(double target_db) {
  std::printf("\n### Lowest SNR for %.0f dB PSNR (white noise in 3 kHz, seed 1)\n\n", target_db);
  std::printf("| recording | clean PSNR dB | sweep (SNR dB: PSNR dB) | lowest SNR reaching %.0f dB | best match 1 dB below |\n",
              target_db);
  std::printf("|---|---:|---|---:|---|\n");
  std::vector<Case> cases;
  for (const Case& c : speed_cases())
    if (c.name == "m1" || c.name == "fax120") cases.push_back(c);
  // The fax sweep needs fewer lines: the picture quality, not its length, is measured.
  for (Case& c : cases)
    if (c.name == "fax120") {
      c.recording.lines = 160;
      c.label = "B/W fax 120 LPM, 160 lines";
    }
  for (const Case& c : cases) {
    if (!wanted("snr-" + c.name) && !wanted(c.name)) continue;
    if (!screen_exists(c.screen)) {
      std::printf("| %s | not in this build | | | |\n", c.label.c_str());
      continue;
    }
    // The clean recording first, then 3 dB steps down from 30 dB until the
    // picture falls below the target, then 1 dB steps back up.
    std::map<double, Check> seen;
    auto at = [&](double db) {
      if (!seen.count(db)) seen[db] = check_at(c, db, 1);
      return seen[db].psnr;
    };
    RecordingSpec clean_spec = c.recording;
    const Recording clean = make_recording("snr_" + c.name + "_clean", clean_spec);
    const RunResult clean_run = run_station("snr_" + c.name + "_clean", c.station, clean.wav,
                                            clean.seconds + 5, false, timeout_for(clean.seconds, false));
    const double clean_psnr = best_match(clean.sent, clean_run, c.places).psnr;
    std::optional<double> lowest_pass;
    double db = 30;
    for (; db >= -12; db -= 3) {
      if (at(db) < target_db) break;
      lowest_pass = db;
    }
    if (lowest_pass && db >= -12) {
      for (double fine = *lowest_pass - 1; fine > db; fine -= 1) {
        if (at(fine) < target_db) break;
        lowest_pass = fine;
      }
    }
    std::string sweep;
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      char item[48];
      std::snprintf(item, sizeof item, "%s%+.0f: %.1f", sweep.empty() ? "" : ", ", it->first,
                    it->second.psnr);
      sweep += item;
    }
    char lowest[64];
    if (!lowest_pass) std::snprintf(lowest, sizeof lowest, "above 30 dB");
    else if (db < -12) std::snprintf(lowest, sizeof lowest, "%+.0f dB or lower", *lowest_pass);
    else std::snprintf(lowest, sizeof lowest, "%+.0f dB", *lowest_pass);
    std::string below = "-";
    if (lowest_pass && seen.count(*lowest_pass - 1)) below = seen[*lowest_pass - 1].where;
    std::printf("| %s | %.1f | %s | %s | %s |\n", c.label.c_str(), clean_psnr, sweep.c_str(), lowest,
                below.c_str());
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------- fax and satellite sweep

// One figure as a table cell: "-" where the run gave none.
std::string cell(std::optional<double> v, const char* format) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, *v);
  return buf;
}

std::string snr_name(std::optional<double> snr) {
  if (!snr) return "clean";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%+.0f dB", *snr);
  return buf;
}

std::optional<synth::CompareResult> try_compare(const synth::Picture& sent, const fs::path& file,
                                                const synth::CompareOptions& co) {
  try {
    return synth::compare_pictures(sent, synth::load_picture(file.string()), co);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The rows of a picture, as sent.
synth::Picture picture_rows(const synth::Picture& p, int first, int count) {
  synth::Picture out(p.width, count);
  std::copy(p.rgb.begin() + static_cast<long>(first) * p.width * 3,
            p.rgb.begin() + static_cast<long>(first + count) * p.width * 3, out.rgb.begin());
  return out;
}

// Rows of a picture that carry the stop signal painted as a picture: a
// black/white alternation at 450 Hz, which at `samples_per_second` makes
// neighbouring samples `lag` apart (about half a period) run against each
// other, and swings over most of the scale. A picture's rows run with each
// other; noise may run against itself too (a detector that smooths over a
// few samples), but swings much less than black to white.
int striped_rows(const fs::path& file, double samples_per_second) {
  const int lag = std::max(1, static_cast<int>(std::lround(samples_per_second / 900.0)));
  int rows = 0;
  try {
    const synth::Picture p = synth::load_picture(file.string());
    const int w = std::min(p.width, 620);
    for (int y = 0; y < std::min(p.height, 449); ++y) {
      double mean = 0;
      for (int x = 0; x < w; ++x) mean += p.at(x, y)[0] / static_cast<double>(w);
      double var = 0, cov = 0;
      for (int x = 0; x < w; ++x) {
        const double d = p.at(x, y)[0] - mean;
        var += d * d;
        if (x >= lag) cov += d * (p.at(x - lag, y)[0] - mean);
      }
      if (var > 2500.0 * w && cov / var < -0.3) ++rows;  // a swing of some ±70 of 255 or more
    }
  } catch (const std::exception&) {
  }
  return rows;
}

// Where the phasing pulse lies in the phasing lines painted above a fax
// picture (rows `first` .. first + count − 1): the leading edge of the
// brightest stretch of 5 % of the line in their mean. The picture's line
// starts there.
std::optional<double> phasing_edge(const fs::path& file, int first, int count) {
  try {
    const synth::Picture p = synth::load_picture(file.string());
    constexpr int kLine = 620, kPulse = 31;
    std::vector<double> m(kLine, 0.0);
    for (int y = first; y < first + count && y < p.height; ++y)
      for (int x = 0; x < kLine; ++x) m[static_cast<size_t>(x)] += p.at(x, y)[0];
    double best = -1;
    int at = 0;
    for (int x = 0; x < kLine; ++x) {
      double sum = 0;
      for (int k = 0; k < kPulse; ++k) sum += m[static_cast<size_t>((x + k) % kLine)];
      if (sum > best) best = sum, at = x;
    }
    return at;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

constexpr int kSweepFaxLines = 160;

struct FaxRun {
  std::optional<double> psnr, line_start_pct, slant_px;
};

// A fax picture stopped just before its stop signal: where its line starts
// (the phasing pulse in the phasing lines above it; the phased column is 2
// of the 620 samples a line), how well it matches what was sent and, with
// the sound card off, how much it slants.
FaxRun sweep_fax(int lpm, std::optional<double> snr, double ppm) {
  RecordingSpec spec = fax_case(lpm, kSweepFaxLines).recording;
  spec.snr_db = snr;
  spec.ppm = ppm;
  char name[64];
  std::snprintf(name, sizeof name, "sweep_fax%d_%s_%+.0fppm", lpm, snr ? std::to_string(static_cast<int>(*snr)).c_str() : "clean", ppm);
  const Recording rec = make_recording(name, spec);
  Station st;
  st.keys = fax_keys(lpm);
  const double line = 60.0 / lpm;
  const double stop = (lead_silence_s + 5 + 30 + kSweepFaxLines * line) * (1 + ppm * 1e-6);
  const RunResult run = run_station(name, st, rec.wav, stop - 0.02, false, timeout_for(stop, false));
  FaxRun out;
  if (const auto edge = phasing_edge(run.screenshot, 2, 16)) out.line_start_pct = 100.0 * (*edge - 2) / 620.0;
  synth::CompareOptions co;
  co.region = {0, 0, 640, 449};
  co.scale_x = 620.0 / rec.sent.width;
  co.scale_y = 1;
  co.max_shift_x = 16;
  co.max_shift_y = phasing_rows(lpm) + 10;
  co.min_overlap = 0.3;
  co.gray = true;
  const auto whole = try_compare(rec.sent, run.screenshot, co);
  if (!whole) return out;
  out.psnr = whole->psnr;
  // The slant: the top and the bottom 40 rows on their own.
  synth::CompareOptions band = co;
  band.max_shift_x = 24;
  band.max_shift_y = 3;
  band.min_overlap = 0.8;
  band.region = {0, whole->shift_y, 640, 40};
  const auto top = try_compare(picture_rows(rec.sent, 0, 40), run.screenshot, band);
  band.region = {0, whole->shift_y + kSweepFaxLines - 40, 640, 40};
  const auto bottom = try_compare(picture_rows(rec.sent, kSweepFaxLines - 40, 40), run.screenshot, band);
  if (top && bottom) out.slant_px = bottom->shift_x - top->shift_x;
  return out;
}

// The same recording to its end: the stop signal's rows painted anywhere
// (the screen, or a saved picture).
int sweep_fax_stop(int lpm, std::optional<double> snr) {
  RecordingSpec spec = fax_case(lpm, kSweepFaxLines).recording;
  spec.snr_db = snr;
  const std::string name = "sweep_stop" + std::to_string(lpm) + "_" + (snr ? std::to_string(static_cast<int>(*snr)) : "clean");
  const Recording rec = make_recording(name, spec);
  Station st;
  st.keys = fax_keys(lpm);
  const RunResult run = run_station(name, st, rec.wav, rec.seconds + 5, false, timeout_for(rec.seconds, false));
  const double samples_per_second = 620.0 * lpm / 60.0;
  int rows = striped_rows(run.screenshot, samples_per_second);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(run.drive, ec))
    if (e.path().extension() == ".BMP") rows += striped_rows(e.path(), samples_per_second);
  return rows;
}

struct AptRun {
  std::optional<double> first_line, correlation, slant_words;
};

// NOAA APT from 4 s into the recording (the screen listens from about 3 s):
// the first line painted is the line the sync was found in.
AptRun sweep_apt(std::optional<double> snr, double amplitude, double ppm, int lines, bool milling = false) {
  RecordingSpec spec = spec_of("apt", true, lines);
  spec.snr_db = snr;
  spec.amplitude = amplitude;
  spec.ppm = ppm;
  spec.apt_first_line = 37;
  spec.lead = 4.0;
  char name[80];
  std::snprintf(name, sizeof name, "sweep_apt_%s_a%.2f_%+.0fppm_%d%s", snr ? std::to_string(static_cast<int>(*snr)).c_str() : "clean", amplitude, ppm, lines, milling ? "_milled" : "");
  const Recording rec = make_recording(name, spec);
  Station st;
  st.start_mode = 8;
  st.satellites = true;
  st.milling = milling;
  const RunResult run = run_station(name, st, rec.wav, rec.seconds + 1, false, timeout_for(rec.seconds, false));
  // Channel A: after sync A of the next line, 440 samples to the line.
  synth::CompareOptions co;
  co.region = {215, 0, 220, std::min(449, lines / 3 + 4)};
  co.scale_x = 440.0 / 2080.0;
  co.scale_y = 1.0 / 3.0;
  co.max_shift_x = 60;
  co.max_shift_y = 20;
  co.min_overlap = 0.3;
  co.gray = true;
  co.by_correlation = true;
  AptRun out;
  const auto a = try_compare(rec.sent, run.screenshot, co);
  if (!a || a->correlation < 0.2) return out;  // no picture there
  out.correlation = a->correlation;
  if (!milling) out.first_line = -3.0 * a->shift_y;  // milling never paints the first row
  if (lines >= 600) {
    synth::CompareOptions band = co;
    band.region.h = 40;
    band.max_shift_y = 8;
    band.min_overlap = 0.8;
    const int rows = lines / 3;
    const auto top = try_compare(picture_rows(rec.sent, 30, 120), run.screenshot, band);
    band.region.y = rows - 50;
    const auto bottom = try_compare(picture_rows(rec.sent, lines - 150, 120), run.screenshot, band);
    if (top && bottom) out.slant_words = (bottom->shift_x - top->shift_x) * 2080.0 / 440.0;
  }
  return out;
}

struct WefaxRun {
  int saved = 0;
  std::optional<double> correlation, psnr;
};

// Two WEFAX pictures: the first runs free (Enter ends the first wait for a
// line sync), its stop signal saves it; the second starts from its start
// signal and is phased, and its stop signal saves it.
WefaxRun sweep_wefax(std::optional<double> snr) {
  RecordingSpec spec = spec_of("wefax", true, 120, 2);
  spec.snr_db = snr;
  spec.amplitude = snr ? 0.6 : 1.0;
  spec.phasing_inverted = true;
  spec.lead = 3.1;
  const std::string name = "sweep_wefax_" + (snr ? std::to_string(static_cast<int>(*snr)) : std::string("clean"));
  const Recording rec = make_recording(name, spec);
  Station st;
  st.start_mode = 7;
  st.satellites = true;
  st.keys = {"2.8 Enter"};
  const RunResult run = run_station(name, st, rec.wav, rec.seconds + 5, false, timeout_for(rec.seconds, false));
  WefaxRun out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(run.drive, ec))
    if (e.path().filename().string().rfind("-MSAT", 0) == 0) ++out.saved;
  synth::CompareOptions co;
  co.rotate180 = true;
  co.scale_x = 430.0 / rec.sent.width;
  co.scale_y = 0.5;
  co.max_shift_x = 30;
  co.max_shift_y = 40;
  co.min_overlap = 0.3;
  co.gray = true;
  co.by_correlation = true;
  if (const auto c = try_compare(rec.sent, run.drive / "-MSAT001.BMP", co)) {
    out.correlation = c->correlation;
    out.psnr = c->psnr;
  }
  return out;
}

void sweep_part() {
  const std::vector<std::optional<double>> snrs = {std::nullopt, 20.0, 15.0, 10.0, 5.0};
  std::printf("\n### Fax against noise (white noise in 3 kHz, seed 1; %d picture lines, screen just before the stop signal)\n\n",
              kSweepFaxLines);
  std::printf("| LPM | SNR | PSNR dB | line start, %% of the line | stop signal: striped rows painted |\n");
  std::printf("|---:|---|---:|---:|---:|\n");
  for (int lpm : {120, 240}) {
    if (!wanted("sweep-fax" + std::to_string(lpm))) continue;
    for (const auto& snr : snrs) {
      std::fprintf(stderr, "sweep: fax %d at %s\n", lpm, snr_name(snr).c_str());
      const FaxRun f = sweep_fax(lpm, snr, 0);
      const int stripes = sweep_fax_stop(lpm, snr);
      std::printf("| %d | %s | %s | %s | %d |\n", lpm, snr_name(snr).c_str(), cell(f.psnr, "%.1f").c_str(),
                  cell(f.line_start_pct, "%+.1f").c_str(), stripes);
      std::fflush(stdout);
    }
  }
  if (wanted("sweep-fax-ppm")) {
    std::printf("\n| fax 120 LPM, sound card off by | SNR | PSNR dB | line start, %% | slant over %d lines, pixels |\n",
                kSweepFaxLines);
    std::printf("|---:|---|---:|---:|---:|\n");
    for (double ppm : {100.0, -100.0})
      for (const auto& snr : {std::optional<double>{}, std::optional<double>{10.0}}) {
        std::fprintf(stderr, "sweep: fax 120 at %+.0f ppm, %s\n", ppm, snr_name(snr).c_str());
        const FaxRun f = sweep_fax(120, snr, ppm);
        std::printf("| %+.0f ppm | %s | %s | %s | %s |\n", ppm, snr_name(snr).c_str(), cell(f.psnr, "%.1f").c_str(),
                    cell(f.line_start_pct, "%+.1f").c_str(), cell(f.slant_px, "%+.0f").c_str());
        std::fflush(stdout);
      }
  }
  if (wanted("sweep-apt")) {
    std::printf("\n### NOAA APT against noise (240 lines from 4 s into the recording; channel A of the screen)\n\n");
    std::printf("| input level | milling | SNR | first line painted | correlation with the sent channel |\n");
    std::printf("|---|---|---|---:|---:|\n");
    struct AptCase {
      double amplitude;
      bool milling;
      std::optional<double> snr;
    };
    std::vector<AptCase> cases;
    for (double amplitude : {0.9, 0.45})
      for (const auto& snr : {std::optional<double>{}, std::optional<double>{10.0}, std::optional<double>{5.0},
                              std::optional<double>{0.0}})
        cases.push_back({amplitude, false, snr});
    cases.push_back({0.9, true, 0.0});
    cases.push_back({0.45, true, 0.0});
    for (const AptCase& c : cases) {
      std::fprintf(stderr, "sweep: apt at %s, level %.2f\n", snr_name(c.snr).c_str(), c.amplitude);
      const AptRun a = sweep_apt(c.snr, c.amplitude, 0, 240, c.milling);
      std::printf("| %s | %s | %s | %s | %s |\n", c.amplitude > 0.5 ? "full" : "half", c.milling ? "on" : "off",
                  snr_name(c.snr).c_str(), cell(a.first_line, "%.0f").c_str(), cell(a.correlation, "%.2f").c_str());
      std::fflush(stdout);
    }
    std::printf("\n| 10-minute pass, sound card off by | SNR | correlation | slant top to bottom, words |\n");
    std::printf("|---:|---|---:|---:|\n");
    for (double ppm : {50.0, -50.0})
      for (const auto& snr : {std::optional<double>{}, std::optional<double>{5.0}}) {
        std::fprintf(stderr, "sweep: apt 10 minutes at %+.0f ppm, %s\n", ppm, snr_name(snr).c_str());
        const AptRun a = sweep_apt(snr, 0.9, ppm, 1200);
        std::printf("| %+.0f ppm | %s | %s | %s |\n", ppm, snr_name(snr).c_str(), cell(a.correlation, "%.2f").c_str(),
                    cell(a.slant_words, "%+.0f").c_str());
        std::fflush(stdout);
      }
  }
  if (wanted("sweep-wefax")) {
    std::printf("\n### WEFAX against noise (two pictures of 120 lines; the second one measured)\n\n");
    std::printf("| SNR | pictures saved (of 2) | correlation of the second | PSNR dB |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (const auto& snr : {std::optional<double>{}, std::optional<double>{10.0}, std::optional<double>{5.0}}) {
      std::fprintf(stderr, "sweep: wefax at %s\n", snr_name(snr).c_str());
      const WefaxRun w = sweep_wefax(snr);
      std::printf("| %s | %d | %s | %s |\n", snr_name(snr).c_str(), w.saved, cell(w.correlation, "%.2f").c_str(),
                  cell(w.psnr, "%.1f").c_str());
      std::fflush(stdout);
    }
  }
}

// Noise without any signal: band-wide white noise of a given RMS, or noise
// of the speech band (300 to 3000 Hz).
Recording noise_of(const std::string& name, double seconds, double rms, bool speech_band, uint64_t seed) {
  const std::vector<float> audio = synth::noise_only(seconds, 11025.0, rms, speech_band, seed);
  Recording r;
  r.wav = paths.work / (name + ".wav");
  synth::write_wav(r.wav.string(), audio, 11025.0);
  r.seconds = seconds;
  return r;
}

void noise_part(double minutes) {
  std::printf("\n### Noise alone (%.0f minutes each, autosave on): pictures saved\n\n", minutes);
  std::printf("| noise | B/W fax 120 LPM | orbiting satellite | geostationary |\n");
  std::printf("|---|---:|---:|---:|\n");
  struct Kind {
    const char* label;
    double rms;
    bool speech;
  };
  for (const Kind& k : {Kind{"white, weak (RMS 0.02)", 0.02, false}, Kind{"white, medium (RMS 0.1)", 0.1, false},
                        Kind{"white, strong (RMS 0.3)", 0.3, false}, Kind{"speech band (RMS 0.2)", 0.2, true}}) {
    const std::string name = std::string("noise_") + (k.speech ? "speech" : "white") + std::to_string(static_cast<int>(k.rms * 100));
    if (!wanted("noise") && !wanted(name)) continue;
    const Recording rec = noise_of(name, minutes * 60, k.rms, k.speech, 5);
    std::string row = std::string("| ") + k.label;
    for (int mode : {4, 8, 7}) {
      std::fprintf(stderr, "noise: %s on mode %d\n", k.label, mode);
      Station st;
      st.start_mode = mode;
      st.satellites = mode != 4;
      if (mode == 4) st.keys = fax_keys(120);
      const RunResult run = run_station(name + "_" + std::to_string(mode), st, rec.wav, rec.seconds + 5, false,
                                        timeout_for(rec.seconds, false));
      int saved = 0;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(run.drive, ec))
        if (e.path().extension() == ".BMP") ++saved;
      row += " | " + std::to_string(saved) + (run.exit_code == 0 ? "" : " (exit " + std::to_string(run.exit_code) + ")");
    }
    std::printf("%s |\n", row.c_str());
    std::fflush(stdout);
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_decode_runs [options] [speed] [live] [snr] [sweep] [noise]\n"
               "Runs the built vorda53 headless on synthesized recordings and prints\n"
               "Markdown tables. Without part names speed, live and snr run.\n"
               "  --bin DIR           folder holding vorda53 (default: this program's folder/..)\n"
               "  --source DIR        source tree, for drivers/ (default: the current folder)\n"
               "  --work DIR          recordings and run folders (default: a new /tmp/station_bench_*)\n"
               "  --only A,B,...      only these recordings (speed names: m1 s1 sc2-180 sdx\n"
               "                      m1-48k m1-hamcom bw8 bw32 fax60 .. fax480 fax120-10min\n"
               "                      fax120-hamcom cfax240 apt apt-10min wefax; live: live-m1 live-fax120 live-m1-hamcom\n"
               "                      live-idle; snr: snr-m1 snr-fax120; sweep: sweep-fax120\n"
               "                      sweep-fax240 sweep-fax-ppm sweep-apt sweep-wefax; noise)\n"
               "  --noise-minutes N   length of each noise run (default 30)\n"
               "  --live-seconds N    length of each live-paced run (default 60)\n"
               "  --repeat N          decode runs per recording, the fastest counts (default 3)\n"
               "  --lead S            silence before each recording's signal (default 1.2345)\n"
               "  --target-psnr DB    picture quality the SNR sweep looks for (default 20)\n"
               "Pin it to one core: taskset -c N bench_decode_runs ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  paths.bin = fs::canonical("/proc/self/exe", ec).parent_path().parent_path();
  paths.source = fs::current_path();

  double live_seconds = 60, target_psnr = 20, noise_minutes = 30;
  std::vector<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(usage());
      }
      return argv[++i];
    };
    if (a == "--bin") paths.bin = next();
    else if (a == "--source") paths.source = next();
    else if (a == "--work") paths.work = next();
    else if (a == "--live-seconds") live_seconds = std::atof(next().c_str());
    else if (a == "--repeat") repeats = std::max(1, std::atoi(next().c_str()));
    else if (a == "--lead") lead_silence_s = std::atof(next().c_str());
    else if (a == "--target-psnr") target_psnr = std::atof(next().c_str());
    else if (a == "--noise-minutes") noise_minutes = std::atof(next().c_str());
    else if (a == "--only") {
      std::stringstream list(next());
      for (std::string n; std::getline(list, n, ',');) only.push_back(n);
    } else if (a == "speed" || a == "live" || a == "snr" || a == "sweep" || a == "noise") parts.push_back(a);
    else return usage();
  }
  if (!fs::exists(paths.bin / "vorda53")) {
    std::fprintf(stderr, "no vorda53 in %s (use --bin)\n", paths.bin.c_str());
    return 2;
  }
  if (!fs::exists(paths.source / "drivers" / "VGA32K.B4")) {
    std::fprintf(stderr, "no drivers/VGA32K.B4 under %s (use --source)\n", paths.source.c_str());
    return 2;
  }
  if (live_seconds <= 0) return usage();
  if (paths.work.empty()) {
    // A folder of its own, so that two runs on one machine never share a
    // recording; kept afterwards for a look at the screens and files.
    std::string tmpl = (fs::temp_directory_path() / "station_bench_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    paths.work = tmpl;
  }
  fs::create_directories(paths.work);
  std::fprintf(stderr, "recordings and runs in %s\n", paths.work.c_str());
  if (parts.empty()) parts = {"speed", "live", "snr"};
  for (const auto& p : parts) {
    if (p == "speed") speed_part();
    if (p == "live") live_part(live_seconds);
    if (p == "snr") snr_part(target_psnr);
    if (p == "sweep") sweep_part();
    if (p == "noise") noise_part(noise_minutes);
  }
  return 0;
}
