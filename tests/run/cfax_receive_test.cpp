// Colour fax through the whole station: a 120 LPM recording (start tone,
// phasing, every picture row as a red, a green and a blue line, stop tone)
// on the colour fax screen, compared with the picture sent.
#include "run/receive_support.h"

namespace run_test {
namespace {

constexpr double kSamplesPerLine = 620.0;  // 640 columns: 31 steps per half timer period

TEST(ColourFaxRun, PictureMatchesTheSentOneComponentByComponent) {
  synth::Options opt;
  opt.lead_silence_s = 4;
  opt.trail_silence_s = 0.5;
  synth::ModeOptions mo;
  mo.lines = 150;  // picture rows, three fax lines each
  const receive::Recording rec =
      receive::record("cfax120", "cfax120", synth::photo_like(1810, 905), opt, mo);

  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 20;
  // One screen row per picture row: interlace 1 ("1"), then Z leaves and
  // the screen starts again with its start wait armed.
  r.keys = {"2.5 \"1\"", "2.7 z"};
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(rec.seconds + 1)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("interlace"), "1");

  // The stop signal ended the picture; it stays on the screen (autosave
  // off), under the start wait's message in the top 21 rows.
  EXPECT_EQ(out.state.at("stops_heard"), "1");

  synth::CompareOptions co;
  co.region = {0, 21, 640, 428};
  co.scale_x = kSamplesPerLine / rec.sent.width;
  co.scale_y = 1.0;
  co.max_shift_x = 8;
  co.max_shift_y = 40;  // the phasing lines come first, a row per three (less the rows above)
  co.min_overlap = 0.3;
  // Which colour a line counts as runs on from the screen's entry (neither
  // the start signal nor phasing changes it), so the picture may come out
  // with its colours turned: one of the three turns is the picture sent.
  const synth::Picture screen = receive::screen_of(out);
  synth::CompareResult best;
  for (int turn = 0; turn < 3; ++turn) {
    synth::Picture turned = rec.sent;
    for (size_t i = 0; i + 2 < turned.rgb.size(); i += 3)
      for (int ch = 0; ch < 3; ++ch) turned.rgb[i + static_cast<size_t>((ch + turn) % 3)] = rec.sent.rgb[i + static_cast<size_t>(ch)];
    const synth::CompareResult cmp = synth::compare_pictures(turned, screen, co);
    if (cmp.psnr > best.psnr) best = cmp;
  }
  receive::report("colour fax 120 LPM", best);
  EXPECT_GE(best.psnr, 22.0) << receive::describe(best);
  EXPECT_NEAR(best.shift_x, 1, 1) << receive::describe(best);
}

}  // namespace
}  // namespace run_test
