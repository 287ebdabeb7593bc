// Colour SSTV as it comes off the air: noise, another station's timing and a
// sound card's clock, a receiver off frequency, a transmission that stops
// early. The station runs with autostart and autosave, as an unattended
// station does, and its saved pictures are compared with what was sent.
#include "run/receive_support.h"

namespace run_test {
namespace {

using receive::describe;
using receive::record;
using receive::Recording;

struct Received {
  Result out;
  synth::Picture saved;
  bool has_picture = false;
};

// Recording, station set up for `mode_number` (it starts in another colour
// mode and has to detect this one), autostart and autosave on.
Received receive_sstv(const Recording& rec, int start_mode, double extra_seconds = 4,
                      std::vector<std::string> keys = {}) {
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = static_cast<uint8_t>(start_mode);
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.keys = std::move(keys);
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(rec.seconds + extra_seconds)};
  r.timeout_seconds = 600;
  Received got{run_program(r), {}, false};
  if (receive::drive_has(got.out, "-SNAP-00.BMP")) {
    got.saved = receive::picture_file(got.out, "-SNAP-00.BMP");
    got.has_picture = true;
  }
  return got;
}

synth::Options signal(std::optional<double> snr = std::nullopt, double ppm = 0, double offset = 0) {
  synth::Options o;
  o.snr_db = snr;
  o.rate_error_ppm = ppm;
  o.freq_offset_hz = offset;
  o.lead_silence_s = 1.0;
  o.trail_silence_s = 2.0;
  o.noise_seed = 5;
  return o;
}

// Rows y..y+h of the saved picture against the sent one: one pixel per
// sample, as the screen paints it.
synth::CompareResult compare_rows(const synth::Picture& sent, const synth::Picture& got, int y, int h) {
  synth::CompareOptions co;
  co.region = {0, y, 320, h};
  co.scale_x = 1.0;
  co.scale_y = 1.0;
  co.max_shift_x = 24;
  co.max_shift_y = 48;
  co.min_overlap = 0.1;
  return synth::compare_pictures(sent, got, co);
}

synth::CompareResult compare_saved(const synth::Picture& sent, const synth::Picture& got) {
  return compare_rows(sent, got, 0, std::min(got.height, 239));
}

// The sent line the saved picture's first row shows.
int start_line(const synth::CompareResult& c, int y = 0) { return y - c.shift_y; }

// Horizontal position of the picture in its upper and lower rows: a slanted
// picture has them apart.
int slant(const synth::Picture& sent, const synth::Picture& got) {
  const synth::CompareResult top = compare_rows(sent, got, 0, 80);
  const synth::CompareResult bottom = compare_rows(sent, got, 150, 80);
  return bottom.shift_x - top.shift_x;
}

// The mode detection knows a Martin M1 after four line intervals: at the
// sync of sent line 5 (the first interval runs from the VIS stop bit and is
// too long). The picture starts on the next line, in noise a few lines later.
TEST(SstvOnAir, MartinM1At3dBIsSavedAndStartsAtOnce) {
  const Recording clean = record("real_m1_clean", "m1", synth::photo_like(320, 256), signal());
  const Received a = receive_sstv(clean, 28);
  ASSERT_EQ(a.out.exit_code, 0) << a.out.output;
  ASSERT_TRUE(a.has_picture);
  const synth::CompareResult ca = compare_saved(clean.sent, a.saved);
  receive::report("M1 clean", ca);
  EXPECT_GE(ca.psnr, 28.0) << describe(ca);
  EXPECT_GE(start_line(ca), 5);
  EXPECT_LE(start_line(ca), 7);

  const Recording noisy = record("real_m1_3db", "m1", synth::photo_like(320, 256), signal(3.0));
  const Received b = receive_sstv(noisy, 28);
  ASSERT_EQ(b.out.exit_code, 0) << b.out.output;
  ASSERT_TRUE(b.has_picture) << "no picture saved at 3 dB";
  const synth::CompareResult cb = compare_saved(noisy.sent, b.saved);
  receive::report("M1 at 3 dB", cb);
  EXPECT_GE(cb.psnr, 20.0) << describe(cb);
  EXPECT_LE(start_line(cb), 12);
  EXPECT_EQ(b.out.state.at("mode"), "27");
}

// A Scottie S1 recorded by a sound card 1000 ppm fast: every line 0.43 ms
// longer than the line clock's, 110 ms (250 pixels) over the picture
// unless the line clock follows the syncs.
TEST(SstvOnAir, ScottieS1WithASoundCard1000PpmOffIsStraight) {
  const Recording rec = record("real_s1_ppm", "s1", synth::photo_like(320, 256), signal(15.0, 1000));
  const Received got = receive_sstv(rec, 27);
  ASSERT_EQ(got.out.exit_code, 0) << got.out.output;
  ASSERT_TRUE(got.has_picture);
  const synth::CompareResult c = compare_saved(rec.sent, got.saved);
  receive::report("S1 +1000 ppm", c);
  EXPECT_GE(c.psnr, 22.0) << describe(c);
  EXPECT_LE(std::abs(slant(rec.sent, got.saved)), 1);
}

// The tracking only ever moves a clock that is off: a clean on-time Martin
// M1 (the mode table's reload gives its published line) keeps its reload
// line for line, so its picture is the free-running clock's. With F the
// clock runs free; a standard S1 with the RX timer offset that a fresh
// setup writes comes out straight even then.
TEST(SstvOnAir, TrackingLeavesAnOnTimeClockAloneAndFCanSwitchItOff) {
  const Recording m1 = record("real_m1_ontime", "m1", synth::colour_bars(320, 256), signal());
  const Received tracked = receive_sstv(m1, 28);
  ASSERT_TRUE(tracked.has_picture);
  EXPECT_EQ(tracked.out.state.at("sstv_colour_auto_slant"), "1");
  EXPECT_EQ(tracked.out.state.at("sstv_colour_trims"), "0");
  EXPECT_GE(std::stoi(tracked.out.state.at("sstv_colour_synced_lines")), 230);

  const Recording s1 = record("real_s1_free", "s1", synth::photo_like(320, 256), signal());
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 27;
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.config->delay(7, 12) = 2;  // what the setup writes for S1
  r.keys = {"3.0 f"};  // during the mode detection
  r.args = {"--audio-in", s1.wav, "--until", std::to_string(s1.seconds + 4)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("sstv_colour_auto_slant"), "0");
  EXPECT_EQ(out.state.at("sstv_colour_trims"), "0");
  ASSERT_TRUE(receive::drive_has(out, "-SNAP-00.BMP"));
  EXPECT_LE(std::abs(slant(s1.sent, receive::picture_file(out, "-SNAP-00.BMP"))), 1);
}

// A receiver 100 Hz off: the header's leader tone gives the offset, and the
// levels are corrected for it.
TEST(SstvOnAir, HundredHertzOffFrequencyKeepsItsLevels) {
  const Recording on = record("real_m1_on", "m1", synth::photo_like(320, 256), signal(15.0));
  const Recording off = record("real_m1_off", "m1", synth::photo_like(320, 256), signal(15.0, 0, 100));
  const Received a = receive_sstv(on, 28);
  const Received b = receive_sstv(off, 28);
  ASSERT_TRUE(a.has_picture);
  ASSERT_TRUE(b.has_picture);
  const synth::CompareResult ca = compare_saved(on.sent, a.saved);
  const synth::CompareResult cb = compare_saved(off.sent, b.saved);
  receive::report("M1 on frequency", ca);
  receive::report("M1 100 Hz off", cb);
  EXPECT_GE(cb.psnr, ca.psnr - 1.0) << describe(cb);
}

// The transmission stops after 120 lines: the picture is saved as far as
// it came, the rows after it black, and the station listens again.
TEST(SstvOnAir, APictureCutShortIsSavedAsFarAsItCame) {
  const Recording whole = record("real_m1_whole", "m1", synth::photo_like(320, 256), signal());
  double rate = 0;
  std::vector<float> audio = synth::read_wav(whole.wav, rate);
  const double end = 1.0 + 0.910 + 120 * 0.446446;  // lead, header, 120 lines
  audio.resize(static_cast<size_t>(end * rate));
  audio.resize(audio.size() + static_cast<size_t>(8 * rate), 0.f);
  Recording cut = whole;
  cut.wav = (receive::recording_dir() / "real_m1_cut.wav").string();
  synth::write_wav(cut.wav, audio, rate);
  cut.seconds = static_cast<double>(audio.size()) / rate;

  const Received got = receive_sstv(cut, 28, 1);
  ASSERT_EQ(got.out.exit_code, 0) << got.out.output;
  ASSERT_TRUE(got.has_picture) << "the picture that stopped early was not saved";
  const int received_rows = 120 - 6;  // from sent line 6 on
  const synth::CompareResult c = compare_rows(whole.sent, got.saved, 0, received_rows - 4);
  receive::report("M1 cut short", c);
  EXPECT_GE(c.psnr, 28.0) << describe(c);
  long lit = 0;
  for (int y = received_rows + 2; y < got.saved.height; ++y)
    for (int x = 0; x < 320; ++x) lit += got.saved.at(x, y)[1] > 0;
  EXPECT_EQ(lit, 0) << "rows after the end hold what came after the transmission";
  EXPECT_FALSE(receive::drive_has(got.out, "-SNAP-01.BMP"));
}

}  // namespace
}  // namespace run_test
