// B/W fax received by the whole station: a radiofax recording (start tone,
// phasing, picture, stop tone) through the VORDA box or the HAMCOM
// comparator, the picture read back from the screen or the saved file and
// compared with what was sent.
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
                        double lead = 0.5, double ppm = 0, int sent_copies = 1) {
  synth::Options opt;
  opt.lead_silence_s = lead;
  opt.trail_silence_s = 0.5;
  opt.rate_error_ppm = ppm;
  synth::ModeOptions mo;
  mo.lines = lines;
  return record(name, mode, synth::photo_like(1810, 905), opt, mo, sent_copies);
}

struct FaxCase {
  const char* name;
  const char* mode;
  std::vector<std::string> keys;  // the mode key(s), pressed during the banner
  int lines;
  double until;
};

class FaxPicture : public ::testing::TestWithParam<FaxCase> {};

// The picture starts at the phasing pulse: its left edge lands in column 2
// (the first sample after a line start), its rows follow each other one
// per line, and it matches what was sent.
TEST_P(FaxPicture, LandsAtThePhasedColumnInOrder) {
  const FaxCase& c = GetParam();
  const Recording rec = fax_recording(std::string("fax_") + c.name, c.mode, c.lines, 0.5004);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = c.keys;
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(c.until)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::CompareResult cmp =
      synth::compare_pictures(rec.sent, receive::screen_of(out), fax_compare(rec.sent, 1.0));
  receive::report(std::string("fax ") + c.name, cmp);
  EXPECT_GE(cmp.psnr, 24.0) << describe(cmp);
  EXPECT_NEAR(cmp.shift_x, 2, 1) << describe(cmp);
  // The picture follows the phasing lines: 30 s of them, less what the
  // start detector needed after the end of the start tone.
  const double lines_per_second = (std::string(c.mode) == "fax240" ? 4.0 : 2.0);
  EXPECT_NEAR(cmp.shift_y, 30 * lines_per_second, 3) << describe(cmp);
  EXPECT_EQ(out.state.at("mode"), std::string(c.mode) == "fax240" ? "3" : "4");
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FaxPicture,
    ::testing::Values(FaxCase{"120", "fax120", {"0.1 F1", "0.2 F4"}, 300, 197},
                      FaxCase{"240", "fax240", {"0.1 F3"}, 300, 111}),
    [](const ::testing::TestParamInfo<FaxCase>& i) { return std::string("Lpm") + i.param.name; });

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
  const Recording rec = fax_recording("fax_interlace", "fax120", 200, 0.5004);
  auto run_with = [&](std::vector<std::string> keys) {
    RunSpec r;
    r.config = receive::receive_config();
    r.keys = std::move(keys);
    r.args = {"--audio-in", rec.wav, "--until", "138"};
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
// as an 8-bit gray -FAX file, cleared, and the picture goes on from row 1.
TEST(FaxAutosave, PictureFullWritesTheFaxFileAndGoesOnAtTheTop) {
  const Recording rec = fax_recording("fax_autosave", "fax240", 420, 0.5004);
  RunSpec r;
  r.config = receive::receive_config();
  r.keys = {"0.1 F3"};
  r.args = {"--audio-in", rec.wav, "--until", "150"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  ASSERT_TRUE(receive::drive_has(out, "-FAX000.BMP")) << out.output;
  EXPECT_FALSE(receive::drive_has(out, "-FAX001.BMP"));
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

  // The rest of the picture carries on from the top of the cleared screen:
  // the sent picture's top lies above the screen, by the rows already saved.
  const synth::Picture screen = receive::screen_of(out);
  synth::CompareOptions rest = fax_compare(rec.sent, 1.0);
  rest.region = {0, 1, 640, 150};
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
  const Recording rec = fax_recording("fax_keys", "fax240", 300, 0.5004);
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
  // Four rows a second from the phasing restart about 6 s into the recording.
  EXPECT_NEAR(height_field("AA00.BMP"), (30.0 - 6.0) * 4, 3);
  EXPECT_EQ(height_field("BB00.BMP"), 480 - 35);
  EXPECT_EQ(width("AA00.BMP"), 640);
  // 16 bits a pixel: header, then the rows.
  EXPECT_EQ(out.file("BB00.BMP").size(), 54u + 640u * 2u * 446u);
}

// The HAMCOM comparator: the period of the audio measured with the timer
// instead of a converter.
TEST(FaxHamcom, PictureThroughTheComparator) {
  const Recording rec = fax_recording("fax_hamcom", "fax120", 200, 0.5004);
  RunSpec r;
  r.config = receive::receive_config(3);
  r.keys = {"0.1 F1", "0.2 F4"};
  r.args = {"--audio-in", rec.wav, "--until", "138"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::CompareResult cmp =
      synth::compare_pictures(rec.sent, receive::screen_of(out), fax_compare(rec.sent, 1.0));
  receive::report("fax 120 HAMCOM", cmp);
  EXPECT_GE(cmp.psnr, 24.0) << describe(cmp);
  EXPECT_NEAR(cmp.shift_x, 2, 1) << describe(cmp);
}

// A sound card that runs 100 ppm off stretches or shrinks every line; the
// picture slants. The RX timer offset keys set the line clock's reload:
// +100 ppm needs 59659 × 1.0001 ≈ 59665 (offset +6, Left six times),
// −100 ppm 59653 (offset −6, Right six times). The keys are pressed before
// the start tone; the first one ends the start wait, E arms it again.
struct PpmCase {
  const char* name;
  double ppm;
  const char* key;
  const char* offset;
};

class FaxRateError : public ::testing::TestWithParam<PpmCase> {};

TEST_P(FaxRateError, OffsetKeysStraightenThePicture) {
  const PpmCase& c = GetParam();
  const Recording rec =
      fax_recording(std::string("fax_ppm_") + c.name, "fax120", 300, 3.0004, c.ppm);
  auto run_with = [&](std::vector<std::string> keys) {
    RunSpec r;
    r.config = receive::receive_config();
    r.keys = std::move(keys);
    r.args = {"--audio-in", rec.wav, "--until", "196"};
    return run_program(r);
  };
  const Result plain = run_with({"0.1 F1", "0.2 F4"});
  std::vector<std::string> keys = {"0.1 F1", "0.2 F4"};
  for (const std::string& k : receive::repeated_key(1.0, c.key, 6)) keys.push_back(k);
  keys.push_back("1.6 E");
  const Result fixed = run_with(keys);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  ASSERT_EQ(fixed.exit_code, 0) << fixed.output;
  EXPECT_EQ(plain.state.at("rx_offset"), "0");
  EXPECT_EQ(fixed.state.at("rx_offset"), c.offset);
  EXPECT_EQ(fixed.state.at("line_clock_reload"), std::to_string(59659 + std::stoi(c.offset)));

  const synth::CompareResult slanted =
      synth::compare_pictures(rec.sent, receive::screen_of(plain), fax_compare(rec.sent, 1.0));
  const synth::CompareResult straight =
      synth::compare_pictures(rec.sent, receive::screen_of(fixed), fax_compare(rec.sent, 1.0));
  receive::report(std::string("fax 120 ") + c.name + " ppm, no offset", slanted);
  receive::report(std::string("fax 120 ") + c.name + " ppm, offset " + c.offset, straight);
  EXPECT_GE(straight.psnr, 24.0) << describe(straight);
  EXPECT_NEAR(straight.shift_x, 2, 1) << describe(straight);
  EXPECT_GT(straight.psnr, slanted.psnr + 3.0) << describe(slanted) << " / " << describe(straight);
}

INSTANTIATE_TEST_SUITE_P(Ppm, FaxRateError,
                         ::testing::Values(PpmCase{"plus100", 100, "GrayLeft", "6"},
                                           PpmCase{"minus100", -100, "GrayRight", "-6"}),
                         [](const ::testing::TestParamInfo<PpmCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
