// NOAA APT through the whole station: a pass fragment (two channels with
// their syncs A and B, telemetry wedges, 2 lines a second on the 2400 Hz AM
// subcarrier) on the orbiting-satellite screen, which locks on the line sync
// and paints a strip of three received lines per row.
#include "run/wx_support.h"

namespace run_test {
namespace {

// 440 samples a line over the 2080 words of an APT line.
constexpr double kSamplesPerWord = 440.0 / 2080.0;
constexpr int kLines = 240;  // two minutes

receive::Recording apt_fragment(const std::string& name, std::optional<double> snr) {
  synth::Options opt = wx::am_options(0.5);
  opt.snr_db = snr;
  if (snr) opt.amplitude = 0.9;  // leaves room for the noise peaks
  synth::ModeOptions mo;
  mo.lines = kLines;
  mo.apt_first_line = 37;  // somewhere inside the telemetry frame
  return receive::record(name, "apt", synth::photo_like(909, 700), opt, mo);
}

// Where a channel of the sent picture lies in a received strip: the line
// clock restarts at the end of the sync B burst, so channel B follows after
// its space and channel A after the sync A of the next line.
synth::CompareOptions channel_compare(int first_column) {
  synth::CompareOptions co;
  co.region = {first_column, 0, 220, kLines / 3 + 6};
  co.scale_x = kSamplesPerWord;
  co.scale_y = 1.0 / 3.0;
  co.max_shift_x = 40;
  co.max_shift_y = 4;
  co.gray = true;
  return co;
}

RunSpec orbiting_run(const receive::Recording& rec, bool milling, double until) {
  wx::SatelliteOptions o;
  o.start_mode = 8;
  o.autosave = true;
  o.milling = milling;
  RunSpec r;
  r.config = wx::satellite_config(o);
  // E ends the strip at the next line start; autosave then stores it.
  char end_key[32];
  std::snprintf(end_key, sizeof end_key, "%.1f e", until - 3);
  r.keys = {end_key};
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(until)};
  return r;
}

TEST(OrbitingRun, StripOfThreeLinesPerRowMatchesBothChannels) {
  const receive::Recording rec = apt_fragment("apt_clean", std::nullopt);
  const Result out = run_program(orbiting_run(rec, true, rec.seconds + 1));
  ASSERT_EQ(out.exit_code, 0) << out.output;

  // The strip was saved whole when E ended it, as the screen showed it.
  ASSERT_TRUE(receive::drive_has(out, "-ORBI000.BMP"));
  const synth::Picture strip = receive::picture_file(out, "-ORBI000.BMP");
  EXPECT_EQ(strip.width, 640);
  EXPECT_EQ(strip.height, 450);  // the header counts y2 − y1 rows

  const synth::CompareResult b = synth::compare_pictures(rec.sent, strip, channel_compare(0));
  const synth::CompareResult a = synth::compare_pictures(rec.sent, strip, channel_compare(215));
  receive::report("apt channel B", b);
  receive::report("apt channel A", a);
  EXPECT_GE(a.psnr, 22.0) << receive::describe(a);
  EXPECT_GE(b.psnr, 22.0) << receive::describe(b);
}

// Averaging three lines a row lowers the noise, so on a noisy pass the
// milled strip is measurably closer to the picture sent.
TEST(OrbitingRun, MillingAveragesThreeLinesAgainstNoise) {
  const receive::Recording rec = apt_fragment("apt_noisy", 5.0);
  const double until = rec.seconds + 1;
  const Result milled = run_program(orbiting_run(rec, true, until));
  const Result plain = run_program(orbiting_run(rec, false, until));
  ASSERT_EQ(milled.exit_code, 0) << milled.output;
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  const synth::CompareResult m = synth::compare_pictures(
      rec.sent, receive::picture_file(milled, "-ORBI000.BMP"), channel_compare(215));
  const synth::CompareResult p = synth::compare_pictures(
      rec.sent, receive::picture_file(plain, "-ORBI000.BMP"), channel_compare(215));
  receive::report("apt noisy, milling on", m);
  receive::report("apt noisy, milling off", p);
  EXPECT_GT(m.psnr, p.psnr + 2.0) << receive::describe(m) << " / " << receive::describe(p);
}

}  // namespace
}  // namespace run_test
