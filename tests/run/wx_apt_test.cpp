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

receive::Recording apt_fragment(const std::string& name, std::optional<double> snr, int lines = kLines,
                                double amplitude = 0.9, double ppm = 0) {
  synth::Options opt = wx::am_options(0.5);
  opt.snr_db = snr;
  if (snr) opt.amplitude = amplitude;  // leaves room for the noise peaks
  opt.rate_error_ppm = ppm;
  synth::ModeOptions mo;
  mo.lines = lines;
  mo.apt_first_line = 37;  // somewhere inside the telemetry frame
  return receive::record(name, "apt", synth::photo_like(909, 700), opt, mo);
}

// Where a channel of the sent picture lies in a received strip: the line
// clock restarts at the end of the sync B burst, so channel B follows after
// its space and channel A after the sync A of the next line.
synth::CompareOptions channel_compare(int first_column, int lines = kLines) {
  synth::CompareOptions co;
  co.region = {first_column, 0, 220, lines / 3 + 6};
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
// milled strip is measurably closer to the picture sent (by less than the
// 4.8 dB three lines would give on noise alone: each pixel is already a
// mean of several reads, and the three lines differ in the picture too).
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
  EXPECT_GT(m.psnr, p.psnr + 1.0) << receive::describe(m) << " / " << receive::describe(p);
}

// At 0 dB and with the input set to half its level the line sync is found
// within a few lines, and the strip is painted: the received channel A
// follows the sent one (milling on, as an operator would have it in noise).
TEST(OrbitingRun, LocksAndPaintsAt0dBAndHalfTheLevel) {
  const receive::Recording rec = apt_fragment("apt_0db", 0.0, 90, 0.45);
  const Result out = run_program(orbiting_run(rec, true, rec.seconds + 1));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("wxsat_tracking"), "1");
  ASSERT_TRUE(receive::drive_has(out, "-ORBI000.BMP"));
  synth::CompareOptions co = channel_compare(215, 90);
  co.by_correlation = true;
  const synth::CompareResult a =
      synth::compare_pictures(rec.sent, receive::picture_file(out, "-ORBI000.BMP"), co);
  receive::report("apt 0 dB, half level, channel A", a);
  std::printf("[ figure   ] correlation %.3f\n", a.correlation);
  EXPECT_GE(a.correlation, 0.45);
  // The strip starts with the line the lock came in: the screen waits two
  // line starts (after the banner, some 2 s in) and locks within a few lines.
  EXPECT_GE(a.shift_y, -3) << receive::describe(a);
  EXPECT_NEAR(a.shift_x, 17, 2) << receive::describe(a);
}

// A sound card 100 ppm fast stretches every line by 50 µs, 0.2 words: over
// three minutes the strip would slant by some 16 columns. The screen follows
// sync A line by line and takes the drift into the RX timer offset
// (59659 × 100 ppm ≈ 6): the top and the bottom of the strip lie in the
// same columns.
TEST(OrbitingRun, StraightWithTheSoundCardsClockOff) {
  constexpr int kLong = 360;
  const receive::Recording rec = apt_fragment("apt_ppm", std::nullopt, kLong, 0.9, 100);
  const Result out = run_program(orbiting_run(rec, false, rec.seconds + 1));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("rx_offset"), "6");
  const synth::Picture strip = receive::picture_file(out, "-ORBI000.BMP");
  synth::CompareOptions co = channel_compare(215, kLong);
  co.region.h = 40;
  co.max_shift_y = 130;
  co.min_overlap = 0.05;
  const synth::CompareResult top = synth::compare_pictures(rec.sent, strip, co);
  co.region.y = kLong / 3 - 45;
  const synth::CompareResult bottom = synth::compare_pictures(rec.sent, strip, co);
  receive::report("apt +100 ppm, top of the strip", top);
  receive::report("apt +100 ppm, bottom of the strip", bottom);
  EXPECT_GE(top.psnr, 22.0) << receive::describe(top);
  EXPECT_GE(bottom.psnr, 22.0) << receive::describe(bottom);
  EXPECT_NEAR(bottom.shift_x, top.shift_x, 1) << receive::describe(top) << " / " << receive::describe(bottom);
}

}  // namespace
}  // namespace run_test
