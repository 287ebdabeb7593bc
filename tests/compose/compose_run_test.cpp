// Whole compositions: compose_run composes a script on drive C: headless,
// as the transmit loops will, and the screenshot is the picture that would
// be sent.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/config.h"
#include "gif_maker.h"
#include "run/harness.h"
#include "synth/picture.hpp"

namespace vorda::test {
namespace {

using run_test::Result;
using run_test::RunSpec;
namespace fs = std::filesystem;

// RunSpec takes file contents as strings; building from the iterator pair keeps zero bytes, which
// picture data contains.
std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

synth::Picture photo(int w, int h) {
  return synth::resize(synth::load_picture((run_test::source_dir() / "tools/pictures/photo_320x256.png").string()), w, h);
}

// The drive of a composition: the configuration, a 24-bit transmit picture,
// a 16-bit received one (as the station saves them), a GIF, the script.
RunSpec composition(uint8_t mode, const std::vector<std::string>& lines) {
  RunSpec r;
  r.program = "tools/compose_run/compose_run";
  r.config = run_test::station_config();
  r.config->startMenu = mode;
  // All the transmit directories point to TX\, so the bare name S.STX is found there in any mode a
  // test passes.
  r.config->sstv_farve_txt = r.config->sstv_bw_txt = r.config->fax_farve_txt = "TX\\";
  r.config->sstv_farve_modtage = "RX\\";
  r.files["TX/PIC.BMP"] = text_of(synth::encode_bmp24(photo(160, 128)));
  r.files["RX/LAST00.BMP"] = text_of(synth::encode_bmp16(photo(320, 240)));
  // The list of received pictures, through which a "*" in a script line reaches LAST00.BMP.
  r.files["VORDA.LSF"] = "LAST00\r\nRX\\LAST00.BMP\r\n";
  GifSpec g;
  g.width = 64;
  g.height = 48;
  // Squares of 8 pixels whose index grows to the right and downwards, modulo 8: pixel (63, 47)
  // gets (7 + 5) % 8 = 4.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) g.indices.push_back(static_cast<uint8_t>(((x / 8) + (y / 8)) % 8));
  r.files["TX/PIC.GIF"] = text_of(make_gif(g));
  std::string script;
  for (const auto& l : lines) script += l + "\r\n";
  r.files["TX/S.STX"] = script;
  r.args = {"--script=S.STX", "--mode=" + std::to_string(mode)};
  r.timeout_seconds = 120;
  return r;
}

// The screenshot as 15-bit screen colours.
std::vector<uint16_t> screen15(const Result& out) {
  const synth::Picture p = synth::load_picture(out.screenshot.string());
  std::vector<uint16_t> v;
  // A screenshot of another size gives an empty vector, so callers must assert the size before
  // they use at().
  if (p.width != 640 || p.height != 480) return v;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* c = p.at(x, y);
      // Each 8-bit component loses its low three bits, 255 becoming 31, with red in the top five
      // bits.
      v.push_back(static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)));
    }
  return v;
}

// Compares with a reference picture kept in the tree. COMPOSE_SHOTS=DIR
// also writes the screenshot there as PNG to look at; with
// COMPOSE_UPDATE_REFERENCES=1 a differing reference is written anew.
void expect_reference(const Result& out, const std::string& name) {
  const fs::path ref = run_test::source_dir() / "tests/compose/references" / (name + ".png");
  const synth::Picture shot = synth::load_picture(out.screenshot.string());
  // Written before any comparison, so the picture can be looked at when the test fails as well.
  if (const char* d = std::getenv("COMPOSE_SHOTS")) synth::save_picture(shot, (fs::path(d) / (name + ".png")).string());
  // The variable counts as soon as it is set, whatever its value. Writing a reference fails the
  // test on purpose: a picture nobody has looked at must not pass.
  if (!fs::exists(ref) || std::getenv("COMPOSE_UPDATE_REFERENCES")) {
    synth::save_picture(shot, ref.string());
    ADD_FAILURE() << "reference " << ref << " written; look at it and run again";
    return;
  }
  const synth::Picture want = synth::load_picture(ref.string());
  // The sizes have to agree first, because the loop below indexes both pictures by the length of
  // the reference.
  ASSERT_EQ(want.width, shot.width);
  ASSERT_EQ(want.height, shot.height);
  int wrong = 0;
  // Counts differing colour bytes, not pixels, with no tolerance.
  for (size_t k = 0; k < want.rgb.size(); ++k) wrong += want.rgb[k] != shot.rgb[k];
  EXPECT_EQ(wrong, 0) << name;
}

// Rows of 640 from the top; s must hold the whole screen, which the callers assert beforehand.
uint16_t at(const std::vector<uint16_t>& s, int x, int y) { return s[size_t(y) * 640 + size_t(x)]; }

TEST(ComposeRun, EveryLineKindInOnePicture) {
  RunSpec r = composition(27, {
      "005;000;000;320;239;@BRGB(10,20,40)",
      "#000;000;0;TX\\PIC.BMP%50",
      "#160;000;0;TX\\PIC.BMP(4)",
      "#080;175;5;*~30%40",
      "#250;170;0;TX\\PIC.GIF",
      "12;255;001;000;132;Triplex 2",
      "22;250;256;0;0;Script 2",
      "32;200;256;0;0;Bold 2",
      "1;255;256;0;0;@C",
      "2;222;5;120;60;@X",
  });
  r.args.push_back("--contest=7");
  r.args.push_back("--partners=OZ1AAA,,DL2BBB");
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // The name left behind is that of the last picture line in the script.
  EXPECT_EQ(out.state["picture_name"], "TX\\PIC.GIF");
  EXPECT_EQ(out.state["abort"], "0");
  const auto s = screen15(out);
  ASSERT_EQ(s.size(), 640u * 480u);
  // RGB(10,20,40): 3, 6, 12, up to (320, 239) and no further.
  EXPECT_EQ(at(s, 320, 239), 3 << 10 | 6 << 5 | 12);
  // The corners of the filled rectangle belong to it, so column 320 and row 239 are the last
  // coloured ones.
  EXPECT_EQ(at(s, 321, 239), 0);
  EXPECT_EQ(at(s, 320, 240), 0);
  expect_reference(out, "line_kinds");
}

TEST(ComposeRun, EffectsOnAPicture) {
  RunSpec r = composition(27, {
      "#000;240;0;TX\\PIC.BMP",
      "20,10;300,40;40,230;280,200;2,4;0,0@M",
      "#000;240;0;*%66",
      "160,320;250,60;050,01@G",
      "000,160;100,239;070,15@G",
      "#000;250;0;TX\\PIC.GIF",
      "010,010;000,000;050,16@G",
      "0,0;321,239;0@S;C:\\SAVED.BMP",
  });
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const std::string saved = out.file("SAVED.BMP");
  // 54 bytes are the two BMP headers, which must be there before the width at bytes 18 and 19 is
  // read.
  ASSERT_GE(saved.size(), 54u);
  // The width is stored low byte first; the casts keep a byte above 127 from turning negative
  // where char is signed. The 321 columns asked for are widened to 324, a multiple of four.
  EXPECT_EQ(static_cast<uint8_t>(saved[18]) | static_cast<uint8_t>(saved[19]) << 8, 324);
  EXPECT_EQ(out.state["key_scan"], "23");  // the save leaves Alt+I
  expect_reference(out, "effects");
}

TEST(ComposeRun, MixesOfTwoPictures) {
  // The received picture twice, the upper one 6 pixels to the right: a red/cyan pair.
  RunSpec r = composition(27, {"#006;000;0;*", "#000;240;0;*", "#000;000;0;##"});
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const auto s = screen15(out);
  ASSERT_EQ(s.size(), 640u * 480u);
  // The mix must leave the lower left area, where the second picture was placed, black. ASSERT
  // stops at the first wrong pixel instead of reporting up to 77040 of them.
  for (int y = 240; y < 480; ++y)
    for (int x = 0; x <= 320; ++x) ASSERT_EQ(at(s, x, y), 0) << x << "," << y;
  expect_reference(out, "colour_3d_mix");
}

TEST(ComposeRun, RandomBallsRepeatForTheSameBatteryClock) {
  std::vector<uint16_t> shots[3];
  for (int run = 0; run < 3; ++run) {
    RunSpec r = composition(27, {"#000;000;0;TX\\PIC.BMP", "000,000;320,239;020,05@G"});
    // Runs 0 and 1 start at the same time and run 2 four seconds later, so the clock is the one
    // input that differs.
    r.args.push_back(run == 2 ? "--clock=2026-05-04T12:35:00" : "--clock=2026-05-04T12:34:56");
    r.keys = {"0.003 \"k\""};
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    shots[run] = screen15(out);
    // Without this, two unreadable screenshots would both be empty and compare as equal.
    ASSERT_EQ(shots[run].size(), 640u * 480u);
  }
  EXPECT_EQ(shots[0], shots[1]);
  EXPECT_NE(shots[0], shots[2]);
}

TEST(ComposeRun, ScriptFileLimitsAndTheEscRule) {
  std::vector<std::string> lines(16, "");
  // The five number fields take 14 characters, and a line keeps 50, which leaves 36 of the 46
  // letters.
  lines[0] = "1;255;256;0;0;" + std::string(46, 'A');  // 60 characters: 36 letters remain
  // The balls keep to the right of x = 360, so the text checks below, which stop there, do not
  // meet them.
  lines[1] = "400,100;600,200;020,03@G";
  lines[2] = "1;255;256;0;200;SKIPPED AFTER ESC";
  // Stands after the Esc like the skipped text line, but a save must still be carried out.
  lines[3] = "0,0;100,99;0@S;C:\\KEPT.BMP";
  lines[15] = "005;000;300;639;479;@B";  // a sixteenth line: never read
  RunSpec r = composition(27, lines);
  // The key arrives while the balls are being drawn; it ends them and makes the text line after
  // them drop out.
  r.keys = {"0.002 Esc"};
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const auto s = screen15(out);
  ASSERT_EQ(s.size(), 640u * 480u);
  int right = 0;
  for (int y = 10; y < 18; ++y)
    for (int x = 0; x < 640; ++x)
      if (at(s, x, y) != 0 && x < 360) right = std::max(right, x);
  // Letters are 8 pixels wide and start at x = 10, so the 36th covers 290..297: a lit pixel there
  // proves 36 letters, and none beyond it rules out a 37th.
  EXPECT_GE(right, 10 + 35 * 8);
  EXPECT_LT(right, 10 + 36 * 8);
  for (int y = 200; y < 208; ++y)
    for (int x = 0; x < 360; ++x) ASSERT_EQ(at(s, x, y), 0) << "the line after the Esc was drawn";
  // 100 columns and 100 rows of two bytes after the headers; 100 is already a multiple of four, so
  // nothing is widened.
  EXPECT_EQ(out.file("KEPT.BMP").size(), 54u + 100 * 100 * 2);
  // This point lies inside the rectangle the sixteenth line would have filled.
  EXPECT_EQ(at(s, 600, 470), 0);
}

}  // namespace
}  // namespace vorda::test
