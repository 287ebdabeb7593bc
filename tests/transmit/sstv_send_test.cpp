// The SSTV engine measured in the audio it sends: the VIS code, the line,
// sync, porch and slot lengths, the pixel tones and the component order of
// every colour mode, the header, and the B/W pictures with their repeats.
#include "transmit/transmit_fixture.h"

namespace transmit_test {
namespace {

using vorda::Component;

constexpr double kVisTick = 12160 / kTimerHz;

// The VIS code in the audio: two leaders of 29 ticks, each after a 1-tick
// break, then start bit, eight bits and stop bit of 3 ticks each. Returns
// the code read at the middle of each bit, or -1.
int read_vis(const Audio& a, double& leader_end, double& stop_end) {
  const std::vector<ToneRun> leaders = runs_of(a.runs, 1900, 29 * kVisTick - 0.002, 15);
  if (leaders.size() < 2) return -1;
  leader_end = leaders[1].end;
  int code = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const ToneRun* r = run_at(a.runs, leader_end + (3 * (bit + 1) + 1.5) * kVisTick);
    if (!r) return -1;
    if (std::fabs(r->hz - speaker_hz(1100)) < 15) {
      code |= 1 << bit;
    } else if (std::fabs(r->hz - speaker_hz(1300)) > 15) {
      return -1;
    }
  }
  const ToneRun* stop = run_at(a.runs, leader_end + 28.5 * kVisTick);
  if (!stop || std::fabs(stop->hz - speaker_hz(1200)) > 15) return -1;
  stop_end = stop->end;
  return code;
}

TEST_F(TransmitTest, VisCodeOfEveryModeInTicksOfTheVisClock) {
  for (uint8_t mode : {15, 16, 26, 27, 28, 29, 30}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const uint8_t code = vorda::sstv_mode_parameters(mode)->vis;
    vorda::modes.ticks_per_line = 9;
    const Audio a = transmit(1, 48000, [&] { vorda::send_vis(code); });
    double leader_end = 0, stop_end = 0;
    EXPECT_EQ(read_vis(a, leader_end, stop_end), code);
    // Break, leader, break, leader: the first tone of the header is the break.
    const auto sounding = std::find_if(a.runs.begin(), a.runs.end(), [](const ToneRun& r) { return r.hz > 0; });
    ASSERT_NE(sounding, a.runs.end());
    const ToneRun& first = *sounding;
    EXPECT_NEAR(first.hz, speaker_hz(1200), 10);
    EXPECT_NEAR(first.length(), kVisTick, 0.0001);
    EXPECT_NEAR(stop_end - first.start, 90 * kVisTick, 0.0002);
    EXPECT_NEAR(stop_end - leader_end, 30 * kVisTick, 0.0002);
    EXPECT_EQ(vorda::modes.reload_in_use, 12160);
    EXPECT_EQ(vorda::modes.ticks_per_line, 9) << "the mode's ticks per line come back";
  }
}

// --- Colour SSTV ---------------------------------------------------------------

// Values of the measurement picture: a flat bar of three distinct component
// values, black and white pixels taking turns, and a marker in the last
// column each component sends.
constexpr int kBarFrom = 40, kBarTo = 80, kTurnsFrom = 100, kTurnsTo = 200;
constexpr uint16_t kBarRed = 10, kBarGreen = 20, kBarBlue = 30, kMarker = 16;

uint16_t measurement_colour(int x, int x_end) {
  if (x >= kBarFrom && x < kBarTo) return vorda::rgb15(kBarRed, kBarGreen, kBarBlue);
  if (x >= kTurnsFrom && x < kTurnsTo) return (x & 1) ? vorda::kWhite : vorda::kBlack;
  if (x == x_end - 1) return vorda::rgb15(kMarker, kMarker, kMarker);
  // Elsewhere every pixel differs from its neighbours: no long runs.
  const uint16_t v = static_cast<uint16_t>(2 + 2 * (x % 3));
  return vorda::rgb15(v, v, v);
}

uint16_t component_value(Component c) {
  return c == Component::red ? kBarRed : c == Component::green ? kBarGreen : kBarBlue;
}

struct ColourLines {
  uint8_t mode;
  double key_s;   // a key during picture line 2
  int16_t tx_offset = 0;
};

class ColourSstvLines : public TransmitTest, public ::testing::WithParamInterface<ColourLines> {};

// One transmission per mode, stopped by a key during picture line 2: the
// line clock gives the line period; every line starts with its sync slots
// after the boundary, then the porch; the pixel slots, the tones and the
// order of the components follow the mode's parameters.
TEST_P(ColourSstvLines, SyncPorchSlotsTonesAndOrder) {
  const ColourLines c = GetParam();
  set_mode(c.mode);
  vorda::modes.tx_offset = c.tx_offset;
  vorda::set_sstv_transmit_parameters(c.mode);
  const vorda::SstvModeParameters& p = *vorda::sstv_mode_parameters(c.mode);
  const int x_end = p.x_end;
  paint(0, 0, 330, 240, [&](int x, int) { return measurement_colour(x, x_end); });
  vorda::config.CW_stop_flag = 1;
  keys_at({c.key_s});
  const Audio a = transmit(1, 48000, [] { vorda::send_colour_sstv(); });

  double leader_end = 0, stop_end = 0;
  ASSERT_EQ(read_vis(a, leader_end, stop_end), p.vis);
  // The stop bit runs on into the first sync; its end is a VIS clock tick.
  const double clock_start = leader_end + 30 * kVisTick;
  const uint16_t divisor = static_cast<uint16_t>(p.base_divisor + c.tx_offset);
  const double line = p.ticks_per_line * divisor / kTimerHz;
  const double slot = slot_seconds(p.pixel_divisor);
  // The line clock starts at the end of the stop bit: 15 header lines, then
  // picture line y from boundary 15 + y.
  auto boundary = [&](int k) { return clock_start + k * line; };

  std::vector<double> syncs, porches, turns;
  int picture_lines = 0;
  for (int y = 0; y < 4; ++y) {
    const double b = boundary(15 + y), next = boundary(16 + y);
    const ToneRun* sync = run_at(a.runs, b + 0.5 * slot);
    if (!sync || std::fabs(sync->hz - speaker_hz(1200)) > 10) break;
    ++picture_lines;
    syncs.push_back(sync->end - b);
    const ToneRun* porch = run_at(a.runs, sync->end + 0.5 * slot);
    ASSERT_TRUE(porch);
    EXPECT_NEAR(porch->hz, speaker_hz(1500), 10);
    porches.push_back(porch->length());
    // The three bars, one per component, in the mode's order.
    std::vector<double> bars;
    for (const ToneRun& r : a.runs) {
      if (r.start < porch->end || r.end > next) continue;
      if (r.length() > 36 * slot && r.length() < 42 * slot) bars.push_back(r.hz);
      if (r.length() > 0.5 * slot && r.length() < 1.5 * slot) {
        turns.push_back(r.length());
        if (r.hz > 2000) {
          EXPECT_NEAR(r.hz, speaker_hz(1500 + 27 * 31), 6) << "a white pixel";
        }
      }
    }
    ASSERT_EQ(bars.size(), 3u) << "line " << y;
    for (int place = 0; place < 3; ++place)
      EXPECT_NEAR(bars[static_cast<size_t>(place)], speaker_hz(1500 + 27 * component_value(p.order[place])), 4)
          << "line " << y << " place " << place;
  }
  EXPECT_EQ(picture_lines, 3) << "the key in line 2 ends the picture after that line";
  // A boundary falls on a reload of the line clock, after which the pixel
  // wait's first step is the remainder of the reload (one shorter step).
  const double first_slot = slot_seconds((divisor % p.pixel_divisor) ? divisor % p.pixel_divisor : p.pixel_divisor);
  EXPECT_NEAR(median(syncs), (p.sync_slots - 1) * slot + first_slot, 2.5 / a.rate);
  // The porch tone also sounds through the slot the pixel loop waits first.
  EXPECT_NEAR(median(porches), (vorda::sstv_send.porch_slots + 1) * slot, 2.5 / a.rate);
  EXPECT_NEAR(median(turns), slot, 2.5 / a.rate);

  // Line period: from one sync's end to the next.
  EXPECT_NEAR(run_at(a.runs, boundary(17) + 0.5 * slot)->end - run_at(a.runs, boundary(16) + 0.5 * slot)->end,
              line, 2.5 / a.rate);
  // No closing call after a key: nothing at the CW tone.
  EXPECT_TRUE(runs_of(a.runs, speaker_hz(800), 0.010).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourSstvLines,
                         ::testing::Values(ColourLines{26, 10.45}, ColourLines{27, 9.94},
                                           ColourLines{28, 9.62}, ColourLines{29, 14.57},
                                           ColourLines{30, 20.51}),
                         [](const ::testing::TestParamInfo<ColourLines>& i) {
                           return "Mode" + std::to_string(i.param.mode);
                         });

}  // namespace
}  // namespace transmit_test
