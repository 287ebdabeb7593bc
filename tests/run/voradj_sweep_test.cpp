// VORADJ's graphics screens read back from their screenshots: the sweep
// traces as numbers against the boxes' own curves, and the AM part's trace
// of a satellite recording.
#include <algorithm>
#include <set>

#include "radio/boxes.h"
#include "radio/trimmers.h"
#include "run/voradj_support.h"

namespace run_test {
namespace {

using voradj::Screen;

// The VORDA sweep: level L is a green line from y = 454 - 12 L down, in the
// column x = (f - 800) / 3 of the tone; cyan from y = 70 while the sync line
// answers.
struct VordaColumn {
  int x, level;
  bool sync;
};
std::vector<VordaColumn> vorda_columns(const Screen& s) {
  std::vector<VordaColumn> out;
  for (int x = 0; x < s.width; ++x) {
    int top = -1;
    for (int y = 70; y <= 455 && top < 0; ++y)
      if (s.at(x, y) == voradj::kGreen) top = y;
    if (top < 0) continue;
    out.push_back({x, (454 - top) / 12, s.at(x, 71) == voradj::kCyan});
  }
  return out;
}

// What the box reads for the tone of step f, allowing for its detectors
// being a few steps late (steps of 2 Hz).
std::set<int> vorda_levels_near(int f, const radio::Trimmers& trim) {
  std::set<int> levels;
  for (int g = f - 8; g <= f; g += 2)
    levels.insert(radio::level_for_frequency(radio::fm_converter_hz(voradj::speaker_hz(g), trim)));
  return levels;
}

// The last tone of the sweep (900..2600 Hz in steps of 2) drawn in column x.
int vorda_tone_of(int x) {
  int f = 802 + 3 * x;
  if (f % 2) --f;
  return f;
}

void check_vorda_sweep(const std::string& trim_text, const std::vector<std::string>& extra,
                       double min_exact) {
  SCOPED_TRACE(trim_text);
  radio::Trimmers trim;
  std::string error;
  ASSERT_TRUE(radio::parse_trimmers(trim_text, trim, error)) << error;
  std::vector<std::string> args = {"--trim", trim_text};
  args.insert(args.end(), extra.begin(), extra.end());
  // The first pass runs from 0.5 s for about 0.7 s; just before its end
  // the trace stands from 900 Hz to nearly 2600 Hz.
  const Result out = voradj::run({"0.5 \"2\""}, args, 1.15);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const std::vector<VordaColumn> columns = vorda_columns(voradj::screen(out));
  ASSERT_FALSE(columns.empty());
  const int last_tone = vorda_tone_of(columns.back().x);
  ASSERT_GE(last_tone, 2400) << "the first pass reached only " << last_tone << " Hz";

  int checked = 0, exact = 0, near = 0;
  int first_sync = 0, last_sync = 0;
  for (const VordaColumn& c : columns) {
    const int f = vorda_tone_of(c.x);
    if (f < 1000) continue;
    const std::set<int> want = vorda_levels_near(f, trim);
    ++checked;
    if (want.count(c.level)) ++exact;
    if (c.level >= *want.begin() - 1 && c.level <= *want.rbegin() + 1) ++near;
    if (c.sync) {
      if (!first_sync) first_sync = f;
      last_sync = f;
    }
  }
  EXPECT_GE(checked, 400);
  EXPECT_GE(exact, min_exact * checked) << exact << " of " << checked << " columns on the curve";
  EXPECT_GE(near, 0.99 * checked) << near << " of " << checked << " within a level";
  // The sync detector's band, as trimmed.
  const double width = 1 + radio::kSyncWidthPerStep * trim.sync;
  EXPECT_NEAR(first_sync, 1200 - 80 * width, 12);
  EXPECT_NEAR(last_sync, 1200 + 80 * width, 12);
}

TEST(VoradjSweep, VordaTraceFollowsTheBoxCurve) {
  check_vorda_sweep("P1=0", {}, 0.999);
  // Mistrimmed: zero two levels low, span 20 % short, sync band wider.
  check_vorda_sweep("P4=+2,P1=+5,SYNC=+2", {}, 0.999);
  // With hiss on the loopback the trace frays a little.
  check_vorda_sweep("P1=0", {"--audio-in", voradj::noise_recording("sweep_hiss", 30, 3, 11025, 3)},
                    0.9);
}

// The ViewPort sweep steps every few tens of microseconds, far faster than
// the modem answers, and sets the data port to 0 (the generator's lowest
// tone, 977 Hz) for a moment between steps. Its trace is the modem's curve
// for the tone it heard: the requested one some tens of hertz back, pulled
// a little towards 977 Hz.
struct ViewportFit {
  int lag_hz = 0;
  double pull = 0;   // share of 977 Hz in what the modem heard
  double error = 1e9;  // mean difference from the curve, in counts
};

ViewportFit fit_viewport_trace(const std::vector<std::pair<int, int>>& points,
                               const radio::Trimmers& trim) {
  ViewportFit best;
  for (int lag = 0; lag <= 200; lag += 2) {
    for (double pull = 0; pull <= 0.2001; pull += 0.01) {
      double e = 0;
      for (const auto& [f, v] : points) {
        const double heard = (1 - pull) * voradj::generator_hz(f - lag) + pull * 250000.0 / 256;
        e += std::abs(v - radio::viewport_value_for_frequency(radio::viewport_converter_hz(heard, trim)));
      }
      e /= static_cast<double>(points.size());
      if (e < best.error) best = {lag, pull, e};
    }
  }
  return best;
}

TEST(VoradjSweep, ViewportTraceFollowsTheModemCurve) {
  std::vector<ViewportFit> fits;
  for (const char* trim_text : {"RO=0", "RO=-3,RV=+4"}) {
    SCOPED_TRACE(trim_text);
    radio::Trimmers trim;
    std::string error;
    ASSERT_TRUE(radio::parse_trimmers(trim_text, trim, error)) << error;
    const Result out = voradj::run({"0.5 \"0\"", "+0.2 \"2\"", "+0.2 \"2\""},
                                   {"--box", "viewport", "--trim", trim_text}, 1.5);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    const Screen s = voradj::screen(out);
    // Value v is a green line from y = 379 - v down, in column (f - 900) / 3.
    std::vector<std::pair<int, int>> points;  // the column's last tone, its value
    for (int x = (1152 - 900) / 3; x <= (2400 - 900) / 3; ++x) {
      for (int y = 379 - 256; y <= 379; ++y) {
        if (s.at(x, y) == voradj::kGreen) {
          points.push_back({std::min(2400, 902 + 3 * x), 379 - y});
          break;
        }
      }
    }
    ASSERT_GE(points.size(), 400u);
    const ViewportFit fit = fit_viewport_trace(points, trim);
    EXPECT_LT(fit.error, 1.5) << "lag " << fit.lag_hz << " Hz, pull " << fit.pull;
    fits.push_back(fit);
    // The trace climbs from the sync band to the top of the picture band.
    EXPECT_LT(points.front().second, 60);
    EXPECT_GT(points.back().second, 200);
  }
  // Both runs step alike, so the trimmed modem's trace is its own curve seen
  // the same way: the same lag and pull fit both.
  ASSERT_EQ(fits.size(), 2u);
  EXPECT_NEAR(fits[0].lag_hz, fits[1].lag_hz, 8);
  EXPECT_NEAR(fits[0].pull, fits[1].pull, 0.02);
}

TEST(VoradjSweep, ABarePortIsSaidPlainly) {
  // After a pass in which every line stayed high, the sweep says so in
  // light red above the scale; a box that answers gets no such line.
  auto message_pixels = [](const Result& out) {
    const Screen s = voradj::screen(out);
    int n = 0;
    for (int y = 30; y < 45; ++y)
      for (int x = 0; x < s.width; ++x) n += s.at(x, y) == 0xFF5555;
    return n;
  };
  const Result bare = voradj::run({"0.5 \"2\""}, {"--box", "none"}, 1.6);
  EXPECT_EQ(bare.exit_code, 0);
  EXPECT_GT(message_pixels(bare), 200);
  EXPECT_EQ(message_pixels(voradj::run({"0.5 \"2\""}, {}, 1.6)), 0);
}

TEST(VoradjSweep, AmPartTracesASatelliteRecording) {
  synth::Options opt;
  opt.sample_rate = 11025;
  opt.snr_db = 25;
  opt.amplitude = 0.5;
  synth::ModeOptions mo;
  mo.lines = 12;
  const receive::Recording apt =
      receive::record("voradj_apt", "apt", synth::photo_like(909, 12), opt, mo);
  const Result out = voradj::run({"0.5 \"8\""}, {"--audio-in", apt.wav, "--signal-input", "am"}, 2.3);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const Screen s = voradj::screen(out);
  // The trace's points lie at y = 467 - 12 level; the scale at 12 px steps.
  int top = 480, bottom = -1, columns = 0;
  for (int x = 40; x <= 600; ++x) {
    bool any = false;
    for (int y = 95; y <= 467; ++y) {
      if (s.at(x, y) != voradj::kGreen) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      any = true;
    }
    columns += any;
  }
  EXPECT_GE(columns, 550);
  // White of the recording at its peak amplitude, black near the bottom.
  const int white = radio::level_for_amplitude(0.5);
  EXPECT_NEAR((467 - top) / 12.0, white, 2.5);
  EXPECT_LE((467 - bottom) / 12.0, 3);
  EXPECT_EQ(s.height, 480);  // the graphics screen, not the text one
}

}  // namespace
}  // namespace run_test
