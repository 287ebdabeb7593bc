// Martin M1 on the colour SSTV screen with the line sync from the
// interface (mode 25): every line starts on a sync pulse the VORDA box
// reports, and each line is painted one line later from its green, blue
// and red scans.
#include "run/receive_support.h"

namespace run_test {
namespace {

TEST(ModemSyncRun, MartinM1LinesStartOnTheSyncPulses) {
  synth::Options opt;
  opt.lead_silence_s = 1.5;
  opt.trail_silence_s = 1.0;
  const receive::Recording rec =
      receive::record("m1_modem", "m1", synth::photo_like(320, 256), opt);

  RunSpec r;
  r.config = receive::receive_config();
  r.keys = {"0.1 Ctrl+F7"};
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(rec.seconds + 1)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  ASSERT_EQ(out.state.at("mode"), "25");

  // The picture at its own size: a line per row, drawn from column 0.
  synth::CompareOptions co;
  co.region = {0, 0, 320, 465};
  co.scale_x = 1.0;
  co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 240;  // the header's sync-band tones start lines too
  const synth::CompareResult cmp = synth::compare_pictures(rec.sent, receive::screen_of(out), co);
  receive::report("M1 with modem sync", cmp);
  EXPECT_GE(cmp.psnr, 22.0) << receive::describe(cmp);

  // One line start per sync pulse: the 256 lines took 255 rows below the
  // first one (the last line waits for a pulse that never comes).
  const int last_row = std::stoi(out.state.at("pixel_row"));
  EXPECT_NEAR(last_row - cmp.shift_y, 254, 1) << receive::describe(cmp);
}

}  // namespace
}  // namespace run_test
