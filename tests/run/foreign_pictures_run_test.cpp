// Pictures users make with ordinary tools, placed by a transmit script: the
// transmit screen shows each the way ImageMagick itself reads it. The files
// are ImageMagick's own: its default palette BMP (run-length compressed)
// and its 5/6/5 and 32-bit masked ones. FOREIGN_SHOTS=DIR keeps each
// transmit screen there as PNG (to be looked at).
#include <cstdlib>
#include <unistd.h>

#include "run/transmit_support.h"
#include "run/viewer_support.h"

namespace run_test {
namespace {

std::string convert_tool() {
  for (const char* bin : {"/usr/bin/", "/bin/"})
    if (fs::exists(std::string(bin) + "convert")) return std::string(bin) + "convert";
  return "";
}

std::vector<uint8_t> host_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ForeignPicturesRun, AScriptPlacesThemInTheTransmitWindowInTheirOwnColours) {
  const std::string convert = convert_tool();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path work = fs::temp_directory_path() / ("foreign-pictures-" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string photo = (source_dir() / "tools/pictures/photo_320x256.png").string();
  struct Made {
    const char* name;
    const char* how;
    int bits, compression;  // what ImageMagick writes for it
  } cases[] = {
      {"palette_rle", "-colors 200 -type Palette BMP3:", 8, 1},
      {"masks_565", "-define bmp:subtype=RGB565 BMP:", 16, 3},
      {"masks_32_alpha", "-alpha set BMP:", 32, 3},
  };
  for (const Made& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bmp = work / "PHOTO.BMP", raw = work / "photo.rgb";
    const std::string make = convert + " '" + photo + "' -resize '320x240!' " + c.how + "'" + bmp.string() + "'";
    ASSERT_EQ(std::system((make + " 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((convert + " '" + bmp.string() + "' -depth 8 'rgb:" + raw.string() + "' 2>/dev/null").c_str()), 0);
    const std::vector<uint8_t> file = host_bytes(bmp), rgb = host_bytes(raw);
    ASSERT_EQ(rgb.size(), 3u * 320 * 240);
    ASSERT_GE(file.size(), 34u);
    EXPECT_EQ(file[28] | file[29] << 8, c.bits);
    EXPECT_EQ(file[30], c.compression);
    RunSpec r;
    r.config = receive::receive_config();
    r.config->startMenu = 27;
    r.files["PHOTO.BMP"] = std::string(file.begin(), file.end());
    r.files["TEST.STX"] = "#0;0;0;PHOTO.BMP\r\n";
    r.keys = {"3.0 Shift+F10", "3.5 Enter"};
    const Result out = run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    const synth::Picture screen = receive::screen_of(out);
    if (const char* d = std::getenv("FOREIGN_SHOTS"))
      synth::save_picture(screen, (fs::path(d) / (std::string(c.name) + ".png")).string());
    EXPECT_TRUE(viewer::shows_text(screen, 400, 50, "TRANSMIT SSTV COLOR", 0));
    // The height field counts all 240 rows, so the top row lands on line 1;
    // the transmit window ends at line 239.
    int wrong = 0;
    for (int y = 1; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* p = &rgb[3 * static_cast<size_t>((y - 1) * 320 + x)];
        wrong += viewer::screen_value(screen, x, y) != vorda::rgb15(p[0] >> 3, p[1] >> 3, p[2] >> 3);
      }
    EXPECT_EQ(wrong, 0) << "of " << 320 * 239 << " pixels";
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace run_test
