// SSTV received by the whole station: B/W 8 s and 32 s pictures into their
// gallery cells, and colour SSTV with autostart and autosave, the mode
// detected from the signal, each picture saved and moved down.
#include "run/receive_support.h"

namespace run_test {
namespace {

using receive::describe;
using receive::record;
using receive::Recording;

// The test pictures in the order they are sent; each differs from the
// others enough that a cell matches its own picture best.
std::vector<synth::Picture> pictures() {
  return {synth::photo_like(320, 256), synth::gray_ramp(320, 256), synth::colour_bars(320, 256)};
}

// The landscape and its mirror image: two different pictures, both with
// enough detail in every direction for the alignment to be sure.
std::vector<synth::Picture> landscapes() {
  const synth::Picture a = synth::photo_like(320, 256);
  synth::Picture b(a.width, a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = a.at(a.width - 1 - x, y);
      b.set(x, y, p[0], p[1], p[2]);
    }
  return {a, b};
}

// Several pictures of one mode back to back, each with its own header.
struct Sequence {
  std::string wav;
  std::vector<synth::Picture> sent;
};

Sequence sequence(const std::string& name, const std::string& mode, int count,
                  std::optional<double> snr = std::nullopt) {
  const synth::Mode m = *synth::parse_mode(mode);
  Sequence s;
  std::vector<float> audio;
  const std::vector<synth::Picture> pics = m.id == synth::ModeId::BW8 || m.id == synth::ModeId::BW32
                                               ? pictures()
                                               : landscapes();
  for (int i = 0; i < count; ++i) {
    synth::Options opt;
    opt.lead_silence_s = i == 0 ? 1.0 : 0.0;
    opt.trail_silence_s = i + 1 == count ? 1.0 : 0.0;
    opt.snr_db = snr;
    opt.noise_seed = 7 + static_cast<uint64_t>(i);
    const synth::Picture sent = synth::prepare_picture(m, pics[static_cast<size_t>(i) % pics.size()]);
    const std::vector<float> one = synth::render(synth::build_timeline(m, sent), opt);
    audio.insert(audio.end(), one.begin(), one.end());
    s.sent.push_back(sent);
  }
  s.wav = (receive::recording_dir() / (name + ".wav")).string();
  synth::write_wav(s.wav, audio, 11025);
  return s;
}

double seconds_of(const Sequence& s) {
  double rate = 0;
  const size_t samples = synth::read_wav(s.wav, rate).size();  // sets rate first
  return static_cast<double>(samples) / rate;
}

// --- B/W SSTV -------------------------------------------------------------------

// Samples per sent pixel at the standard timer rate: 78 (8 s, step 850) or
// 73 (32 s, step 900) pixel steps per half period of 65535 counts.
constexpr double kSamples8s = 78.0 * 2 * 1193182 / 65535 * 0.061667 / 160;
constexpr double kSamples32s = 73.0 * 2 * 1193182 / 65535 * 0.120 / 320;

synth::CompareResult compare_cell(const synth::Picture& sent, const synth::Picture& screen, int x,
                                  int y, int w, int h, double scale_x) {
  synth::CompareOptions co;
  co.region = {x, y, w, h};
  co.scale_x = scale_x;
  co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 16;
  co.gray = true;
  return synth::compare_pictures(sent, screen, co);
}

TEST(BwSstvRun, EightSecondPicturesFillTheCellsInOrder) {
  const Sequence seq = sequence("bw8_three", "bw8", 3);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 15;
  r.args = {"--audio-in", seq.wav, "--until", std::to_string(seconds_of(seq) + 1)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "15");
  EXPECT_EQ(out.state.at("sstv_slot"), "2");
  const synth::Picture screen = receive::screen_of(out);
  // Cells 0, 1, 2 of the top row, 160 × 150 each.
  for (int cell = 0; cell < 3; ++cell) {
    SCOPED_TRACE(cell);
    double best_other = 0;
    synth::CompareResult own;
    for (int pic = 0; pic < 3; ++pic) {
      const synth::CompareResult c =
          compare_cell(seq.sent[static_cast<size_t>(pic)], screen, 160 * cell, 0, 160, 150, kSamples8s);
      if (pic == cell) own = c;
      else best_other = std::max(best_other, c.psnr);
    }
    receive::report("B/W 8 s cell " + std::to_string(cell), own);
    EXPECT_GE(own.psnr, 22.0) << describe(own);
    EXPECT_GT(own.psnr, best_other + 3) << describe(own);
  }
  // The cells below are still empty.
  for (int y = 152; y < 445; y += 5)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(screen.at(x, y)[1], 0) << x << "," << y;
}

TEST(BwSstvRun, ThirtyTwoSecondPicturesAlternateBetweenTheHalves) {
  const Sequence seq = sequence("bw32_three", "bw32", 3);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 16;
  r.args = {"--audio-in", seq.wav, "--until", std::to_string(seconds_of(seq) + 1)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "16");
  const synth::Picture screen = receive::screen_of(out);
  // The second picture on the right; the third has replaced the first on the left.
  const synth::CompareResult right = compare_cell(seq.sent[1], screen, 320, 0, 320, 300, kSamples32s);
  const synth::CompareResult left = compare_cell(seq.sent[2], screen, 0, 0, 320, 300, kSamples32s);
  const synth::CompareResult stale = compare_cell(seq.sent[0], screen, 0, 0, 320, 300, kSamples32s);
  receive::report("B/W 32 s right half (picture 2)", right);
  receive::report("B/W 32 s left half (picture 3)", left);
  EXPECT_GE(right.psnr, 22.0) << describe(right);
  EXPECT_GE(left.psnr, 22.0) << describe(left);
  EXPECT_GT(left.psnr, stale.psnr + 3) << describe(stale);
  EXPECT_EQ(out.state.at("sstv_slot"), "0");
}

// With autostart on, ten seconds without a line on the B/W screen start the
// mode detection; a colour mode hands over to the colour screen, which
// receives and saves the picture.
TEST(BwSstvRun, QuietTimeDetectsAColourModeAndHandsOver) {
  synth::Options opt;
  opt.lead_silence_s = 13.0;
  opt.trail_silence_s = 1.0;
  const Recording rec = record("bw_to_m1", "m1", synth::photo_like(320, 256), opt);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 15;
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(rec.seconds + 4)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "27");
  ASSERT_TRUE(receive::drive_has(out, "-SNAP-00.BMP"));
  synth::CompareOptions co;
  co.scale_x = 1.0;
  co.scale_y = 1.0;
  co.max_shift_y = 48;
  const synth::CompareResult cmp =
      synth::compare_pictures(rec.sent, receive::picture_file(out, "-SNAP-00.BMP"), co);
  receive::report("B/W to M1 after the quiet time", cmp);
  EXPECT_GE(cmp.psnr, 24.0) << describe(cmp);
}

// --- Colour SSTV --------------------------------------------------------------

struct ColourCase {
  const char* name;
  const char* mode;        // synthesizer mode
  int start_mode;          // the station starts in another mode and must detect this one
  const char* detected;    // the mode number the detection selects
  int interface = 1;
  std::optional<double> snr;
  double min_psnr = 24.0;
};

class ColourSstvRun : public ::testing::TestWithParam<ColourCase> {};

synth::CompareResult compare_colour(const synth::Picture& sent, const synth::Picture& got,
                                    int y = 0) {
  synth::CompareOptions co;
  co.region = {0, y, 320, 240};
  co.scale_x = 1.0;
  co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 48;  // the detection and the skipped lines take the top lines
  co.min_overlap = 0.8;
  return synth::compare_pictures(sent, got, co);
}

TEST_P(ColourSstvRun, DetectsSavesAndMovesDown) {
  const ColourCase& c = GetParam();
  const Sequence seq = sequence(std::string("colour_") + c.name, c.mode, 2, c.snr);
  RunSpec r;
  r.config = receive::receive_config(c.interface);
  r.config->startMenu = static_cast<uint8_t>(c.start_mode);
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.args = {"--audio-in", seq.wav, "--until", std::to_string(seconds_of(seq) + 4)};
  r.timeout_seconds = 600;
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), c.detected);
  ASSERT_TRUE(receive::drive_has(out, "-SNAP-00.BMP"));
  ASSERT_TRUE(receive::drive_has(out, "-SNAP-01.BMP"));
  EXPECT_FALSE(receive::drive_has(out, "-SNAP-02.BMP"));
  for (int i = 0; i < 2; ++i) {
    const std::string name = "-SNAP-0" + std::to_string(i) + ".BMP";
    const synth::Picture saved = receive::picture_file(out, name);
    EXPECT_EQ(saved.width, 320) << name;
    const synth::CompareResult cmp = compare_colour(seq.sent[static_cast<size_t>(i)], saved);
    receive::report(std::string(c.name) + " " + name, cmp);
    EXPECT_GE(cmp.psnr, c.min_psnr) << name << ": " << describe(cmp);
  }
  // The first picture was moved down when the second one started.
  const synth::CompareResult below = compare_colour(seq.sent[0], receive::screen_of(out), 240);
  EXPECT_GE(below.psnr, c.min_psnr) << describe(below);
  // The newest picture is the one the record names.
  EXPECT_NE(out.file("VORDA.LSF").find("-SNAP-01"), std::string::npos) << out.file("VORDA.LSF");
}

// The colour screen's detection on entry hears 8-second B/W lines and hands
// over: the B/W screen takes the pictures into its cells.
TEST(ColourSstvHandover, EightSecondLinesGoToTheBwScreen) {
  const Sequence seq = sequence("colour_to_bw8", "bw8", 3);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 27;
  r.config->autostartflag = 1;
  r.args = {"--audio-in", seq.wav, "--until", std::to_string(seconds_of(seq) + 1)};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "15");
  EXPECT_EQ(out.state.at("display_direction"), "200");
  const synth::Picture screen = receive::screen_of(out);
  // The first picture's start went to the detection; the next two fill cells 1 and 2.
  for (int cell = 1; cell <= 2; ++cell) {
    const synth::CompareResult c = compare_cell(seq.sent[static_cast<size_t>(cell)], screen,
                                                160 * cell, 0, 160, 150, kSamples8s);
    receive::report("colour to B/W 8 s, cell " + std::to_string(cell), c);
    EXPECT_GE(c.psnr, 22.0) << describe(c);
  }
}

// With screensave set, leaving the colour screen keeps its picture area in
// SCRIMAGE.IMG (eight bands of 320 × 60), and coming back draws it again.
TEST(ColourSstvScreenImage, LeavingSavesThePictureAndComingBackRestoresIt) {
  const Sequence seq = sequence("colour_screen_image", "m1", 1);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 27;
  r.config->screensave = 1;
  // F1 leaves for the fax screen late in the picture, F7 comes back.
  r.keys = {"100.0 F1", "100.5 F7"};
  r.args = {"--audio-in", seq.wav, "--until", "101.0"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "27");
  const std::string image = out.file("SCRIMAGE.IMG");
  ASSERT_EQ(image.size(), 8u * (4 + 320 * 60 * 2));
  // The bands as they were saved, compared with the screen after the return
  // (below the rows that the half second of reception since has repainted).
  const synth::Picture screen = receive::screen_of(out);
  int compared = 0, equal = 0, lit = 0;
  for (int band = 0; band < 8; ++band) {
    const size_t base = static_cast<size_t>(band) * (4 + 320 * 60 * 2) + 4;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 320; x += 3) {
        const int sy = band * 60 + y;
        if (sy < 20 || sy >= 240) continue;
        const size_t at = base + (static_cast<size_t>(y) * 320 + x) * 2;
        const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                                                 static_cast<uint8_t>(image[at + 1]) << 8);
        const uint8_t* p = screen.at(x, sy);
        const int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
        ++compared;
        if (v != 0) ++lit;
        if (std::abs(p[0] / 8 - r5) <= 1 && std::abs(p[1] / 8 - g5) <= 1 && std::abs(p[2] / 8 - b5) <= 1)
          ++equal;
      }
  }
  EXPECT_GT(lit, compared / 2);  // the picture itself was saved, not an empty screen
  EXPECT_GT(equal, compared * 99 / 100) << equal << " of " << compared;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ColourSstvRun,
    ::testing::Values(ColourCase{"m1", "m1", 28, "27", 1, std::nullopt, 24.0},
                      ColourCase{"s1", "s1", 27, "28", 1, std::nullopt, 24.0},
                      ColourCase{"wr180", "sc2-180", 27, "29", 1, std::nullopt, 24.0},
                      ColourCase{"dx", "sdx", 27, "30", 1, std::nullopt, 24.0},
                      ColourCase{"m1_hamcom", "m1", 28, "27", 3, std::nullopt, 24.0},
                      ColourCase{"m1_snr15", "m1", 28, "27", 1, 15.0, 20.0},
                      ColourCase{"s1_snr15", "s1", 27, "28", 1, 15.0, 20.0}),
    [](const ::testing::TestParamInfo<ColourCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
