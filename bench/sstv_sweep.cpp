// bench-libs: station pc synth
// Colour SSTV reception against noise, sample-rate error and frequency
// offset: the built vorda53 started headless with autostart and autosave on
// recordings of the test-signal synthesizer, the way a user leaves the
// station running, and the first saved picture compared with the one sent.
//
//   snr     every mode at every SNR (white noise in 3 kHz), several seeds and
//           pictures: pictures saved, PSNR, the sent line the picture starts at
//   clock   sample-rate errors: PSNR, slant of the left edge, registration
//   offset  frequency offsets: PSNR against the same recording on frequency
//
// Runs are independent, so several go at once (--jobs); the figures do not
// depend on that, only the time taken does.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "synth/compare.hpp"
#include "synth/modes.hpp"
#include "synth/picture.hpp"
#include "synth/signal.hpp"
#include "synth/test_pictures.hpp"

// Turns each run description into a synthesized WAV and a drive folder of its own, spawns vorda53
// on them, then loads the picture left behind and aligns it with the one sent. The command line
// fills the file-level paths and lists before a part starts; from then on the worker threads only
// read them. Each part builds a flat list of runs, passes it to run_all and gets the outcomes back
// at the same indexes, which is how its table rows find their figures. Tables go to stdout and
// progress to stderr, so the Markdown can be redirected alone.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Set once in main, then shared by the worker threads without a lock; change them only before
// run_all starts.
struct Paths {
  fs::path bin, source, work;
};
Paths paths;

// ---------------------------------------------------------------- one run

struct RunSpec {
  std::string mode;     // synthesizer name: m1 s1 sc2-180 sdx
  std::string picture;  // photo bars chart ramp
  // Empty means no noise at all, which is not the same as 0 dB.
  std::optional<double> snr_db;
  uint64_t seed = 1;
  double ppm = 0;
  double offset_hz = 0;
  double trail_s = 3;

  // Names the run's folder: m1, photo, 10 dB, seed 2 gives "m1_photo_10_s2_p+0_o+0". Runs of one
  // batch need different names, because run_one clears the folder before it starts and another
  // thread may be using it. Numbers are rounded to whole units here, so specs differing by less
  // share a name. Parts may repeat a name, as they run in turn.
  std::string name() const {
    char b[160];
    std::snprintf(b, sizeof b, "%s_%s_%s_s%llu_p%+.0f_o%+.0f", mode.c_str(), picture.c_str(),
                  snr_db ? std::to_string(static_cast<int>(std::lround(*snr_db))).c_str() : "clean",
                  static_cast<unsigned long long>(seed), ppm, offset_hz);
    return b;
  }
};

// Where the first saved picture stands against the sent one.
struct Geometry {
  // Stays false when too few row bands gave a position; the other fields are then plain zeros, not
  // measurements.
  bool valid = false;
  double slant_px = 0;        // spread of the left edge's position over row bands
  double channel_px[3] = {};  // mean horizontal position of R, G, B (sub-pixel)
  double red_rows = 0;        // vertical position of red against green
  // The largest distance between two channels, whatever their common shift: positions 0.1, -0.2
  // and 0.3 give 0.5.
  double registration() const {
    double worst = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b) worst = std::max(worst, std::fabs(channel_px[a] - channel_px[b]));
    return worst;
  }
};

// ran and saved are independent: a station that exits with an error may still have left a picture,
// and a clean exit may have left none.
struct Outcome {
  bool ran = false;
  bool saved = false;
  int saved_count = 0;
  double psnr = 0;       // saved picture, or the screen when nothing was saved
  int start_line = -1;   // sent line shown in row 0
  Geometry geometry;
  std::string note;
};

// The photograph also serves for a name that matches none of the others.
synth::Picture picture_named(const std::string& name) {
  if (name == "bars") return synth::colour_bars(320, 256);
  if (name == "chart") return synth::resolution_chart(320, 256);
  if (name == "ramp") return synth::gray_ramp(320, 256);
  return synth::photo_like(320, 256);
}

// Binary mode matters because the encoded configuration passes through here as raw bytes held in a
// string.
void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// 27 is the mode the decode benchmark uses for its m1 recording, so m1 runs start in 28 and the
// others in 27.
int start_mode_for(const std::string& mode) {
  // The station starts in another colour mode: the detection must find it.
  return mode == "m1" ? 28 : 27;
}

// Must agree with what run_one puts on drive C: the driver name here is the base name of the
// VGA32K.BGI copied there. Autostart and autosave stand in for the operator, since nobody presses
// a key in a headless run.
vorda::Config station_config(const std::string& mode) {
  vorda::Config c = vorda::setup_defaults();
  c.bgidriver = "VGA32K";
  c.Grafmode = 4;
  c.call = "OZ9BEN";
  c.modemtype = 1;
  c.Base = 0x378;
  c.startMenu = static_cast<uint8_t>(start_mode_for(mode));
  c.autostartflag = 1;
  c.autosave = 1;
  for (int row = 1; row <= 16; ++row) {
    c.delay(1, row) = 300;
    c.delay(2, row) = 450;
    c.delay(3, row) = 300;
    c.delay(4, row) = 450;
    c.delay(5, row) = 1;
  }
  return c;
}

// Spawned, not forked: the runs start from several threads at once.
int run_station(const fs::path& folder, const fs::path& wav, double until_s, unsigned timeout_s) {
  const fs::path out = folder / "output.txt";
  std::vector<std::string> argv = {(paths.bin / "vorda53").string(), "--headless",
                                   "--drive", "C=" + (folder / "c").string(),
                                   "--audio-in", wav.string(), "--fast",
                                   "--until", std::to_string(until_s),
                                   "--screenshot", (folder / "screen.bmp").string(),
                                   "--dump-state", (folder / "state.txt").string()};
  // These pointers lead into the strings of argv, so argv must be complete before this loop and
  // stay untouched until the spawn. The closing null is what ends the list for the new process.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The caller's own SDL_ variables are left out below, so that the two dummy drivers are the only
  // SDL settings the station sees and no variable appears twice.
  std::vector<std::string> env_store = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "SDL_", 4) != 0) env_store.push_back(*e);
  std::vector<char*> env;
  for (auto& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 1 has to be opened on the file before it is duplicated onto 2; the other way round,
  // error output would still go to the terminal.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0) return -1;
  // The steady clock keeps the limit right even if the system time is set during a run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    int status = 0;
    // With WNOHANG a result of 0 means the station is still running, so the loop goes on to the
    // deadline check and a short sleep.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    // After the kill a blocking wait collects the child, so a timed-out run leaves no zombie
    // behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The sent picture's channel c at a fractional column (linear between pixels).
double sent_at(const synth::Picture& s, double x, int y, int c) {
  // Clamping lets callers ask for a neighbour beyond the edge and get the edge pixel. At the last
  // column x0 and x1 coincide and f is 0. Inside, x = 10.25 mixes 0.75 of column 10 with 0.25 of
  // column 11.
  x = std::clamp(x, 0.0, s.width - 1.0);
  const int x0 = static_cast<int>(std::floor(x));
  const int x1 = std::min(x0 + 1, s.width - 1);
  const double f = x - x0;
  return s.at(x0, y)[c] * (1 - f) + s.at(x1, y)[c] * f;
}

// Sub-pixel horizontal offset of channel c in received rows [y0, y1) against
// the sent picture placed at (sx, sy): the offset at which the horizontal
// differences of the two agree best, so that edges decide and a level or
// gain difference (the 32 gray steps, a smooth ramp) does not.
std::optional<double> band_offset(const synth::Picture& sent, const synth::Picture& got, int sx, int sy,
                                  int y0, int y1, int c) {
  // Mean squared difference of the two slopes at trial offset d, or -1 when fewer than 200 pixels
  // overlap. It must be a mean, because the number of overlapping pixels changes with d. energy
  // receives the sum of the sent picture's squared slopes over the same pixels.
  auto error_at = [&](double d, double* energy) {
    double e = 0, en = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y) {
      // Received row y shows sent row y - sy; rows that fall outside the sent picture are left
      // out, not counted as errors.
      const int ys = y - sy;
      if (ys < 0 || ys >= sent.height) continue;
      for (int x = 8; x < std::min(got.width, 320) - 8; ++x) {
        // A positive d means the channel lies further right than sx says. With sx = 3 and d = 0.5,
        // received column 100 is compared with sent column 96.5.
        const double xs = x - sx - d;
        if (xs < 2 || xs > sent.width - 3) continue;
        // Each slope spans two pixels around the column, so a constant level added to a channel
        // cancels out.
        const double g = got.at(x + 1, y)[c] - got.at(x - 1, y)[c];
        const double s = sent_at(sent, xs + 1, ys, c) - sent_at(sent, xs - 1, ys, c);
        e += (g - s) * (g - s);
        en += s * s;
        ++n;
      }
    }
    if (energy) *energy = en;
    return n < 200 ? -1.0 : e / static_cast<double>(n);
  };
  // Whole pixels first, far enough for a slanted picture's ends, then
  // twentieths around the best.
  const int range = 60;
  double best = 1e300, worst = 0, energy = 0;
  int best_i = 0;
  for (int d = -range; d <= range; ++d) {
    double en = 0;
    const double e = error_at(d, &en);
    // Too little overlap is no evidence either way, so such an offset must become neither the best
    // nor the worst.
    if (e < 0) continue;
    if (e < best) {
      best = e;
      best_i = d;
      energy = en;
    }
    worst = std::max(worst, e);
  }
  // A band without edges in this channel says nothing.
  if (best > 1e299 || energy < 1e4 || worst < 1.5 * best || std::abs(best_i) == range) return std::nullopt;
  double best_d = best_i;
  // The search covers the pixel on both sides of the best whole offset, and best carries over, so
  // a fraction wins only by beating it. The 1e-9 absorbs the rounding of repeated 0.05 steps,
  // which could otherwise drop the last one.
  for (double d = best_i - 1; d <= best_i + 1 + 1e-9; d += 0.05) {
    const double e = error_at(d, nullptr);
    if (e >= 0 && e < best) {
      best = e;
      best_d = d;
    }
  }
  return best_d;
}

// Positive when red lies lower than green. Each channel is fitted separately against its own sent
// channel, and subtracting the two cancels a vertical shift they share, including a fraction of a
// row left over from sy. Each fit reaches two rows either way, so the result lies between -4 and
// 4.
std::optional<double> red_row_offset(const synth::Picture& sent, const synth::Picture& got, int sx, int sy) {
  // Red against green, in rows: the shift of least error for red minus green's.
  auto best_shift = [&](int c) {
    double best = 1e300, best_d = 0;
    for (double d = -2; d <= 2 + 1e-9; d += 0.05) {
      double e = 0;
      long n = 0;
      for (int y = 4; y < std::min(got.height, 240) - 4; ++y)
        for (int x = 8; x < 312; x += 2) {
          const double ys = y - sy - d;
          const int xs = x - sx;
          // The limits on ys keep y0i + 1 inside the picture for the interpolation below.
          if (ys < 1 || ys > sent.height - 2 || xs < 0 || xs >= sent.width) continue;
          const int y0i = static_cast<int>(std::floor(ys));
          const double f = ys - y0i;
          const double v = sent.at(xs, y0i)[c] * (1 - f) + sent.at(xs, y0i + 1)[c] * f;
          const double diff = got.at(x, y)[c] - v;
          e += diff * diff;
          ++n;
        }
      // Compared as a mean because the rows in range vary with d; with no overlap at all the shift
      // stays 0.
      if (n && e / n < best) {
        best = e / n;
        best_d = d;
      }
    }
    return best_d;
  };
  return best_shift(0) - best_shift(1);
}

// sx and sy are the whole-pixel shifts found by the picture comparison; what is measured here is
// what remains after them. The same band offsets are averaged in two ways: over the channels of a
// band for the slant, and over the bands of a channel for registration.
Geometry measure_geometry(const synth::Picture& sent, const synth::Picture& got, int sx, int sy) {
  Geometry g;
  std::vector<double> band_means;
  double sums[3] = {}, counts[3] = {};
  const int bands = 8, rows = std::min(got.height, 240);
  for (int b = 0; b < bands; ++b) {
    // 240 rows give bands of 30, so b = 3 covers rows 90 to 119. Multiplying before dividing
    // spreads a remainder over the bands, with no gap or overlap.
    const int y0 = b * rows / bands, y1 = (b + 1) * rows / bands;
    double s = 0;
    int n = 0;
    for (int c = 0; c < 3; ++c) {
      const auto d = band_offset(sent, got, sx, sy, y0, y1, c);
      // A channel without usable edges in this band is skipped, so it does not pull the mean
      // towards 0.
      if (!d) continue;
      s += *d;
      ++n;
      sums[c] += *d;
      counts[c] += 1;
    }
    if (n > 0) band_means.push_back(s / n);
  }
  // Fewer than four of the eight bands are too little to judge a slant by.
  if (band_means.size() < 4) return g;
  g.valid = true;
  // Spread and not direction: band means running from -1.0 to 2.5 give 3.5, and so does the
  // reverse.
  g.slant_px = *std::max_element(band_means.begin(), band_means.end()) -
               *std::min_element(band_means.begin(), band_means.end());
  for (int c = 0; c < 3; ++c) g.channel_px[c] = counts[c] > 0 ? sums[c] / counts[c] : 0;
  g.red_rows = red_row_offset(sent, got, sx, sy).value_or(0);
  return g;
}

// Runs on a worker thread and writes only inside its own folder. The order matters: the folder is
// cleared first so that no picture from an earlier run is counted, and the WAV, configuration and
// driver must be in place before the station starts.
Outcome run_one(const RunSpec& spec) {
  Outcome o;
  const std::string name = spec.name();
  const fs::path folder = paths.work / name;
  fs::remove_all(folder);
  fs::create_directories(folder / "c");
  // The recording.
  const synth::Mode mode = *synth::parse_mode(spec.mode);
  // This prepared picture, not the raw test picture, is what is sent and later compared with.
  const synth::Picture sent = synth::prepare_picture(mode, picture_named(spec.picture));
  synth::Options opt;
  opt.snr_db = spec.snr_db;
  opt.noise_seed = spec.seed;
  opt.rate_error_ppm = spec.ppm;
  opt.freq_offset_hz = spec.offset_hz;
  opt.lead_silence_s = 1.2345;
  opt.trail_silence_s = spec.trail_s;
  std::vector<float> audio = synth::render(synth::build_timeline(mode, sent), opt);
  float peak = 0;
  for (float s : audio) peak = std::max(peak, std::fabs(s));
  // Only a recording that is too loud is scaled, down to a peak of 0.98; a peak of 1.96 halves
  // every sample. Signal and noise shrink together, so the SNR stays as asked.
  if (peak > 0.98f)
    for (float& s : audio) s *= 0.98f / peak;
  const fs::path wav = folder / "rx.wav";
  synth::write_wav(wav.string(), audio, opt.sample_rate);
  const double seconds = static_cast<double>(audio.size()) / opt.sample_rate;
  // The station.
  const std::vector<uint8_t> cfg = vorda::encode_config(station_config(spec.mode));
  spill(folder / "c" / vorda::kConfigFileName, std::string(cfg.begin(), cfg.end()));
  fs::copy_file(paths.source / "drivers" / "VGA32K.B4", folder / "c" / "VGA32K.BGI");
  // The station gets five seconds beyond the end of the audio. The real-time limit is far looser
  // than the fast run should need: 120 s of audio allows 150 s.
  const int code = run_station(folder, wav, seconds + 5, static_cast<unsigned>(seconds / 4 + 120));
  o.ran = code == 0;
  if (!o.ran) o.note = "exit " + std::to_string(code);
  // Deleted as soon as the station has ended, even with --keep, so kept folders do not hold the
  // recordings.
  fs::remove(wav);
  // The pictures it left.
  std::vector<fs::path> snaps;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder / "c", ec)) {
    const std::string f = e.path().filename().string();
    if (f.rfind("-SNAP-", 0) == 0) snaps.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes front() the picture with the lowest name.
  std::sort(snaps.begin(), snaps.end());
  o.saved_count = static_cast<int>(snaps.size());
  synth::CompareOptions co;
  co.scale_x = 1;
  co.scale_y = 1;
  co.max_shift_x = 24;
  co.max_shift_y = 120;
  co.min_overlap = 0.3;
  synth::Picture got;
  try {
    if (!snaps.empty()) {
      got = synth::load_picture(snaps.front().string());
      co.region = {0, 0, 320, std::min(240, got.height)};
      o.saved = true;
    } else {
      // Without a saved picture the final screen is compared instead, so psnr still says something
      // while saved stays false.
      got = synth::load_picture((folder / "screen.bmp").string());
      co.region = {0, 0, 320, 240};
    }
    const synth::CompareResult r = synth::compare_pictures(sent, got, co);
    o.psnr = r.psnr;
    o.start_line = -r.shift_y;
    // Cuts out the picture area, at most 240 rows, so that whatever else the loaded image holds
    // stays out of the geometry.
    synth::Picture region(320, std::min(240, got.height));
    for (int y = 0; y < region.height; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* p = got.at(x, y);
        region.set(x, y, p[0], p[1], p[2]);
      }
    // Positions are measured on edges across the lines: the bars and the
    // chart have them, the photograph's soft shapes do not; the chart's finest
    // gratings are beyond the picture's resolution and alias.
    if (spec.picture == "bars")
      o.geometry = measure_geometry(sent, region, r.shift_x, r.shift_y);
  } catch (const std::exception& e) {
    // A picture that cannot be loaded or compared becomes a note, after any exit code, and the
    // batch goes on.
    o.note += std::string(o.note.empty() ? "" : "; ") + e.what();
  }
  return o;
}

// ---------------------------------------------------------------- many runs

int jobs = 4;
// Set by --keep; the worker threads then leave each run's folder in place.
bool keep = false;

// Results come back in the order of specs however the threads interleave, and the parts rely on
// that when they pair out[i] with specs[i].
std::vector<Outcome> run_all(const std::vector<RunSpec>& specs) {
  std::vector<Outcome> out(specs.size());
  std::atomic<size_t> next{0};
  std::mutex print;
  auto worker = [&] {
    for (;;) {
      // The atomic increment gives each index to one worker only. As out has its full size
      // already, each thread writes an element of its own and needs no lock; the mutex just keeps
      // progress lines whole.
      const size_t i = next++;
      if (i >= specs.size()) return;
      out[i] = run_one(specs[i]);
      if (!keep) fs::remove_all(paths.work / specs[i].name());
      std::lock_guard<std::mutex> lock(print);
      std::fprintf(stderr, "%s: %s %.2f dB, start %d, slant %.2f, reg %.2f %s\n", specs[i].name().c_str(),
                   out[i].saved ? "saved" : "NOT SAVED", out[i].psnr, out[i].start_line,
                   out[i].geometry.slant_px, out[i].geometry.registration(), out[i].note.c_str());
    }
  };
  std::vector<std::thread> threads;
  // main keeps jobs at 1 or more; with no thread the outcomes would all stay at their defaults.
  for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
  // The workers refer to this function's local variables, so all of them must end before it
  // returns.
  for (auto& t : threads) t.join();
  return out;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream in(s);
  // Empty items are dropped: "5,,3" gives two entries.
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) v.push_back(item);
  return v;
}

std::vector<std::string> modes = {"m1", "s1", "sc2-180", "sdx"};
std::vector<std::string> snrs = {"clean", "15", "10", "5", "3", "0"};
std::vector<uint64_t> seeds = {1, 2, 3};
std::vector<std::string> pictures = {"photo", "bars"};
std::vector<double> ppms = {0, 200, -200, 1000, -1000};
std::vector<std::string> clock_pictures = {"bars"};
std::vector<double> offsets = {0, 50, -50, 100, -100};

// For an unlisted mode the result points into the argument, so that string must outlive its use;
// the callers pass elements of lists that do.
const char* label(const std::string& mode) {
  if (mode == "m1") return "Martin M1";
  if (mode == "s1") return "Scottie S1";
  if (mode == "sc2-180") return "Wraase SC2-180";
  if (mode == "sdx") return "Scottie DX";
  return mode.c_str();
}

// Gathers the runs behind one table cell. A run without a saved picture counts in n and forces the
// lowest PSNR to 0, but stays out of the mean and the start lines. Two pictures at 20 and 24 dB
// and one missing print as "22.0 (0.0)".
struct Stats {
  int n = 0, saved = 0;
  double sum = 0, min = 1e9;
  int start_min = 1 << 30, start_max = -(1 << 30);
  double slant_max = 0, reg_max = 0;
  void add(const Outcome& o) {
    ++n;
    if (!o.saved) {
      min = 0;
      return;
    }
    ++saved;
    sum += o.psnr;
    min = std::min(min, o.psnr);
    start_min = std::min(start_min, o.start_line);
    start_max = std::max(start_max, o.start_line);
    if (o.geometry.valid) {
      slant_max = std::max(slant_max, o.geometry.slant_px);
      reg_max = std::max(reg_max, o.geometry.registration());
    }
  }
  std::string psnr_text() const {
    if (saved == 0) return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.1f (%.1f)", sum / saved, min);
    return b;
  }
  std::string start_text() const {
    // The start limits still hold their extreme initial values when nothing was saved, so they
    // must not be printed.
    if (saved == 0) return "-";
    char b[64];
    if (start_min == start_max) std::snprintf(b, sizeof b, "%d", start_min);
    else std::snprintf(b, sizeof b, "%d..%d", start_min, start_max);
    return b;
  }
};

void snr_part() {
  std::vector<RunSpec> specs;
  for (const auto& m : modes)
    for (const auto& s : snrs)
      for (const auto& p : pictures)
        for (uint64_t seed : (s == "clean" ? std::vector<uint64_t>{1} : seeds)) {
          RunSpec r;
          r.mode = m;
          r.picture = p;
          if (s != "clean") r.snr_db = std::atof(s.c_str());
          r.seed = seed;
          specs.push_back(r);
        }
  const std::vector<Outcome> out = run_all(specs);
  std::printf("\n### Colour SSTV against noise (white noise in 3 kHz; autostart and autosave)\n\n");
  std::printf("Pictures: %s; seeds per SNR: %zu. PSNR of the first saved picture: mean (lowest); "
              "start: the sent line in the picture's first row.\n\n",
              [] {
                // The joined string is a temporary, which lives until the printf call around it
                // has finished.
                std::string s;
                for (const auto& p : pictures) s += (s.empty() ? "" : ", ") + p;
                return s;
              }().c_str(),
              seeds.size());
  std::printf("| mode | SNR dB | saved |");
  for (const auto& p : pictures) std::printf(" PSNR %s dB |", p.c_str());
  std::printf(" start line |\n|---|---:|---:|");
  for (size_t k = 0; k < pictures.size(); ++k) std::printf("---:|");
  std::printf("---:|\n");
  for (const auto& m : modes)
    for (const auto& s : snrs) {
      Stats all;
      std::map<std::string, Stats> by_picture;
      for (size_t i = 0; i < specs.size(); ++i) {
        const bool clean = !specs[i].snr_db;
        if (specs[i].mode != m) continue;
        // The clean row takes the runs without an SNR; the others are matched in whole dB, so "10"
        // finds the runs at 10.0.
        if (s == "clean" ? !clean : (clean || std::lround(*specs[i].snr_db) != std::atoi(s.c_str()))) continue;
        all.add(out[i]);
        by_picture[specs[i].picture].add(out[i]);
      }
      std::printf("| %s | %s | %d/%d |", label(m), s.c_str(), all.saved, all.n);
      // A picture with no runs in this row gets an empty Stats here and prints as a dash.
      for (const auto& p : pictures) std::printf(" %s |", by_picture[p].psnr_text().c_str());
      std::printf(" %s |\n", all.start_text().c_str());
    }
  std::fflush(stdout);
}

void clock_part() {
  std::vector<RunSpec> specs;
  for (const auto& m : modes)
    for (double ppm : ppms)
      for (const auto& p : clock_pictures) {
        RunSpec r;
        r.mode = m;
        r.picture = p;
        r.ppm = ppm;
        // No SNR is set, so the sample-rate error is the only disturbance; the defaults make 4 x 5
        // x 1 = 20 runs.
        specs.push_back(r);
      }
  const std::vector<Outcome> out = run_all(specs);
  std::printf("\n### Sample-rate error (clean signals)\n\n");
  std::printf("Slant: spread of the picture's horizontal position over eight bands of rows; "
              "registration: largest distance between the mean positions of R, G and B; "
              "red rows: red's vertical position against green. Pixels of the 320-wide picture.\n\n");
  std::printf("| mode | ppm | picture | saved | PSNR dB | start line | slant px | registration px | R-G-B position px | red rows |\n");
  std::printf("|---|---:|---|---:|---:|---:|---:|---:|---|---:|\n");
  for (size_t i = 0; i < specs.size(); ++i) {
    const Outcome& o = out[i];
    const Geometry& g = o.geometry;
    char pos[64] = "-";
    // Geometry is measured for the bars picture alone; other pictures leave the dash here and in
    // the columns guarded the same way below. Those columns cut the number's text and do not round
    // it: 1.239 prints as 1.23, and red rows gets one character more, for a sign.
    if (g.valid) std::snprintf(pos, sizeof pos, "%+.2f %+.2f %+.2f", g.channel_px[0], g.channel_px[1], g.channel_px[2]);
    std::printf("| %s | %+.0f | %s | %s | %.1f | %d | %s | %s | %s | %s |\n", label(specs[i].mode), specs[i].ppm,
                specs[i].picture.c_str(), o.saved ? "yes" : "no", o.psnr, o.start_line,
                g.valid ? std::to_string(g.slant_px).substr(0, 4).c_str() : "-",
                g.valid ? std::to_string(g.registration()).substr(0, 4).c_str() : "-", pos,
                g.valid ? std::to_string(g.red_rows).substr(0, 5).c_str() : "-");
  }
  std::fflush(stdout);
}

void offset_part() {
  std::vector<RunSpec> specs;
  const std::vector<std::string> levels = {"clean", "10"};
  for (const auto& m : modes)
    for (const auto& s : levels)
      for (double off : offsets) {
        RunSpec r;
        r.mode = m;
        r.picture = "photo";
        if (s != "clean") r.snr_db = std::atof(s.c_str());
        r.offset_hz = off;
        specs.push_back(r);
      }
  const std::vector<Outcome> out = run_all(specs);
  std::printf("\n### Frequency offset (photo picture, seed 1)\n\n");
  std::printf("| mode | SNR dB | offset Hz | saved | PSNR dB | against 0 Hz |\n|---|---:|---:|---:|---:|---:|\n");
  for (size_t i = 0; i < specs.size(); ++i) {
    double ref = 0;
    // Finds the run with the same mode and SNR at 0 Hz; two empty SNRs compare equal, so clean
    // runs pair with the clean reference. If the offsets given lack 0, ref stays 0 and the last
    // column repeats the PSNR.
    for (size_t j = 0; j < specs.size(); ++j)
      if (specs[j].mode == specs[i].mode && specs[j].snr_db == specs[i].snr_db && specs[j].offset_hz == 0)
        ref = out[j].psnr;
    std::printf("| %s | %s | %+.0f | %s | %.1f | %+.1f |\n", label(specs[i].mode),
                specs[i].snr_db ? std::to_string(static_cast<int>(*specs[i].snr_db)).c_str() : "clean",
                specs[i].offset_hz, out[i].saved ? "yes" : "no", out[i].psnr, out[i].psnr - ref);
  }
  std::fflush(stdout);
}

// Returns 2 so that it can serve both as main's result and as the exit status when an option lacks
// its value.
int usage() {
  std::fprintf(stderr,
               "usage: bench_sstv_sweep [options] [snr] [clock] [offset]\n"
               "Runs the built vorda53 headless (autostart, autosave) on synthesized colour\n"
               "SSTV recordings and prints Markdown tables. Without part names all three run.\n"
               "  --bin DIR        folder holding vorda53 (default: this program's folder/..)\n"
               "  --source DIR     source tree, for drivers/ (default: the current folder)\n"
               "  --work DIR       run folders (default: a new /tmp/station_sweep_*)\n"
               "  --jobs N         runs at once (default 4)\n"
               "  --modes A,B      m1 s1 sc2-180 sdx (default all)\n"
               "  --snrs A,B       clean and SNRs in dB (default clean,15,10,5,3,0)\n"
               "  --seeds A,B      noise seeds (default 1,2,3)\n"
               "  --pictures A,B   photo bars chart ramp (default photo,bars)\n"
               "  --ppms A,B       sample-rate errors (default 0,200,-200,1000,-1000)\n"
               "  --offsets A,B    frequency offsets in Hz (default 0,50,-50,100,-100)\n"
               "  --keep           keep every run's folder\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  // Two levels up from the executable: a program in build/bench looks for vorda53 in build.
  paths.bin = fs::canonical("/proc/self/exe", ec).parent_path().parent_path();
  paths.source = fs::current_path();
  std::vector<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read the value
    // as an option.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(usage());
      return argv[++i];
    };
    auto numbers = [](const std::string& s) {
      std::vector<double> v;
      for (const auto& x : split(s)) v.push_back(std::atof(x.c_str()));
      return v;
    };
    if (a == "--bin") paths.bin = next();
    else if (a == "--source") paths.source = next();
    else if (a == "--work") paths.work = next();
    else if (a == "--jobs") jobs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--modes") modes = split(next());
    else if (a == "--snrs") snrs = split(next());
    else if (a == "--pictures") pictures = split(next());
    else if (a == "--ppms") ppms = numbers(next());
    else if (a == "--offsets") offsets = numbers(next());
    else if (a == "--seeds") {
      seeds.clear();
      for (double s : numbers(next())) seeds.push_back(static_cast<uint64_t>(s));
    } else if (a == "--keep") keep = true;
    else if (a == "snr" || a == "clock" || a == "offset") parts.push_back(a);
    else return usage();
  }
  // Checked before a work folder is made, so a wrong path leaves nothing behind.
  if (!fs::exists(paths.bin / "vorda53") || !fs::exists(paths.source / "drivers" / "VGA32K.B4")) {
    std::fprintf(stderr, "need vorda53 in %s and drivers/ under %s\n", paths.bin.c_str(), paths.source.c_str());
    return 2;
  }
  if (paths.work.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "station_sweep_XXXXXX").string();
    // mkdtemp writes the chosen name into the string itself, so it needs this modifiable copy.
    if (!::mkdtemp(tmpl.data())) return 1;
    paths.work = tmpl;
  }
  fs::create_directories(paths.work);
  std::fprintf(stderr, "runs in %s\n", paths.work.c_str());
  if (parts.empty()) parts = {"snr", "clock", "offset"};
  // Parts run in the order named, one at a time, so their tables never mix.
  for (const auto& p : parts) {
    if (p == "snr") snr_part();
    if (p == "clock") clock_part();
    if (p == "offset") offset_part();
  }
  // Missing pictures and failed runs show in the tables and notes; they do not change the exit
  // status.
  return 0;
}
