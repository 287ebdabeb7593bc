// A new user's first station, as the README walks through it: the setup
// program saved with nothing but "9" and Enter, then the station on a
// Martin M1 and a 120 LPM fax recording, each picture saved with Alt+I and
// exported as PNG that other programs open, row for row the station's BMP.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "run/receive_support.h"

namespace run_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every row the station's 16-bit or 8-bit BMP holds, as 5-bit levels per
// colour (8-bit gray: the level of the palette entry), top row first.
struct Levels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
Levels station_levels(const std::string& bmp) {
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
           uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
  };
  Levels l;
  const uint32_t offset = u32(10), bits = uint8_t(bmp[28]);
  l.width = static_cast<int>(u32(18));
  const size_t row = size_t(l.width) * bits / 8;
  l.height = static_cast<int>((bmp.size() - offset) / row);  // the rows it holds
  l.rgb.resize(size_t(l.width) * l.height * 3);
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) {
      const size_t at = offset + size_t(l.height - 1 - y) * row;
      uint8_t* o = &l.rgb[(size_t(y) * l.width + x) * 3];
      if (bits == 16) {
        const unsigned v = uint8_t(bmp[at + 2 * x]) | uint8_t(bmp[at + 2 * x + 1]) << 8;
        o[0] = (v >> 10) & 31, o[1] = (v >> 5) & 31, o[2] = v & 31;
      } else {
        const uint8_t gray = uint8_t(bmp[54 + 4 * uint8_t(bmp[at + x])]);
        o[0] = o[1] = o[2] = gray >> 3;
      }
    }
  return l;
}

// The PNG as ImageMagick reads it (a plain PPM written by `convert`).
bool imagemagick_pixels(const fs::path& png, Levels& out, std::string& why) {
  const fs::path ppm = png.string() + ".ppm";
  const std::string cmd = "convert '" + png.string() + "' -depth 8 'ppm:" + ppm.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    why = cmd + " failed";
    return false;
  }
  const std::string p = slurp(ppm);
  int maxval = 0, used = 0;
  if (std::sscanf(p.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &used) != 3 ||
      maxval != 255) {
    why = "not a plain PPM";
    return false;
  }
  const size_t start = static_cast<size_t>(used) + 1;
  out.rgb.assign(p.begin() + static_cast<long>(start), p.end());
  for (uint8_t& v : out.rgb) v >>= 3;  // back to the 5-bit levels
  return out.rgb.size() == size_t(out.width) * out.height * 3;
}

bool have_imagemagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

struct Station {
  std::shared_ptr<Folder> keep;
  fs::path drive;
};

// vorset53 with only "9" (save setup) and Enter (yes), then Esc.
Station fresh_setup() {
  RunSpec r;
  r.program = "vorset53";
  r.dump_state = false;
  r.keys = {"0.5 \"9\"", "+0.2 Enter", "+0.2 Esc"};
  Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  return {out.folder, out.drive};
}

Result station_run(const Station& s, const std::string& wav, const std::vector<std::string>& keys,
                   const fs::path& export_dir) {
  RunSpec r;
  r.drive_dir = s.drive.string();
  r.keys = keys;
  r.args = {"--audio-in", wav, "--export", export_dir.string()};
  return run_program(r);
}

void expect_exported_as_saved(const Station& s, const fs::path& export_dir, const std::string& bmp,
                              const std::string& png) {
  ASSERT_TRUE(fs::exists(s.drive / bmp)) << bmp;
  ASSERT_TRUE(fs::exists(export_dir / png)) << png;
  const Levels saved = station_levels(slurp(s.drive / bmp));
  Levels exported;
  std::string why;
  ASSERT_TRUE(imagemagick_pixels(export_dir / png, exported, why)) << why;
  EXPECT_EQ(exported.width, saved.width) << png;
  EXPECT_EQ(exported.height, saved.height) << png << ": every row of the BMP";
  EXPECT_TRUE(exported.rgb == saved.rgb) << png << " differs from " << bmp;
}

TEST(FirstStation, AFreshSetupReceivesSstvAndFaxAndExportsPictures) {
  if (!have_imagemagick()) GTEST_SKIP() << "needs ImageMagick";
  const Station s = fresh_setup();
  ASSERT_TRUE(fs::exists(s.drive / "VORDA53.CFG"));
  ASSERT_TRUE(fs::exists(s.drive / "VGA32K.BGI")) << "the shipped driver is installed";
  const fs::path pngs = s.drive / "png";

  // Martin M1: F7, then Alt+I and a call once the picture is in.
  synth::Options opt;
  opt.lead_silence_s = 3;
  const receive::Recording m1 = receive::record("first_m1", "m1", synth::photo_like(320, 256), opt);
  const Result sstv = station_run(
      s, m1.wav, {"3.0 F7", std::to_string(m1.seconds + 3) + " Alt+I", "+0.5 \"OZ\"", "+0.2 Enter"},
      pngs);
  ASSERT_EQ(sstv.exit_code, 0) << sstv.output;
  EXPECT_EQ(sstv.output.find("Runtime error"), std::string::npos) << sstv.output;
  expect_exported_as_saved(s, pngs, "OZ00.BMP", "OZ00.png");
  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 48;
  const synth::CompareResult got =
      synth::compare_pictures(m1.sent, synth::load_picture((s.drive / "OZ00.BMP").string()), co);
  EXPECT_GE(got.psnr, 24.0) << receive::describe(got);

  // 120 LPM fax: F4 waits for the 300 Hz start tone the fresh table holds.
  // Alt+I comes a second before the stop signal, which would end the
  // picture and save it on its own.
  synth::ModeOptions mo;
  mo.lines = 120;
  opt.lead_silence_s = 4;
  const receive::Recording fax =
      receive::record("first_fax", "fax120", synth::photo_like(1810, 905), opt, mo);
  const double stop = opt.lead_silence_s + 5 + 30 + *mo.lines * 0.5;
  const Result fx = station_run(
      s, fax.wav, {"3.0 F4", std::to_string(stop - 1) + " Alt+I", "+0.5 \"OZ\"", "+0.2 Enter"},
      pngs);
  ASSERT_EQ(fx.exit_code, 0) << fx.output;
  expect_exported_as_saved(s, pngs, "OZ01.BMP", "OZ01.png");
  synth::CompareOptions fo;
  fo.region = {0, 0, 640, 300};
  fo.scale_x = 620.0 / fax.sent.width;
  fo.scale_y = 0.5;  // the station's interlace 2 starts two lines on a row
  fo.max_shift_x = 8;
  fo.max_shift_y = 200;
  fo.min_overlap = 0.2;
  fo.gray = true;
  const synth::CompareResult fax_got =
      synth::compare_pictures(fax.sent, synth::load_picture((s.drive / "OZ01.BMP").string()), fo);
  EXPECT_GE(fax_got.psnr, 20.0) << receive::describe(fax_got);
}

TEST(FirstStation, AConfigurationThatCannotReceiveSaysSoOnce) {
  struct Case {
    const char* name;
    int modemtype;
    int16_t input;
    const char* says;  // on the terminal; nullptr: nothing to say
  } cases[] = {
      {"no interface", 0, 1, "cannot receive: no interface is chosen"},
      {"no input", 1, 0, "cannot receive: no input of the interface is selected for FAX 120 LPM"},
      {"a station that receives", 1, 1, nullptr},
      {"the modem needs no input", 2, 0, nullptr},
  };
  for (const auto& c : cases) {
    RunSpec r;
    r.config = station_config();
    r.config->modemtype = static_cast<uint8_t>(c.modemtype);
    for (int row = 1; row <= 16; ++row) r.config->delay(5, row) = c.input;
    // Into a second screen and back: the notice belongs to the first only.
    r.keys = {"3.0 F1", "+1 F4"};
    r.args = {"--until", "6"};
    const Result out = run_program(r);
    EXPECT_EQ(out.exit_code, 0) << c.name << out.output;
    const size_t first = out.output.find("this configuration cannot receive");
    if (!c.says) {
      EXPECT_EQ(first, std::string::npos) << c.name << ": " << out.output;
      continue;
    }
    EXPECT_NE(out.output.find(c.says), std::string::npos) << c.name << ": " << out.output;
    EXPECT_EQ(out.output.find("this configuration cannot receive", first + 1), std::string::npos)
        << c.name << ": once";
  }
  // The first screen carries it in yellow above the picture; the screens after it do not.
  RunSpec r;
  r.config = station_config();
  r.config->modemtype = 0;
  r.args = {"--until", "4"};
  const synth::Picture first_screen = receive::screen_of(run_program(r));
  r.keys = {"3.0 F1", "+1 F4"};
  r.args = {"--until", "6"};
  const synth::Picture later_screen = receive::screen_of(run_program(r));
  auto yellow_in_notice = [](const synth::Picture& p) {
    int n = 0;
    for (int y = 24; y < 32; ++y)
      for (int x = 8; x < 400; ++x) {
        const uint8_t* c = p.at(x, y);
        if (c[0] > 200 && c[1] > 200 && c[2] < 60) ++n;
      }
    return n;
  };
  EXPECT_GT(yellow_in_notice(first_screen), 100);
  EXPECT_EQ(yellow_in_notice(later_screen), 0);
}

TEST(FirstStation, APictureSaveThatFailsHalfWayLeavesNoPartOfIt) {
  // The picture is larger than any file may grow: the autosave stops with
  // the disk write error, and neither the picture nor IMAGE.IMG is left.
  synth::Options opt;
  opt.lead_silence_s = 2;
  const receive::Recording m1 = receive::record("save_fails", "m1", synth::photo_like(320, 256), opt);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 27;
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.args = {"--audio-in", m1.wav, "--until", std::to_string(m1.seconds + 4)};
  r.file_size_limit = 100000;  // the 320 x 240 picture takes 153 654 bytes
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 101) << out.output;
  EXPECT_NE(out.output.find("Runtime error 101"), std::string::npos) << out.output;
  for (const auto& e : fs::directory_iterator(out.drive)) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "VORDA53.CFG" || n == "VGA32K.BGI") << "left behind: " << n;
  }
}

TEST(FirstStation, ASetupThatCannotWriteItsFileKeepsTheOldOne) {
  // The new file would pass a file-size limit: the save stops with the
  // run-time error, and the old configuration is whole, not cut to nothing.
  vorda::Config old = station_config();
  old.call = "OZ7OLD";
  const std::vector<uint8_t> bytes = vorda::encode_config(old);
  RunSpec r;
  r.program = "vorset53";
  r.dump_state = false;
  r.files["VORDA53.CFG"] = std::string(bytes.begin(), bytes.end());
  r.keys = {"0.5 \"5\"", "+0.2 Backspace", "+0.2 \"NEW\"", "+0.2 Enter", "+0.2 Enter", "+0.2 Enter",
            "+0.3 \"9\"", "+0.2 y"};
  r.file_size_limit = 512;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 101) << out.output;
  EXPECT_NE(out.output.find("Runtime error 101 at 0000:0000."), std::string::npos) << out.output;
  EXPECT_EQ(out.file("VORDA53.CFG"), std::string(bytes.begin(), bytes.end()));
  for (const auto& e : fs::directory_iterator(out.drive))
    EXPECT_EQ(e.path().filename().string().rfind(".VORDA53.CFG", 0), std::string::npos)
        << "a half-written file was left: " << e.path();

  // Without the limit the same keys save the new callsign.
  r.file_size_limit = -1;
  const Result ok = run_program(r);
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  vorda::Config now;
  const std::string saved = ok.file("VORDA53.CFG");
  ASSERT_TRUE(vorda::decode_config(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), now));
  EXPECT_EQ(now.call, "OZ7OLNEW");
}

}  // namespace
}  // namespace run_test
