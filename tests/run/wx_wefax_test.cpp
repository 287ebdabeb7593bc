// Geostationary WEFAX through the whole station: a sequence of pictures,
// each with its 300 Hz start tone, phasing, picture and 450 Hz stop tone, on
// the AM subcarrier of the VORDA box's satellite input. The screen runs its
// own cycle: stop, save, wait for the next start, half-size copy at the
// left, sync, next picture.
#include <ctime>

#include "run/wx_support.h"

namespace run_test {
namespace {

constexpr int kW = 640, kH = 480;
constexpr int kUpperPlace = kH - 265, kLowerPlace = kH - 35;  // bottom rows of the thumbnails
constexpr double kSamplesPerLine = 430.0;                       // 440 a line nominal, 240 LPM

// Three pictures; the first is received running free (the operator skips
// the line-sync wait with Enter), the later ones start from their phasing.
wx::Sequence three_pictures() {
  synth::ModeOptions mo;
  mo.lines = 120;
  // Phasing lines white with a black pulse: the geostationary sync looks
  // for the dark pulse, as in the "95 % white, 5 % black" WEFAX phasing.
  mo.phasing_inverted = true;
  return wx::sequence("wefax_three", "wefax",
                      {synth::gray_ramp(905, 400), synth::photo_like(905, 400),
                       synth::resolution_chart(905, 400)},
                      wx::am_options(3.1), mo);
}

RunSpec geostationary_run(const wx::Sequence& rec, const wx::SatelliteOptions& o) {
  RunSpec r;
  r.config = wx::satellite_config(o);
  // The banner is over at about 2 s; Enter ends the wait for a line sync
  // before the first start tone.
  r.keys = {"2.8 Enter"};
  r.args = {"--audio-in", rec.wav};
  return r;
}

// Gray level 0..31 of a screenshot pixel and of an autosaved gray file.
int screen_gray(const synth::Picture& p, int x, int y) {
  return (p.at(x, y)[0] * 31 + 127) / 255;
}
int file_gray(const synth::Picture& p, int x, int y) { return p.at(x, y)[0] / 8; }

// The thumbnail at `place` is the saved picture at half size: every second
// row and pixel of the screen from x = W − 420, the saved file holding the
// screen from x = 205 down to line H − 30. Returns the share of equal pixels.
double thumbnail_match(const synth::Picture& screen, int place, const synth::Picture& saved,
                       int& compared) {
  compared = 0;
  int equal = 0;
  for (int i = 0;; ++i) {
    const int file_y = saved.height - 6 - 2 * i;  // screen line H − 35 − 2i
    if (file_y < 0) break;
    for (int k = 0; k < 200; ++k) {
      const int file_x = (kW - 420 + 2 * k) - 205;
      ++compared;
      if (screen_gray(screen, k, place - i) == file_gray(saved, file_x, file_y)) ++equal;
    }
  }
  return compared ? static_cast<double>(equal) / compared : 0.0;
}

TEST(GeostationaryRun, EachPictureEndsOnItsStopToneIsSavedAndShownInTurn) {
  const wx::Sequence rec = three_pictures();
  wx::SatelliteOptions o;
  o.autosave = true;
  const Result out = run_program(geostationary_run(rec, o));
  ASSERT_EQ(out.exit_code, 0) << out.output;

  // One picture per stop tone, named in turn.
  EXPECT_EQ(receive::files_starting(out, "-MSAT"),
            (std::vector<std::string>{"-MSAT000.BMP", "-MSAT001.BMP", "-MSAT002.BMP"}));
  EXPECT_EQ(out.state.at("last_saved_call"), "-MSAT002");
  // After the third picture the screen waits for the next start signal, and
  // the next thumbnail would go to the upper place again.
  EXPECT_EQ(out.state.at("wxsat_thumbnail_place"), "0");

  // The second picture started from its phasing: rotated by 180 degrees,
  // 430 samples a line, two lines a row.
  const synth::Picture second = receive::picture_file(out, "-MSAT001.BMP");
  synth::CompareOptions co;
  co.region = {0, 0, second.width, 62};  // the phasing lines follow below
  co.rotate180 = true;
  co.scale_x = kSamplesPerLine / rec.sent[1].width;
  co.scale_y = 0.5;
  co.max_shift_x = 20;
  co.max_shift_y = 6;
  co.gray = true;
  const synth::CompareResult cmp = synth::compare_pictures(rec.sent[1], second, co);
  receive::report("wefax second picture", cmp);
  EXPECT_GE(cmp.psnr, 24.0) << receive::describe(cmp);

  // The first picture went to the upper place when the second started, the
  // second to the lower place when the third started.
  const synth::Picture screen = receive::screen_of(out);
  int compared = 0;
  EXPECT_GE(thumbnail_match(screen, kUpperPlace, receive::picture_file(out, "-MSAT000.BMP"),
                            compared),
            0.98);
  EXPECT_GT(compared, 200 * 40);
  EXPECT_GE(thumbnail_match(screen, kLowerPlace, second, compared), 0.98);
  EXPECT_GT(compared, 200 * 40);
}

// At 5 dB the cycle runs as on a clean signal: the first picture (running
// free after Enter) ends on its stop tone and is saved, the second starts
// from its start tone, is phased and saved at its stop tone; noise starts
// nothing afterwards.
TEST(GeostationaryRun, StartStopAndSaveAt5dB) {
  synth::ModeOptions mo;
  mo.lines = 120;
  mo.phasing_inverted = true;
  synth::Options opt = wx::am_options(3.1, 20.0);
  opt.amplitude = 0.6;
  opt.snr_db = 5.0;
  const wx::Sequence rec = wx::sequence("wefax_5db", "wefax", {synth::gray_ramp(905, 400), synth::photo_like(905, 400)},
                                        opt, mo);
  wx::SatelliteOptions o;
  o.autosave = true;
  const Result out = run_program(geostationary_run(rec, o));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(receive::files_starting(out, "-MSAT"), (std::vector<std::string>{"-MSAT000.BMP", "-MSAT001.BMP"}));
  EXPECT_EQ(out.state.at("stops_heard"), "2");

  const synth::Picture second = receive::picture_file(out, "-MSAT001.BMP");
  synth::CompareOptions co;
  co.region = {0, 0, second.width, 62};
  co.rotate180 = true;
  co.scale_x = kSamplesPerLine / rec.sent[1].width;
  co.scale_y = 0.5;
  co.max_shift_x = 20;
  co.max_shift_y = 6;
  co.gray = true;
  co.by_correlation = true;
  const synth::CompareResult cmp = synth::compare_pictures(rec.sent[1], second, co);
  receive::report("wefax 5 dB second picture", cmp);
  // Where the clean picture lands (the test above), and plainly the picture.
  EXPECT_NEAR(cmp.shift_x, -2, 2) << receive::describe(cmp);
  EXPECT_NEAR(cmp.shift_y, 2, 2) << receive::describe(cmp);
  EXPECT_GE(cmp.correlation, 0.4) << receive::describe(cmp);
}

// A schedule line starting `minutes_from_now` from the host's clock, which
// the virtual PC's battery clock follows.
std::string schedule_line(int minutes_from_now) {
  std::time_t t = std::time(nullptr) + 60 * minutes_from_now;
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d\r\n", local.tm_hour, local.tm_min);
  return buf;
}

TEST(GeostationaryRun, TimedSaveSavesOnlyInsideAScheduleWindow) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // The window test compares plain HHMM numbers and never holds across midnight.
  if (local.tm_hour == 23 && local.tm_min >= 50) GTEST_SKIP() << "too close to midnight";

  const wx::Sequence rec = three_pictures();
  wx::SatelliteOptions o;
  o.autosave = true;
  o.timed_save = true;

  // Each entry opens a window from two to five minutes after its time; the
  // three entries cover the next five minutes, the run's three minutes.
  RunSpec inside = geostationary_run(rec, o);
  inside.files["VORDALOG.TXT"] = schedule_line(-2) + schedule_line(-1) + schedule_line(0);
  const Result in = run_program(inside);
  ASSERT_EQ(in.exit_code, 0) << in.output;
  EXPECT_EQ(receive::files_starting(in, "-MSAT").size(), 3u);
  EXPECT_EQ(in.state.at("last_saved_call"), "-MSAT002");

  RunSpec outside = geostationary_run(rec, o);
  outside.files["VORDALOG.TXT"] = schedule_line(12 * 60);
  const Result out = run_program(outside);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(receive::files_starting(out, "-MSAT").empty());
  EXPECT_EQ(out.state.at("last_saved_call"), "NOT SAVED");
}

}  // namespace
}  // namespace run_test
