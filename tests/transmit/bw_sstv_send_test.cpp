// B/W SSTV in the audio: lines, syncs and tones of the 8 s and 32 s modes,
// the header with the call sign, and the repeated pictures with and
// without VIS code and in contest mode.
#include "transmit/transmit_fixture.h"

namespace transmit_test {
namespace {

// Columns 0..99 red (luminance 9), 100..199 white and black by turns,
// from 200 green (luminance 18); the call sign at the top right, as the
// transmit screen draws it.
void draw_bw_picture() {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 340; ++x) {
      uint16_t c = vorda::rgb15(0, 31, 0);
      if (x < 100) c = vorda::rgb15(31, 0, 0);
      else if (x < 200) c = (x & 1) ? vorda::kBlack : vorda::kWhite;
      pc::graph::put_pixel(x, y, c);
    }
  pc::graph::set_colour(vorda::RealDrawColor(736));
  pc::graph::out_text_xy(640 - 9 * 6, 8, "OZ9TST");
}

struct BwCase {
  uint8_t mode;
  double key_s;  // during picture line 10
};

class BwSstvLines : public TransmitTest, public ::testing::WithParamInterface<BwCase> {};

TEST_P(BwSstvLines, LinesSyncsTonesAndTheHeader) {
  const BwCase c = GetParam();
  set_mode(c.mode);
  const vorda::SstvModeParameters& p = *vorda::sstv_mode_parameters(c.mode);
  draw_bw_picture();
  keys_at({c.key_s});
  const Audio a = transmit(1, 48000, [] { vorda::send_bw_sstv(); });

  // The lead-in melody, then the VIS code.
  ASSERT_FALSE(runs_of(a.runs, speaker_hz(440), 0.29, 5).empty());
  const std::vector<ToneRun> leaders = runs_of(a.runs, 1900, 29 * kVisTick - 0.002, 15);
  ASSERT_EQ(leaders.size(), 2u);
  const double clock_start = leaders[1].end + 30 * kVisTick;
  const double line = p.ticks_per_line * p.base_divisor / kTimerHz;
  const double slot = slot_seconds(840);
  const double first_slot = slot_seconds(p.base_divisor % 840);

  // The first header line follows the stop bit at once: one slot of 1200.
  const ToneRun* stop = run_at(a.runs, clock_start - 0.5 * kVisTick);
  ASSERT_TRUE(stop);
  EXPECT_NEAR(stop->end - clock_start, first_slot, 2.5 / a.rate);

  // Header lines: the ramp 1500 + 2.5 x, then the call sign's letters as
  // black on the ramp; the picture lines follow them.
  const int header_lines = c.mode == 15 ? 8 : 15;
  for (int i = 0; i < header_lines; ++i) {
    const double b = clock_start + i * line;
    // Slot 40 of the ramp: x = 40 s.
    const double ramp = mean_hz(a, b + (i ? 21 : 1) * slot + 40.2 * slot, b + (i ? 21 : 1) * slot + 40.8 * slot);
    EXPECT_NEAR(ramp, 1500 + static_cast<int>(2.5 * 40 * p.x_step), 12) << "header line " << i;
  }
  // In the rows of the letters the call-sign part has black gaps in the ramp.
  int black_in_call = 0;
  for (const ToneRun& r : a.runs)
    if (r.start > clock_start + 4 * line && r.end < clock_start + header_lines * line &&
        std::fabs(r.hz - speaker_hz(1500)) < 6 && r.length() > 1.5 * slot)
      ++black_in_call;
  EXPECT_GT(black_in_call, header_lines);

  // A line period opens with the sync that ends the line before it; the
  // pixels follow it, s columns a slot.
  std::vector<double> syncs, sync_starts, turn_lengths;
  for (int y = 0; y < 9; ++y) {
    const double b = clock_start + (header_lines + y) * line;
    auto column = [&](double x) { return b + (21 + x / p.x_step) * slot; };
    const ToneRun* red = run_at(a.runs, column(50));
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->hz, speaker_hz(1500 + 25 * 9), 4) << "luminance of pure red";
    const ToneRun* green = run_at(a.runs, b + line - 30 * slot);
    ASSERT_TRUE(green);
    EXPECT_NEAR(green->hz, speaker_hz(1500 + 25 * 18), 4);
    // The white-and-black columns: every second column in 8 s (all white
    // then), every column in 32 s.
    const ToneRun* turns = run_at(a.runs, column(150.5));
    ASSERT_TRUE(turns);
    if (c.mode == 15) {
      EXPECT_NEAR(turns->hz, speaker_hz(1500 + 25 * 31), 4);
      EXPECT_NEAR(turns->length(), 50 * slot, 2 * slot);
    } else {
      for (const ToneRun& r : a.runs)
        if (r.start > column(102) && r.end < column(198) && r.length() > 0.5 * slot)
          turn_lengths.push_back(r.length());
    }
    // The sync at the line's end (the line starts at the boundary with the
    // pixels): 20 slots from the boundary and the pixel loop's first wait.
    const ToneRun* sync = run_at(a.runs, b + 0.5 * slot);
    ASSERT_TRUE(sync);
    EXPECT_NEAR(sync->hz, speaker_hz(1200), 4);
    syncs.push_back(sync->length());
    if (y > 0) sync_starts.push_back(sync->start - b);
  }
  EXPECT_NEAR(median(syncs), 20 * slot + first_slot, 2.5 / a.rate);
  EXPECT_NEAR(median(sync_starts), 0, 2.5 / a.rate) << "the sync starts at the line boundary";
  if (c.mode == 16) {
    EXPECT_NEAR(median(turn_lengths), slot, 2.5 / a.rate);
  }
  // The green progress dots of the lines sent.
  EXPECT_EQ(pc::graph::get_pixel(323, 0), vorda::kBlack) << "cleared after the picture";
}

INSTANTIATE_TEST_SUITE_P(Modes, BwSstvLines, ::testing::Values(BwCase{15, 3.32}, BwCase{16, 5.27}),
                         [](const ::testing::TestParamInfo<BwCase>& i) {
                           return "Mode" + std::to_string(i.param.mode);
                         });

struct RepeatCase {
  const char* name;
  uint8_t vis;
  bool contest;
  bool melody;
  size_t vis_codes;  // before the first and the second picture
  bool pause;        // 400 slots of 1200 Hz between the pictures
};

class BwSstvRepeats : public TransmitTest, public ::testing::WithParamInterface<RepeatCase> {};

// Two 8-second pictures, a key during the second: what comes between them
// and before the first.
TEST_P(BwSstvRepeats, BetweenThePictures) {
  const RepeatCase c = GetParam();
  set_mode(15);
  vorda::sstv_send.vis = c.vis;
  vorda::config.contestflag = c.contest ? 1 : 0;
  draw_bw_picture();
  keys_at({11.5});
  const Audio a = transmit(1, 11025, [] { vorda::send_bw_sstv(); });

  EXPECT_EQ(!runs_of(a.runs, speaker_hz(440), 0.29, 5).empty(), c.melody);
  EXPECT_EQ(runs_of(a.runs, 1900, 29 * kVisTick - 0.003, 15).size(), 2 * c.vis_codes);
  const double pause = 400 * slot_seconds(840) + 0.030;
  EXPECT_EQ(!runs_of(a.runs, speaker_hz(1200), pause).empty(), c.pause);
  // Nothing after the line the key ended: no VIS for a picture that will
  // not come, no pause.
  const ToneRun& last = *std::find_if(a.runs.rbegin(), a.runs.rend(), [](const ToneRun& r) { return r.hz > 0; });
  EXPECT_LT(last.end, 11.5 + 0.064 + 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BwSstvRepeats,
    ::testing::Values(RepeatCase{"WithVis", 0x12, false, true, 2, false},
                      RepeatCase{"NoVis", 0, false, true, 0, true},
                      RepeatCase{"Contest", 0x12, true, false, 1, true}),
    [](const ::testing::TestParamInfo<RepeatCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace transmit_test
