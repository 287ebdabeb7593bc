// The SSTV engine measured in the audio it sends: the VIS code, the line,
// sync, porch and slot lengths, the pixel tones and the component order of
// every colour mode, the header, and the B/W pictures with their repeats.
#include "transmit/transmit_fixture.h"

namespace transmit_test {
namespace {

using vorda::Component;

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

namespace transmit_test {
namespace {

// --- The colour header ----------------------------------------------------------

struct HeaderCase {
  uint8_t mode;
  double key_s;  // a key during header line 5
};

class ColourHeader : public TransmitTest, public ::testing::WithParamInterface<HeaderCase> {};

// The header reads the screen: the status text's rectangle (white), the
// version text's (yellow), the bars and the call sign's corner, for every
// component; a key ends it after the current line, before any picture line.
TEST_P(ColourHeader, ReadsTheScreenRectanglesForEveryComponent) {
  const HeaderCase c = GetParam();
  set_mode(c.mode);
  const vorda::SstvModeParameters& p = *vorda::sstv_mode_parameters(c.mode);
  paint(30, 348, 86, 363, [](int, int) { return vorda::kWhite; });    // k 0..55
  paint(456, 26, 570, 41, [](int, int) { return uint16_t{0x5EE0}; });  // k 56..199
  paint(570, 2, 640, 17, [](int, int) { return vorda::rgb15(10, 20, 30); });  // k 250..
  keys_at({c.key_s});
  const Audio a = transmit(1, 48000, [] { vorda::send_colour_sstv(); });
  double leader_end = 0, stop_end = 0;
  ASSERT_EQ(read_vis(a, leader_end, stop_end), p.vis);
  const double clock_start = leader_end + 30 * kVisTick;
  const double line = p.ticks_per_line * p.base_divisor / kTimerHz;
  const double slot = slot_seconds(p.pixel_divisor);

  // The value each place sends in the call-sign corner.
  auto call_tone = [&](int place) {
    const Component from = vorda::sstv_send.header_call[place];
    const int v = from == Component::red ? 10 : from == Component::green ? 20 : from == Component::blue ? 30 : 0;
    return speaker_hz(1500 + 25 * v);
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const double b = clock_start + i * line, next = b + line;
    std::vector<ToneRun> in_line;
    for (const ToneRun& r : a.runs)
      if (r.start >= b && r.end <= next + 0.5 * slot) in_line.push_back(r);
    // Every component opens with 100 slots of white (the two texts' boxes).
    std::vector<double> white_starts;
    for (const ToneRun& r : in_line)
      if (std::fabs(r.hz - speaker_hz(2300)) < 8 && r.length() > 95 * slot) white_starts.push_back(r.start);
    ASSERT_EQ(white_starts.size(), 3u);
    for (int place = 0; place < 3; ++place) {
      const double k0 = white_starts[static_cast<size_t>(place)];
      auto tone_at_k = [&](double k) { return mean_hz(a, k0 + (k + 0.2) * slot, k0 + (k + 0.8) * slot); };
      EXPECT_NEAR(tone_at_k(110), 1500 + 4 * 110, 8) << "the ramp under the version text";
      EXPECT_NEAR(tone_at_k(160), speaker_hz(1500), 6) << "yellow beyond k = 125";
      // Bars red, green, blue from the left whatever the order.
      for (int bar = 0; bar < 3; ++bar) {
        const Component colour = bar == 0 ? Component::red : bar == 1 ? Component::green : Component::blue;
        const double expect = p.order[place] == colour ? speaker_hz(2300) : speaker_hz(1500);
        EXPECT_NEAR(tone_at_k(200 + 17 * bar + 7), expect, 8) << "place " << place << " bar " << bar;
      }
      EXPECT_NEAR(tone_at_k(280), call_tone(place), 8) << "place " << place;
    }
  }
  // Header line 5 was the last: no sync at the start of line 6 follows its own.
  const ToneRun* after = run_at(a.runs, clock_start + 6 * line + 20 * slot);
  EXPECT_TRUE(after == nullptr || after->hz == 0) << "nothing sounds after the line the key ended";
  // The black progress dots of the header rows.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pc::graph::get_pixel(p.progress_column, i), vorda::kBlack);
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourHeader,
                         ::testing::Values(HeaderCase{27, 4.59}, HeaderCase{28, 4.49}),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) {
                           return "Mode" + std::to_string(i.param.mode);
                         });

// --- Timer offsets and parameters ---------------------------------------------------

// A transmit offset that lengthens the line: the three components are sent
// whole (the last column's marker sounds) and 1200 Hz fills the rest of the
// line; without it the line boundary cuts the last component short.
TEST_F(TransmitTest, LongerLineSendsTheWholeLastComponentThenSync) {
  for (int16_t offset : {int16_t{0}, int16_t{1500}}) {
    SCOPED_TRACE(offset);
    set_mode(28);
    vorda::modes.tx_offset = offset;
    vorda::set_sstv_transmit_parameters(28);
    paint(0, 0, 330, 240, [](int x, int) { return x == 320 ? vorda::rgb15(16, 16, 16) : vorda::kBlack; });
    const double line = 8 * (63866 + offset) / kTimerHz;
    keys_at({2.14 + 16.5 * line});
    const Audio a = transmit(1, 48000, [] { vorda::send_colour_sstv(); });
    const double marker = speaker_hz(1500 + 27 * 16);
    const double slot = slot_seconds(1050);
    // Picture line 0 (clock boundary 15): the markers of each place.
    double leader_end = 0, stop_end = 0;
    ASSERT_EQ(read_vis(a, leader_end, stop_end), 0x3C);
    const double b = leader_end + 30 * kVisTick + 15 * line;
    std::vector<const ToneRun*> markers;
    for (const ToneRun& r : a.runs)
      if (r.start > b && r.end < b + line && std::fabs(r.hz - marker) < 8) markers.push_back(&r);
    if (offset == 0) {
      EXPECT_EQ(markers.size(), 2u) << "the boundary cuts the third component before its last column";
    } else {
      ASSERT_EQ(markers.size(), 3u);
      const ToneRun* fill = run_at(a.runs, markers[2]->end + 0.5 * slot);
      ASSERT_TRUE(fill);
      EXPECT_NEAR(fill->hz, speaker_hz(1200), 6);
      EXPECT_GT(fill->end, b + line) << "the fill runs on into the next line's sync";
      EXPECT_GT(b + line - fill->start, 8 * 1500 / kTimerHz) << "most of the longer line is fill";
    }
  }
}

TEST(TransmitDivisor, OffsetsWithinTheCounterAndTheBwNoOffsetMark) {
  struct Case {
    uint16_t base;
    int16_t offset;
    bool bw;
    uint16_t expect;
  } cases[] = {
      {59188, 120, false, 59308},   {59188, -300, false, 58888},
      {38080, 32767, true, 38080},  {36592, -40, true, 36552},
      {63866, 2000, false, 65535},  // would wrap to 330: a 2 ms line
      {62660, 32767, false, 65535}, // an empty cell is no "no offset" outside B/W
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorda::transmit_divisor(c.base, c.offset, c.bw), c.expect) << c.base << " " << c.offset;
}

TEST_F(TransmitTest, ModeTwentySixKeepsThePorchAndTwentyFiveKeepsEverything) {
  ASSERT_TRUE(vorda::set_sstv_transmit_parameters(26));
  EXPECT_EQ(vorda::sstv_send.porch_slots, 0) << "no porch after start";
  ASSERT_TRUE(vorda::set_sstv_transmit_parameters(28));
  ASSERT_TRUE(vorda::set_sstv_transmit_parameters(26));
  EXPECT_EQ(vorda::sstv_send.porch_slots, 10) << "the porch of the colour mode used before";
  EXPECT_EQ(vorda::sstv_send.pixel_divisor, 1196);
  EXPECT_FALSE(vorda::set_sstv_transmit_parameters(25));
  EXPECT_EQ(vorda::sstv_send.vis, 0x3F) << "mode 25 sends as the mode before it";
}

// Mode 25 has no parameters of its own: it sends as the colour mode used
// before it, however much B/W SSTV went out in between, and as Martin M1
// (the mode it receives) when no colour mode was used yet.
TEST_F(TransmitTest, ModeTwentyFiveSendsAsTheColourModeBeforeIt) {
  struct Expect {
    uint8_t vis, sync, porch, ticks;
    uint16_t pixel, divisor;
    Component first;
  };
  auto check = [](const Expect& e) {
    const vorda::SstvSendState& s = vorda::sstv_send;
    EXPECT_EQ(s.vis, e.vis);
    EXPECT_EQ(s.sync_slots, e.sync);
    EXPECT_EQ(s.porch_slots, e.porch);
    EXPECT_EQ(vorda::modes.ticks_per_line, e.ticks);
    EXPECT_EQ(s.pixel_divisor, e.pixel);
    EXPECT_EQ(s.picture_divisor, e.divisor);
    EXPECT_EQ(s.order[0], e.first);
  };
  {
    SCOPED_TRACE("nothing sent yet");
    EXPECT_FALSE(vorda::set_sstv_transmit_parameters(25));
    check({0xAC, 10, 1, 9, 1080, 59188, Component::green});
  }
  {
    SCOPED_TRACE("Scottie S1, then B/W 8 s");
    vorda::modes.tx_offset = 40;
    ASSERT_TRUE(vorda::set_sstv_transmit_parameters(28));
    vorda::modes.tx_offset = 0;
    ASSERT_TRUE(vorda::set_sstv_transmit_parameters(15));
    vorda::modes.ticks_per_line = 2;  // what the B/W screen's mode set-up leaves
    EXPECT_FALSE(vorda::set_sstv_transmit_parameters(25));
    check({0x3C, 15, 10, 8, 1050, 63906, Component::red});
  }
}

}  // namespace
}  // namespace transmit_test
