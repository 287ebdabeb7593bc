// The engines on every interface: the HAMCOM interface sends what the VORDA
// box sends, the ViewPort its own generator's tones, and the receive-only
// variant nothing on the transmitter, only the calls and fax signals on the
// loudspeaker.
#include "transmit/transmit_fixture.h"

namespace transmit_test {
namespace {

class Interfaces : public TransmitTest {
 protected:
  // The VIS code and two header lines of Martin M1.
  Audio m1_start(int type) {
    set_mode(27);
    paint(0, 0, 330, 240, [](int x, int) { return vorda::rgb15(x % 32, 31 - x % 32, 16); });
    keys_at({3.0});
    return transmit(type, 48000, [] { vorda::send_colour_sstv(); });
  }
};

TEST_F(Interfaces, HamcomSendsWhatTheVordaBoxSends) {
  const Audio vorda_box = m1_start(1);
  const Audio hamcom = m1_start(3);
  double v_leader = 0, v_stop = 0, h_leader = 0, h_stop = 0;
  ASSERT_EQ(read_vis(vorda_box, v_leader, v_stop), 0xAC);
  ASSERT_EQ(read_vis(hamcom, h_leader, h_stop), 0xAC);
  // The same tones at the same times from the VIS code on: the frequency
  // over every millisecond of the leader, the bits and two header lines.
  int compared = 0, different = 0;
  for (double t = -0.3; t < 0.3 + 2 * 0.4464; t += 0.001) {
    const double fv = mean_hz(vorda_box, v_leader + t, v_leader + t + 0.001);
    const double fh = mean_hz(hamcom, h_leader + t, h_leader + t + 0.001);
    ++compared;
    if (std::fabs(fv - fh) > 5) ++different;
  }
  EXPECT_LT(different, compared / 50) << different << " of " << compared << " ms differ";
}

TEST_F(Interfaces, ViewPortSendsItsGeneratorsTones) {
  set_mode(27);
  paint(30, 348, 86, 363, [](int, int) { return vorda::kWhite; });  // the header's first 56 slots
  keys_at({3.0});
  Audio speaker;
  const Audio a = transmit(2, 48000, [] { vorda::send_colour_sstv(); }, &speaker);
  double leader_end = 0, stop_end = 0;
  EXPECT_EQ(read_vis(a, leader_end, stop_end, viewport_hz), 0xAC);
  // Header line 0: sync, porch, then the white of the status text box in
  // each component, all from the ViewPort's divider.
  const double clock_start = leader_end + 30 * kVisTick;
  const ToneRun* sync = run_at(a.runs, clock_start + 0.001);
  ASSERT_TRUE(sync);
  EXPECT_NEAR(sync->hz, viewport_hz(1200), 3);
  const ToneRun* porch = run_at(a.runs, sync->end + 0.0002);
  ASSERT_TRUE(porch);
  EXPECT_NEAR(porch->hz, viewport_hz(1500), 3);
  std::vector<ToneRun> white;
  for (const ToneRun& r : runs_of(a.runs, viewport_hz(2300), 50 * slot_seconds(1080), 3))
    if (r.start < clock_start + 0.4464) white.push_back(r);
  EXPECT_EQ(white.size(), 3u);
  // The loudspeaker stays silent: the modem makes every tone.
  EXPECT_TRUE(std::all_of(speaker.samples.begin(), speaker.samples.end(), [](float v) { return v == 0.f; }));
}

// Type 4 keys no transmitter: the picture tones go nowhere, but the calls
// and the fax start and stop signals sound on the loudspeaker, and so does
// the black tone the start signal leaves on until the stop signal.
TEST_F(Interfaces, ReceiveOnlyVariantSoundsCallsAndSignalsOnTheSpeaker) {
  set_mode(1);
  vorda::config.cw_start_flag = 1;
  vorda::config.CW_stop_flag = 1;
  vorda::config.call = "E";
  keys_at({9.0});
  Audio speaker;
  const Audio tx = transmit(4, 11025, [] { vorda::send_fax(false); }, &speaker);
  EXPECT_TRUE(std::all_of(tx.samples.begin(), tx.samples.end(), [](float v) { return v == 0.f; }));
  EXPECT_EQ(runs_of(speaker.runs, speaker_hz(800), 0.02).size(), 5u) << "-.. . . : the start call";
  const std::vector<ToneRun> black = runs_of(speaker.runs, speaker_hz(1500), 3.0, 6);
  ASSERT_EQ(black.size(), 1u) << "from the start signal's end to the stop signal";
  // Alternation before and after it.
  const ToneRun* before = run_at(speaker.runs, black[0].start - 0.1);
  const ToneRun* after = run_at(speaker.runs, black[0].end + 0.1);
  ASSERT_TRUE(before && after);
  EXPECT_LT(before->length(), 0.003);
  EXPECT_LT(after->length(), 0.003);

  // SSTV on type 4: nothing at all.
  set_mode(27);
  Audio quiet;
  const Audio vis = transmit(4, 11025, [] { vorda::send_vis(0xAC); }, &quiet);
  EXPECT_TRUE(std::all_of(vis.samples.begin(), vis.samples.end(), [](float v) { return v == 0.f; }));
  EXPECT_TRUE(std::all_of(quiet.samples.begin(), quiet.samples.end(), [](float v) { return v == 0.f; }));
}

}  // namespace
}  // namespace transmit_test
