// B/W fax received by the whole station: a radiofax recording (start tone,
// phasing, picture, stop tone) through the VORDA box or the HAMCOM
// comparator, the picture read back from the screen or the saved file and
// compared with what was sent.
#include <optional>
#include <random>

#include "run/receive_support.h"

namespace run_test {
namespace {

using receive::describe;
using receive::record;
using receive::Recording;

// Samples per fax line at 640 columns: the pixel step makes 31 (120 LPM)
// or 62 (240 LPM) steps per half period of the line-clock timer, 620 a line.
constexpr double kSamplesPerLine = 620.0;
constexpr int kPictureRows = 449;  // the rows above the status area

synth::CompareOptions fax_compare(const synth::Picture& sent, double rows_per_line) {
  synth::CompareOptions co;
  co.region = {0, 0, 640, kPictureRows};
  co.scale_x = kSamplesPerLine / sent.width;
  co.scale_y = rows_per_line;
  co.max_shift_x = 8;
  co.max_shift_y = 200;  // the phasing lines come first
  co.min_overlap = 0.3;
  co.gray = true;
  return co;
}

Recording fax_recording(const std::string& name, const std::string& mode, int lines,
                        double lead = 0.5, double ppm = 0, int sent_copies = 1,
                        std::optional<double> snr = std::nullopt) {
  synth::Options opt;
  opt.lead_silence_s = lead;
  opt.trail_silence_s = 0.5;
  opt.rate_error_ppm = ppm;
  opt.snr_db = snr;
  synth::ModeOptions mo;
  mo.lines = lines;
  return record(name, mode, synth::photo_like(1810, 905), opt, mo, sent_copies);
}

// How much a row of a picture file changes from one pixel to the next, on
// the 0..255 scale: the black/white stop signal swings most of the range
// every pixel or two, a picture rarely.
double roughness(const synth::Picture& p, int y) {
  double sum = 0;
  for (int x = 1; x < p.width; ++x) sum += std::abs(p.at(x, y)[0] - p.at(x - 1, y)[0]);
  return sum / (p.width - 1);
}

struct FaxCase {
  const char* name;
  const char* mode;
  std::vector<std::string> keys;  // the mode key(s), pressed during the banner
  int lines;
  std::optional<double> snr;
};

class FaxPicture : public ::testing::TestWithParam<FaxCase> {};

// The picture starts at the phasing pulse: its left edge lands in column 2
// (the first sample after a line start), its rows follow each other one
// per line, and it matches what was sent. The stop signal ends it within a
// line: the picture is saved without a striped row of the stop signal, and
// the screen waits for the next start signal.
TEST_P(FaxPicture, LandsAtThePhasedColumnAndEndsOnTheStopSignal) {
  const FaxCase& c = GetParam();
  const Recording rec = fax_recording(std::string("fax_") + c.name, c.mode, c.lines, 0.5, 0, 1, c.snr);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = c.keys;
  r.args = {"--audio-in", rec.wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(receive::files_starting(out, "-FAX"), std::vector<std::string>{"-FAX000.BMP"});
  EXPECT_EQ(out.state.at("stops_heard"), "1");
  EXPECT_EQ(out.state.at("mode"), std::string(c.mode) == "fax240" ? "3" : "4");
  const synth::Picture saved = receive::picture_file(out, "-FAX000.BMP");
  synth::CompareOptions co = fax_compare(rec.sent, 1.0);
  co.region = {0, 0, 640, 0};
  const synth::CompareResult cmp = synth::compare_pictures(rec.sent, saved, co);
  receive::report(std::string("fax ") + c.name, cmp);
  // The line start within 1 % of the line (6 of 620 samples) in noise.
  EXPECT_NEAR(cmp.shift_x, 2, c.snr ? 6 : 1) << describe(cmp);
  EXPECT_GE(cmp.psnr, c.snr ? 12.0 : 24.0) << describe(cmp);
  // The picture follows the phasing lines: 30 s of them, less those the
  // phasing listened to and what the start detector needed after the end
  // of the start tone.
  const double lines_per_second = (std::string(c.mode) == "fax240" ? 4.0 : 2.0);
  const int phasing = std::stoi(out.state.at("phasing_lines"));
  EXPECT_GE(phasing, 16);  // 8 s of phasing lines
  EXPECT_NEAR(cmp.shift_y, 30 * lines_per_second - phasing - lines_per_second / 2, 2) << describe(cmp);
  // The file ends with the picture's last line, or one more: the stop
  // signal's rows were taken back before the save.
  EXPECT_NEAR(saved.height, cmp.shift_y + c.lines, 2) << saved.height;
  // The file's last row (stored first) is no rougher than the picture's
  // rows above it: noise makes them all rough, a stop signal's row is
  // rougher than any of them.
  double rows_above = 0;
  for (int y = 1; y <= 20; ++y) rows_above = std::max(rows_above, roughness(saved, y));
  EXPECT_LT(roughness(saved, 0), 1.2 * rows_above + 5) << rows_above;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FaxPicture,
    ::testing::Values(FaxCase{"120", "fax120", {"0.1 F1", "0.2 F4"}, 300, std::nullopt},
                      FaxCase{"240", "fax240", {"0.1 F3"}, 300, std::nullopt},
                      FaxCase{"120_5dB", "fax120", {"0.1 F1", "0.2 F4"}, 200, 5.0}),
    [](const ::testing::TestParamInfo<FaxCase>& i) { return std::string("Lpm") + i.param.name; });

// White noise alone, for a minute with autosave on, starts no picture: the
// screen stays at its start wait and saves nothing.
TEST(FaxNoise, StartsNoPicture) {
  std::mt19937_64 rng(11);
  std::normal_distribution<float> gauss(0.0f, 0.25f);
  std::vector<float> hiss(static_cast<size_t>(60 * 11025));
  for (float& x : hiss) x = std::clamp(gauss(rng), -0.98f, 0.98f);
  const std::string wav = (receive::recording_dir() / "fax_noise.wav").string();
  synth::write_wav(wav, hiss, 11025);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = {"0.1 F1", "0.2 F4"};
  r.args = {"--audio-in", wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(receive::files_starting(out, "-FAX").empty());
  EXPECT_EQ(out.state.at("phasing_lines"), "0");
  EXPECT_EQ(out.state.at("stops_heard"), "0");
}

// The picture as interlace 2 shows it: row k the mean of lines first + 2k
// and first + 2k + 1.
synth::Picture average_line_pairs(const synth::Picture& p, int first) {
  synth::Picture out(p.width, (p.height - first) / 2);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.at(x, y)[c] = static_cast<uint8_t>(
            (p.at(x, first + 2 * y)[c] + p.at(x, first + 2 * y + 1)[c] + 1) / 2);
  return out;
}

// Interlace 2 puts two lines on every row (the row shows their average), so
// the same recording fills half as many rows as with interlace 1.
TEST(FaxInterlace, TwoHalvesTheRows) {
  const Recording rec = fax_recording("fax_interlace", "fax120", 200);
  auto run_with = [&](std::vector<std::string> keys) {
    RunSpec r;
    r.config = receive::receive_config();
    r.keys = std::move(keys);
    // Just before the stop signal, which would end the picture.
    r.args = {"--audio-in", rec.wav, "--until", "135"};
    return run_program(r);
  };
  // The initial interlace factor is 2; F1 sets 1 and F4 keeps it.
  const Result one = run_with({"0.1 F1", "0.2 F4"});
  const Result two = run_with({"0.1 F4"});
  ASSERT_EQ(one.exit_code, 0) << one.output;
  ASSERT_EQ(two.exit_code, 0) << two.output;
  EXPECT_EQ(one.state.at("interlace"), "1");
  EXPECT_EQ(two.state.at("interlace"), "2");
  const int rows_one = std::stoi(one.state.at("pixel_row"));
  const int rows_two = std::stoi(two.state.at("pixel_row"));
  EXPECT_GT(rows_one, 200);
  EXPECT_NEAR(rows_two, rows_one / 2.0, 2.0) << rows_one << " " << rows_two;
  EXPECT_EQ(one.state.at("stops_heard"), "0");

  // Each row is the average of a pair of consecutive lines; which line opens
  // a pair depends on where the picture starts, so both pairings are tried.
  synth::CompareResult best;
  for (int first = 0; first <= 1; ++first) {
    const synth::Picture pairs = average_line_pairs(rec.sent, first);
    const synth::CompareResult cmp =
        synth::compare_pictures(pairs, receive::screen_of(two), fax_compare(pairs, 1.0));
    if (cmp.psnr > best.psnr) best = cmp;
  }
  receive::report("fax 120 interlace 2", best);
  EXPECT_GE(best.psnr, 24.0) << describe(best);
  EXPECT_NEAR(best.shift_x, 2, 1) << describe(best);
}

// A picture taller than the screen: at the bottom row the screen is saved
// as an 8-bit gray -FAX file, cleared, and the picture goes on from row 1;
// its stop signal saves the rest as the next file.
TEST(FaxAutosave, PictureFullWritesTheFaxFileAndGoesOnAtTheTop) {
  const Recording rec = fax_recording("fax_autosave", "fax240", 420);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = {"0.1 F3"};
  r.args = {"--audio-in", rec.wav, "--until", "150"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  ASSERT_TRUE(receive::drive_has(out, "-FAX000.BMP")) << out.output;
  ASSERT_TRUE(receive::drive_has(out, "-FAX001.BMP")) << out.output;
  EXPECT_FALSE(receive::drive_has(out, "-FAX002.BMP"));
  const std::string file = out.file("-FAX000.BMP");
  ASSERT_GT(file.size(), 1078u);
  EXPECT_EQ(static_cast<uint8_t>(file[28]), 8);  // bits per pixel

  const synth::Picture saved = receive::picture_file(out, "-FAX000.BMP");
  EXPECT_EQ(saved.width, 640);
  synth::CompareOptions co = fax_compare(rec.sent, 1.0);
  co.region = {0, 0, 640, std::min(saved.height, kPictureRows)};
  const synth::CompareResult first = synth::compare_pictures(rec.sent, saved, co);
  receive::report("fax 240 -FAX000.BMP", first);
  EXPECT_GE(first.psnr, 24.0) << describe(first);
  EXPECT_NEAR(first.shift_x, 2, 1) << describe(first);

  // The rest of the picture carries on from the top of the cleared screen
  // (and went into the second file at the stop signal): the sent picture's
  // top lies above the screen, by the rows already saved.
  const synth::Picture screen = receive::picture_file(out, "-FAX001.BMP");
  synth::CompareOptions rest = fax_compare(rec.sent, 1.0);
  rest.region = {0, 1, 640, std::min(150, screen.height - 1)};
  rest.max_shift_y = 3;
  rest.min_overlap = 0.1;
  // Row 1 holds a line that came after the one on the last saved row; the
  // line that was arriving when the picture was full passes during the save
  // and the wait for the next line start (and the file's reader may drop
  // its top row, as the header counts one row less), so a line or two more.
  const int first_line_on_top = kPictureRows + 1 - first.shift_y;
  synth::Picture tail(rec.sent.width, rec.sent.height - first_line_on_top);
  std::copy(rec.sent.rgb.begin() + static_cast<long>(first_line_on_top) * rec.sent.width * 3,
            rec.sent.rgb.end(), tail.rgb.begin());
  const synth::CompareResult second = synth::compare_pictures(tail, screen, rest);
  receive::report("fax 240 after the autosave", second);
  EXPECT_GE(second.shift_y, 0) << describe(second);
  EXPECT_LE(second.shift_y, 2) << describe(second);
  EXPECT_GE(second.psnr, 22.0) << describe(second);
}

// Alt+I saves what has been received: rows 0 to the current row, or after
// Alt+Y (the picture restarted at the top) the whole area down to H − 35.
// The typed call gets the first free two-digit number.
TEST(FaxKeys, SaveTakesTheRowsReceivedSoFar) {
  const Recording rec = fax_recording("fax_keys", "fax240", 300);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = {"0.1 F3", "30.0 Alt+I", "+0.3 \"aa\"", "+0.2 Enter",
            "40.0 Alt+Y", "41.0 Alt+I", "+0.3 \"BB\"", "+0.2 Enter"};
  r.args = {"--audio-in", rec.wav, "--until", "45"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  ASSERT_TRUE(receive::drive_has(out, "AA00.BMP")) << out.output;
  ASSERT_TRUE(receive::drive_has(out, "BB00.BMP")) << out.output;
  auto height_field = [&](const std::string& name) {
    const std::string f = out.file(name);
    return static_cast<int>(static_cast<uint8_t>(f[22]) | static_cast<uint8_t>(f[23]) << 8);
  };
  auto width = [&](const std::string& name) {
    const std::string f = out.file(name);
    return static_cast<int>(static_cast<uint8_t>(f[18]) | static_cast<uint8_t>(f[19]) << 8);
  };
  // Four rows a second from the phasing restart: the start signal ends
  // 5.5 s into the recording, and the phasing listens to its lines (a
  // quarter second each) before it restarts the line clock.
  const double restart = 5.5 + 0.2 + std::stoi(out.state.at("phasing_lines")) / 4.0;
  EXPECT_NEAR(height_field("AA00.BMP"), (30.0 - restart) * 4, 4);
  EXPECT_EQ(height_field("BB00.BMP"), 480 - 35);
  EXPECT_EQ(width("AA00.BMP"), 640);
  // 16 bits a pixel: header, then the rows.
  EXPECT_EQ(out.file("BB00.BMP").size(), 54u + 640u * 2u * 446u);
}

// The HAMCOM comparator: the period of the audio measured with the timer
// instead of a converter.
TEST(FaxHamcom, PictureThroughTheComparator) {
  const Recording rec = fax_recording("fax_hamcom", "fax120", 200);
  RunSpec r;
  r.config = receive::receive_config(3);
  r.keys = {"0.1 F1", "0.2 F4"};
  r.args = {"--audio-in", rec.wav, "--until", "135"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::CompareResult cmp =
      synth::compare_pictures(rec.sent, receive::screen_of(out), fax_compare(rec.sent, 1.0));
  receive::report("fax 120 HAMCOM", cmp);
  EXPECT_GE(cmp.psnr, 24.0) << describe(cmp);
  EXPECT_NEAR(cmp.shift_x, 2, 1) << describe(cmp);
}

// A sound card that runs 100 ppm off stretches or shrinks every line, so
// that the picture would slant by some 20 pixels over 300 lines. The
// phasing pulse drifts by as much from line to line, and phasing takes it
// into the RX timer offset: +100 ppm needs 59659 × 1.0001 ≈ 59665 (offset
// +6), −100 ppm 59653 (offset −6). With the offset already set by the keys
// (Left or Right six times, before the start tone; the first ends the start
// wait, E arms it again) phasing finds nothing left to change.
struct PpmCase {
  const char* name;
  double ppm;
  const char* key;
  const char* offset;
};

class FaxRateError : public ::testing::TestWithParam<PpmCase> {};

TEST_P(FaxRateError, PhasingStraightensThePicture) {
  const PpmCase& c = GetParam();
  const Recording rec =
      fax_recording(std::string("fax_ppm_") + c.name, "fax120", 300, 3.0, c.ppm);
  auto run_with = [&](std::vector<std::string> keys) {
    RunSpec r;
    r.config = receive::receive_config();
    r.keys = std::move(keys);
    r.args = {"--audio-in", rec.wav};
    return run_program(r);
  };
  const Result plain = run_with({"0.1 F1", "0.2 F4"});
  std::vector<std::string> keys = {"0.1 F1", "0.2 F4"};
  for (const std::string& k : receive::repeated_key(1.0, c.key, 6)) keys.push_back(k);
  keys.push_back("1.6 E");
  const Result keyed = run_with(keys);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  ASSERT_EQ(keyed.exit_code, 0) << keyed.output;
  EXPECT_EQ(plain.state.at("phasing_trim"), c.offset);
  EXPECT_EQ(plain.state.at("rx_offset"), c.offset);
  EXPECT_EQ(plain.state.at("line_clock_reload"), std::to_string(59659 + std::stoi(c.offset)));
  EXPECT_EQ(keyed.state.at("phasing_trim"), "0");
  EXPECT_EQ(keyed.state.at("rx_offset"), c.offset);

  for (const Result* out : {&plain, &keyed}) {
    synth::CompareOptions co = fax_compare(rec.sent, 1.0);
    co.region = {0, 0, 640, 0};
    const synth::CompareResult cmp =
        synth::compare_pictures(rec.sent, receive::picture_file(*out, "-FAX000.BMP"), co);
    receive::report(std::string("fax 120 ") + c.name + (out == &plain ? " ppm, phasing" : " ppm, keys"), cmp);
    EXPECT_GE(cmp.psnr, 24.0) << describe(cmp);
    EXPECT_NEAR(cmp.shift_x, 2, 1) << describe(cmp);
  }
}

INSTANTIATE_TEST_SUITE_P(Ppm, FaxRateError,
                         ::testing::Values(PpmCase{"plus100", 100, "GrayLeft", "6"},
                                           PpmCase{"minus100", -100, "GrayRight", "-6"}),
                         [](const ::testing::TestParamInfo<PpmCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
