// Whole-program runs of the screen smoke program: headless against the stored
// pictures, then in a real window under Xvfb against the headless pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path work_dir(const std::string& name, bool with_driver = true) {
  fs::path d = fs::path(STATION_BINARY_DIR) / "gfxdemo-tests" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  // The name the configuration would register ("VGA32K") with the
  // library's default extension, as the setup program copies it.
  if (with_driver)
    fs::copy_file(fs::path(STATION_SOURCE_DIR) / "drivers" / "VGA32K.B4", d / "VGA32K.BGI");
  return d;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; returns its exit code and what it wrote to stderr.
int run(const std::string& command, std::string* err = nullptr) {
  std::string cmd = command + " 2>&1 1>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = pclose(p);
  if (err) *err = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string demo_command(const fs::path& dir, const std::string& more) {
  return std::string(GFXDEMO_BINARY) + " --drive C=" + quote(dir.string()) + " " + more;
}

bool have(const char* tool) {
  return run(std::string("command -v ") + tool + " >/dev/null") == 0;
}

// Raw RGB pixels of a picture file, through ImageMagick.
std::vector<uint8_t> raw_rgb(const fs::path& picture, int& width, int& height) {
  std::string size;
  FILE* p = popen(("identify -format '%w %h' " + quote(picture.string())).c_str(), "r");
  std::array<char, 64> buf{};
  if (p) {
    size_t n = fread(buf.data(), 1, buf.size() - 1, p);
    size.assign(buf.data(), n);
    pclose(p);
  }
  width = height = 0;
  std::sscanf(size.c_str(), "%d %d", &width, &height);
  fs::path raw = picture;
  raw += ".rgb";
  if (run("convert " + quote(picture.string()) + " -depth 8 rgb:" + quote(raw.string())) != 0)
    return {};
  std::string bytes = slurp(raw);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Where the expected picture sits in the grabbed screen, if anywhere.
bool find_in(const std::vector<uint8_t>& screen, int sw, int sh, const std::vector<uint8_t>& pic,
             int pw, int ph, int& at_x, int& at_y) {
  for (int y = 0; y + ph <= sh; ++y)
    for (int x = 0; x + pw <= sw; ++x) {
      bool same = true;
      for (int row = 0; row < ph && same; ++row)
        same = std::equal(pic.begin() + size_t(row) * pw * 3, pic.begin() + size_t(row + 1) * pw * 3,
                          screen.begin() + (size_t(y + row) * sw + x) * 3);
      if (same) {
        at_x = x;
        at_y = y;
        return true;
      }
    }
  return false;
}

}  // namespace

TEST(GfxDemo, HeadlessScreenshotsMatchTheStoredPictures) {
  fs::path d = work_dir("headless");
  std::string err;
  ASSERT_EQ(run(demo_command(d, "--headless --graphics-shot=" + quote((d / "graphics.bmp").string()) +
                                    " --screenshot " + quote((d / "text.bmp").string())),
                &err),
            0)
      << err;
  for (const char* name : {"graphics.bmp", "text.bmp", "text.bmp.txt"}) {
    std::string got = slurp(d / name), want = slurp(fs::path(GFXDEMO_REFERENCES) / name);
    ASSERT_FALSE(want.empty()) << "no stored picture " << name;
    EXPECT_TRUE(got == want) << name << " differs from the stored one (" << got.size() << " bytes, stored "
                             << want.size() << ")";
  }
}

TEST(GfxDemo, StartErrorsNameTheDriverFile) {
  fs::path d = work_dir("nodriver", false);
  std::string err;
  EXPECT_EQ(run(demo_command(d, "--headless"), &err), 1);
  EXPECT_NE(err.find("VGA32K.BGI"), std::string::npos) << err;

  std::ofstream(d / "VGA32K.BGI") << "this is no driver\n";
  EXPECT_EQ(run(demo_command(d, "--headless"), &err), 1);
  EXPECT_NE(err.find("not a graphics driver"), std::string::npos) << err;
}

TEST(GfxDemo, MissingFontFileNamesTheDebianPackage) {
  fs::path d = work_dir("nofont");
  std::string err;
  EXPECT_EQ(run("STATION_FONT_DIR=" + quote(d.string()) + " " + demo_command(d, "--headless"), &err), 1);
  EXPECT_NE(err.find("cp865-8x8.psf.gz"), std::string::npos) << err;
  EXPECT_NE(err.find("console-data"), std::string::npos) << err;
}

TEST(GfxDemo, BadOptionsExitWithCodeTwo) {
  fs::path d = work_dir("options");
  std::string err;
  EXPECT_EQ(run(demo_command(d, "--headless --scale 0"), &err), 2);
  EXPECT_NE(err.find("--scale"), std::string::npos) << err;
  EXPECT_EQ(run(demo_command(d, "--headless --no-such-option"), &err), 2);
  EXPECT_NE(err.find("--no-such-option"), std::string::npos) << err;
}

TEST(GfxDemo, ListAudioShowsBothKindsOfDevice) {
  FILE* p = popen((std::string("SDL_AUDIODRIVER=dummy ") + GFXDEMO_BINARY + " --list-audio").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(out.find("Capture devices:"), std::string::npos) << out;
  EXPECT_NE(out.find("Playback devices:"), std::string::npos) << out;
}

TEST(GfxDemo, RealWindowUnderXvfbShowsTheHeadlessPictures) {
  if (!have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
  if (!have("import") || !have("convert") || !have("identify"))
    GTEST_SKIP() << "ImageMagick is not installed (Debian package imagemagick)";
  fs::path d = work_dir("xvfb");
  std::string grab = "import -window root " + (d / "grab-%s.png").string();
  std::string demo = demo_command(d, "--graphics-shot=" + quote((d / "graphics.bmp").string()) +
                                         " --screenshot " + quote((d / "text.bmp").string()) +
                                         " --grab=" + quote(grab));
  std::string err;
  // Unset the video driver so that SDL takes the X server xvfb-run starts.
  // The X and D-Bus client libraries keep a little memory to the end of the
  // process, which a sanitizer build would report as a leak of ours.
  ASSERT_EQ(run("env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 "
                "xvfb-run -a -s '-screen 0 800x600x24' " + demo, &err),
            0)
      << err;
  for (const char* what : {"graphics", "text"}) {
    int sw, sh, pw, ph;
    auto screen = raw_rgb(d / (std::string("grab-") + what + ".png"), sw, sh);
    auto pic = raw_rgb(d / (std::string(what) + ".bmp"), pw, ph);
    ASSERT_FALSE(screen.empty()) << "no grab of the " << what << " screen";
    ASSERT_EQ(pw, 640);
    ASSERT_EQ(ph, what == std::string("graphics") ? 480 : 400);
    int x = -1, y = -1;
    EXPECT_TRUE(find_in(screen, sw, sh, pic, pw, ph, x, y))
        << "the window does not show the " << what << " screen pixel for pixel";
  }
}
