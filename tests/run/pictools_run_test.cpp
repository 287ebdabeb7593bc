// The picture tools through the whole station: "L" on a receive screen,
// a stored picture chosen in the file list, and the tools' results read
// back from the files they save and from the screen, against the picture
// that was stored (made by the test-picture generator, or saved by the
// station itself from a synthesized fax recording).
#include <cstdint>
#include <string>
#include <vector>

#include "run/receive_support.h"
#include "run/viewer_support.h"

namespace run_test {
namespace {

using viewer::screen_value;

constexpr int kPictureRows = 450;  // the picture area above the status lines

// A picture in the station's 15 bits, top row first.
struct Picture15 {
  int width = 0, height = 0;
  std::vector<uint16_t> px;
  uint16_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Picture15 to15(const synth::Picture& p) {
  Picture15 out{p.width, p.height, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = p.at(x, y);
      out.px.push_back(static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)));
    }
  return out;
}

// A 16-bit file as the station saved it, read by its own rules: rows of
// width pixels, bottom first, as many as the file holds.
Picture15 saved16(const Result& out, const std::string& name) {
  const std::string b = out.file(name);
  Picture15 p;
  if (b.size() < 54) return p;
  auto byte = [&b](size_t i) { return static_cast<uint8_t>(b[i]); };
  p.width = byte(18) | byte(19) << 8;
  if (p.width <= 0) return p;
  p.height = static_cast<int>((b.size() - 54) / (2 * static_cast<size_t>(p.width)));
  p.px.resize(static_cast<size_t>(p.width) * p.height);
  for (int i = 0; i < p.height; ++i)
    for (int x = 0; x < p.width; ++x) {
      const size_t at = 54 + 2 * (static_cast<size_t>(i) * p.width + x);
      p.px[static_cast<size_t>(p.height - 1 - i) * p.width + x] = static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
    }
  return p;
}

std::string bmp24(const synth::Picture& p) {
  const std::vector<uint8_t> b = synth::encode_bmp24(p);
  return std::string(b.begin(), b.end());
}

// The fax tools on two pictures of the test-picture generator in the B/W
// fax folder: PHOTO.BMP is the second in the list.
RunSpec fax_tools_run(std::vector<std::string> keys) {
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = 1;
  r.config->fax_bw_modtage = "FAX\\";
  r.files["FAX/BARS.BMP"] = bmp24(synth::colour_bars(640, kPictureRows));
  r.files["FAX/PHOTO.BMP"] = bmp24(synth::photo_like(640, kPictureRows));
  r.keys = {"3.0 L", "+0.3 Down", "+0.3 Enter"};
  r.keys.insert(r.keys.end(), keys.begin(), keys.end());
  return r;
}

int count_differences(const Picture15& got, int w, int h, const std::function<uint16_t(int, int)>& want,
                      int x0 = 0) {
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = x0; x < w; ++x)
      if (got.at(x, y) != want(x, y)) ++bad;
  return bad;
}

TEST(PictureToolsRun, TurnedPictureSavedAtHalfSize) {
  const Picture15 photo = to15(synth::photo_like(640, kPictureRows));
  const Result out = run_program(fax_tools_run({"+0.5 Alt+R", "+0.5 Alt+P", "+0.5 \"half\"", "+0.2 Enter"}));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const Picture15 half = saved16(out, "FAX/HALF00.BMP");
  ASSERT_EQ(half.width, 320);
  ASSERT_EQ(half.height, 226);
  // Turned: the file's row i (bottom first) is screen row i, its pixel j at
  // x = 640 − j; at half size every second row and column of that.
  EXPECT_EQ(count_differences(half, 320, 225, [&](int x, int y) { return photo.at(640 - 2 * x, 449 - 2 * y); }, 1), 0);
  EXPECT_EQ(out.state.at("loaded_picture"), "");
  EXPECT_EQ(out.state.at("picture_state"), "0");
  EXPECT_EQ(out.state.at("mode"), "1");
}

TEST(PictureToolsRun, WindowCutOutOfAForeignPicture) {
  const Picture15 photo = to15(synth::photo_like(640, kPictureRows));
  std::vector<std::string> keys = {"+0.5 Alt+K", "+0.2 Shift+Right", "+0.2 Shift+Right"};
  for (int i = 0; i < 4; ++i) keys.push_back("+0.1 Right");
  keys.insert(keys.end(), {"+0.3 Alt+I", "+0.3 \"win\"", "+0.2 Enter", "+0.5 Esc"});
  const Result out = run_program(fax_tools_run(keys));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // The window (290, 210)–(380, 270): 88 pixels (90 down to a multiple of
  // 4) and 61 rows. The foreign file's height field counts its rows, so the
  // picture stands one line low on the screen.
  const Picture15 win = saved16(out, "FAX/WIN00.BMP");
  ASSERT_EQ(win.width, 88);
  ASSERT_EQ(win.height, 61);
  EXPECT_EQ(count_differences(win, 88, 61, [&](int x, int y) { return photo.at(290 + x, 209 + y); }), 0);
  EXPECT_EQ(out.state.at("kept_window"), "290,210,380,270");
  // Alt+K leads back to the file list, where Esc ended the tools.
  EXPECT_EQ(out.state.at("abort_flag"), "1");
}

TEST(PictureToolsRun, QuarterTurnInAColourSstvMode) {
  const synth::Picture bars = synth::colour_bars(320, 256);
  const Picture15 p15 = to15(bars);
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = 27;
  r.config->sstv_farve_modtage = "SSTV\\";
  r.files["SSTV/BARS.BMP"] = bmp24(bars);
  r.keys = {"3.0 L", "+0.3 Enter", "+0.5 Left"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::Picture shot = receive::screen_of(out);
  // Column 320 − i of the upper quarter is row i from x = 380 (the picture
  // drawn one line low, its height field counting its rows).
  int bad = 0;
  for (int i = 1; i <= 320; ++i)
    for (int k = 1; k < 240; ++k)
      if (screen_value(shot, 380 + k, i) != p15.at(320 - i, k - 1)) ++bad;
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(screen_value(shot, 100, 100), 0);  // the left half cleared
}

// PageUp: the window (0, 0)–(319, 239) enlarged to the whole screen; every
// pixel of it lands on an even row and column, the odd ones between are the
// average of their neighbours, channel by channel, rounded down.
TEST(PictureToolsRun, EnlargementAveragesTheNeighbours) {
  const Picture15 photo = to15(synth::photo_like(640, kPictureRows));
  const Result out = run_program(fax_tools_run({"+0.5 PgUp"}));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::Picture shot = receive::screen_of(out);
  // The foreign picture stands one line low: line y shows its row y − 1.
  auto before = [&](int x, int y) { return y == 0 ? uint16_t{0} : photo.at(x, y - 1); };
  auto mean = [](uint16_t a, uint16_t b) {
    uint16_t m = 0;
    for (int shift = 0; shift <= 10; shift += 5)
      m = static_cast<uint16_t>(m | ((((a >> shift) & 31) + ((b >> shift) & 31)) / 2) << shift);
    return m;
  };
  auto even_row = [&](int x, int i) {  // output row 2i
    return x % 2 == 0 ? before(x / 2, i) : mean(before(x / 2, i), before(x / 2 + 1, i));
  };
  int bad = 0;
  for (int i = 0; i < 224; ++i)  // above the help lines drawn over the bottom
    for (int x = 0; x < 638; ++x) {
      if (screen_value(shot, x, 2 * i) != even_row(x, i)) ++bad;
      if (screen_value(shot, x, 2 * i + 1) != mean(even_row(x, i), even_row(x, i + 1))) ++bad;
    }
  EXPECT_EQ(bad, 0);
  // The tools still wait for their next key: the state goes back to 0 when they end.
  EXPECT_EQ(out.state.at("picture_state"), "222");
}

// Alt+K on a transmit screen is the window tool, saving into the transmit
// pictures' folder under a full name.
TEST(PictureToolsRun, WindowToolOfTheTransmitScreens) {
  const synth::Picture photo = synth::resize(synth::photo_like(640, 480), 320, 240);
  const std::vector<uint8_t> bytes = synth::encode_bmp16(photo);
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = 27;
  r.config->TX_billedfiler = "TXPIC\\";
  r.files["PHOTO.BMP"] = std::string(bytes.begin(), bytes.end());
  r.files["TEST.STX"] = "#0;0;0;PHOTO.BMP\r\n";
  r.files["TXPIC/KEEP"] = "";
  r.keys = {"3.0 Shift+F10", "3.5 Enter", "4.5 Alt+K", "+0.2 Right", "+0.2 Alt+I", "+0.3 \"cut\"", "+0.2 Enter"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // Colour SSTV: the window starts at (140, 105)–(180, 135); Right makes it 45 wide.
  const Picture15 cut = saved16(out, "TXPIC/CUT.BMP");
  ASSERT_EQ(cut.width, 44);
  ASSERT_EQ(cut.height, 31);
  const synth::Picture shot = receive::screen_of(out);
  int bad = 0;
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 44; ++x)
      if (cut.at(x, y) != screen_value(shot, 140 + x, 105 + y)) ++bad;
  EXPECT_EQ(bad, 0);
  EXPECT_NE(screen_value(shot, 150, 110), 0);  // the picture was there
  EXPECT_EQ(out.state.at("kept_window"), "140,105,185,135");
}

// The station's own saves: a fax received from a synthesized recording and
// saved with Alt+I, then loaded with "L", stretched and colour-mapped, and
// each result saved again.
TEST(PictureToolsRun, AdjustmentsOfAReceivedFax) {
  synth::Options opt;
  opt.lead_silence_s = 0.5;
  opt.trail_silence_s = 0.5;
  synth::ModeOptions mo;
  mo.lines = 100;
  const receive::Recording rec =
      receive::record("pictools_fax", "fax240", synth::gray_ramp(1810, 905), opt, mo);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->fax_bw_modtage = "FAX\\";
  r.files["FAX/KEEP"] = "";
  // The start tone starts the picture, phasing puts its line start in
  // place. The save comes five seconds before the picture ends, and L
  // leaves the screen before the stop signal would end the picture and
  // save it on its own.
  const double t = opt.lead_silence_s + 5 + 30 + *mo.lines / 4.0 - 5;
  char at[32];
  std::snprintf(at, sizeof at, "%.1f Alt+I", t);
  r.keys = {"0.1 F3", at, "+0.3 \"wx\"", "+0.2 Enter",
            // Gray range 8..24, saved as GR.
            "+1 L", "+0.3 Enter", "+0.5 Alt+E", "+0.2 \"8\"", "+0.1 Enter", "+0.2 \"24\"", "+0.1 Enter",
            "+0.5 Alt+I", "+0.3 \"gr\"", "+0.2 Enter",
            // The colour map with its levels as offered (4 and 20), saved as
            // CM; WX00.BMP is now the second name, after GR00.BMP.
            "+1 L", "+0.3 Down", "+0.3 Enter", "+0.5 Alt+F", "+0.2 Enter", "+0.2 Enter", "+0.5 Alt+I", "+0.3 \"cm\"",
            "+0.2 Enter"};
  r.args = {"--audio-in", rec.wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const Picture15 wx = saved16(out, "FAX/WX00.BMP");
  ASSERT_EQ(wx.width, 640);
  ASSERT_GT(wx.height, 80);  // the picture's lines, as far as they had come
  // A ramp, so every level is there to be mapped.
  std::set<int> levels;
  for (int x = 0; x < 640; ++x) levels.insert(wx.at(x, wx.height - 5) & 31);
  EXPECT_GE(levels.size(), 25u);

  const Picture15 gr = saved16(out, "FAX/GR00.BMP");
  const Picture15 cm = saved16(out, "FAX/CM00.BMP");
  ASSERT_EQ(gr.width, 640);
  ASSERT_EQ(cm.width, 640);
  const int rows = std::min(wx.height, kPictureRows - 10);
  auto stretched = [](int v) {
    const int g = v < 8 ? 0 : v > 24 ? 31 : (v - 8) * 31 / 16;
    return static_cast<uint16_t>(g << 10 | g << 5 | g);
  };
  EXPECT_EQ(count_differences(gr, 640, rows, [&](int x, int y) { return stretched(wx.at(x, y) & 31); }), 0);
  auto mapped = [](int e) -> uint16_t {
    auto ramp = [](int lo, int hi, int d) { return std::min(d * 31 / (hi - lo) + 8, 31); };
    if (e <= 4) return 31;
    if (e <= 20) return static_cast<uint16_t>(ramp(4, 20, e - 4) << 5);
    const int g = ramp(20, 31, e - 20);
    return static_cast<uint16_t>(g << 10 | g << 5 | g);
  };
  EXPECT_EQ(count_differences(cm, 640, rows, [&](int x, int y) { return mapped(wx.at(x, y) & 31); }), 0);
}

// Mode 7: a map laid over a geostationary picture at the crosshair, and the
// result saved.
TEST(PictureToolsRun, MapOverlayRegistersAtTheCrosshair) {
  synth::Picture map(60, 40);  // black, a white dot at (7, 5), a white row 20
  map.set(7, 5, 255, 255, 255);
  for (int x = 0; x < 60; ++x) map.set(x, 20, 255, 255, 255);
  const synth::Picture sky = synth::gray_ramp(400, 400);
  const Picture15 sky15 = to15(sky);
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = 7;
  r.config->geostationary = "GEO\\";
  r.config->MAP_billedfiler = "MAPS\\";
  r.files["GEO/SKY.BMP"] = bmp24(sky);
  r.files["MAPS/COAST.BMP"] = bmp24(map);
  r.keys = {"3.0 L", "+0.3 Enter", "+0.5 Alt+F", "+0.2 Home"};
  for (int i = 0; i < 30; ++i) r.keys.push_back("+0.05 Right");
  for (int i = 0; i < 20; ++i) r.keys.push_back("+0.05 Down");
  r.keys.insert(r.keys.end(), {"+0.2 Enter", "+0.3 \"coast\"", "+0.2 Enter", "+0.5 Alt+I", "+0.3 \"ov\"",
                               "+0.2 Enter"});
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("overlay_cursor"), "40,30");
  const Picture15 ov = saved16(out, "GEO/OV000.BMP");
  ASSERT_EQ(ov.width, 400);
  // Both files count their rows in the height field: each stands one line
  // low, the sky from line 1 and the map from the cursor's line + 1.
  auto sky_at = [&](int x, int y) { return y >= 1 && y <= 400 ? sky15.at(x, y - 1) : uint16_t{0}; };
  auto over = [](uint16_t s) {  // a white map pixel over the screen pixel s
    uint16_t o = 0;
    for (int shift = 0; shift <= 10; shift += 5) {
      const int c = (s >> shift) & 31;
      o = static_cast<uint16_t>(o | ((std::abs(31 - c) | c) << shift));
    }
    return o;
  };
  EXPECT_EQ(ov.at(40 + 7, 30 + 5 + 1), over(sky_at(47, 36)));
  EXPECT_EQ(ov.at(40 + 6, 30 + 5 + 1), sky_at(46, 36));
  for (int x = 40; x < 100; ++x) EXPECT_EQ(ov.at(x, 30 + 20 + 1), over(sky_at(x, 51))) << x;
  EXPECT_EQ(ov.at(39, 51), sky_at(39, 51));
  EXPECT_EQ(ov.at(100, 51), sky_at(100, 51));
  // Everywhere else the sky is as stored (the crosshair was taken away).
  EXPECT_EQ(ov.at(200, 30), sky_at(200, 30));
  EXPECT_EQ(ov.at(40, 300), sky_at(40, 300));
}

// "*" in the tools' list leaves its name as the loaded picture; the
// receive screens forget it when they save or restart their picture.
struct ForgetCase {
  const char* name;
  int mode;
  std::vector<std::string> keys;  // on the receive screen after the tools
  const char* loaded;             // afterwards
};

class ForgetsTheLoadedPicture : public ::testing::TestWithParam<ForgetCase> {};

TEST_P(ForgetsTheLoadedPicture, After) {
  const ForgetCase& c = GetParam();
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = static_cast<uint8_t>(c.mode);
  r.keys = {"3.0 L", "+0.3 *"};
  for (const std::string& k : c.keys) r.keys.push_back("+0.5 " + k);
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("loaded_picture"), c.loaded);
  EXPECT_EQ(out.state.at("picture_state"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    ReceiveScreens, ForgetsTheLoadedPicture,
    ::testing::Values(ForgetCase{"kept_without_a_save", 1, {}, "*"},
                      ForgetCase{"bw_fax_save", 1, {"Alt+I", "\"ab\"", "Enter"}, ""},
                      ForgetCase{"bw_fax_restart", 1, {"Alt+Y"}, ""},
                      ForgetCase{"colour_fax_restart", 17, {"Alt+Y"}, ""},
                      ForgetCase{"geostationary_save", 7, {"Alt+K", "\"ab\"", "Enter"}, ""},
                      ForgetCase{"geostationary_autosave", 7, {"Alt+I"}, ""},
                      ForgetCase{"orbiting_save", 8, {"Alt+I"}, ""},
                      ForgetCase{"bw_sstv_start", 15, {}, ""},
                      ForgetCase{"bw_sstv_kept_in_colour_sstv", 27, {}, "*"}),
    [](const ::testing::TestParamInfo<ForgetCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
