// The GIF reader against the files of other tools (ImageMagick, giflib),
// read pixel for pixel as ImageMagick reads them, and against damaged files
// made here code by code.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "compose_fixture.h"
#include "gif_maker.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

// Looks in two fixed directories, not in PATH. The empty string means "not found", and callers
// test for it with empty().
std::string tool(const char* name) {
  for (std::string d : {"/usr/bin/", "/bin/"})
    if (fs::exists(d + name)) return d + name;
  return "";
}

// True when the shell reports status 0. For commands joined with && that takes success of each
// one; for a pipe it is the status of its last command.
bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// giflib's text form of a small interlaced picture whose image brings a
// colour table of its own that differs from the global one.
std::string local_map_text() {
  // The doubled backslashes leave the two characters \n in the string, and the shell's printf
  // turns them into line ends. The text becomes printf's format inside single quotes, so it must
  // not contain a percent sign or a single quote.
  std::string t = "screen width 6\\nscreen height 5\\nscreen colors 4\\nscreen background 0\\n"
                  "pixel aspect byte 0\\nscreen map\\n rgb 000 000 000\\n rgb 255 255 255\\n"
                  " rgb 255 000 000\\n rgb 000 255 000\\nend\\nimage # 1\\nimage left 0\\nimage top 0\\n"
                  "image interlaced\\nimage map\\n rgb 010 020 030\\n rgb 040 050 060\\n rgb 200 100 050\\n"
                  " rgb 000 000 255\\nend\\nimage bits 6 by 5 hex\\n";
  for (int r = 0; r < 5; ++r) {
    // Two hex digits per pixel. Each row is the one above moved by one index (row 0 is 00 01 02 03
    // 00 01, row 1 is 01 02 03 00 01 02), so rows put back in the wrong order show up in the
    // comparison.
    for (int x = 0; x < 6; ++x) t += "0" + std::to_string((x + r) % 4);
    t += "\\n";
  }
  return t;
}

class Gif : public ComposeTest {
 protected:
  // 300 × 200, long enough to decode that keys meet it on the way; its last
  // pixel is entry_colour(kBigLast).
  static constexpr int kBigLast = (60000 - 1) % 7 + 1;
  // The indices run from 1 to 7 and fit the default table of 8 entries. The last one is 59999 % 7
  // + 1 = 3.
  void put_big_gif() {
    GifSpec s;
    s.width = 300;
    s.height = 200;
    for (int k = 0; k < 60000; ++k) s.indices.push_back(static_cast<uint8_t>(k % 7 + 1));
    put_file("BIG.GIF", make_gif(s));
  }
  std::string text_screen() { return pc::text::screen_text(); }
};

// Each file is made by an outside tool, unpacked to raw RGB by ImageMagick, drawn by show_gif at
// (0, 0) and compared pixel by pixel. Without ImageMagick there is no reference, so the test is
// skipped; without giflib's tools only the entries that need them are left out.
TEST_F(Gif, ReadsTheFilesOfOtherToolsAsImageMagickDoes) {
  const std::string convert = tool("convert"), gif2rgb = tool("gif2rgb"), giftool = tool("giftool"),
                    gifbuild = tool("gifbuild");
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string d = dir.string() + "/";
  struct Made {
    std::string name, command;
    bool needs_giflib = false;
  };
  const std::string src = d + "src.rgb";
  // The order matters, since later commands read what earlier ones wrote: GL8 leaves src.rgb for
  // GL2, GLINT and GLGCE start from GL8.GIF, and GL256 starts from IMINT256.GIF. The giflib
  // entries are skipped all together, so none of them runs without its source.
  std::vector<Made> files = {
      {"IM87A2.GIF", convert + " -size 37x23 pattern:checkerboard -colors 2 GIF87:" + d + "IM87A2.GIF"},
      {"IM89A16.GIF", convert + " -size 64x40 gradient:red-blue -colors 16 " + d + "IM89A16.GIF"},
      {"IMINT256.GIF", convert + " logo: -resize 200x150 -colors 256 -interlace GIF " + d + "IMINT256.GIF"},
      {"IM64.GIF", convert + " rose: -colors 64 " + d + "IM64.GIF"},
      {"IMWIDE.GIF", convert + " rose: -resize 800x60! -colors 200 " + d + "IMWIDE.GIF"},
      {"IMTRANS.GIF", convert + " rose: -colors 32 -transparent white " + d + "IMTRANS.GIF"},
      {"IMODD.GIF", convert + " -size 3x1 xc:red -colors 2 " + d + "IMODD.GIF"},
      {"GL8.GIF", convert + " rose: -depth 8 rgb:" + src + " && " + gif2rgb + " -c 8 -s 70 46 -1 " + src + " > " + d + "GL8.GIF", true},
      {"GL2.GIF", gif2rgb + " -c 2 -s 70 46 -1 " + src + " > " + d + "GL2.GIF", true},
      {"GLINT.GIF", giftool + " -i 1 < " + d + "GL8.GIF > " + d + "GLINT.GIF", true},
      // A graphic control extension (transparency and delay) added in giflib's text form.
      {"GLGCE.GIF", gifbuild + " -d " + d + "GL8.GIF | sed 's/^image # 1/graphics control\\n disposal mode 1\\n"
                    " user input flag off\\n delay 10\\n transparent index 3\\nend\\nimage # 1/' > " + d +
                    "gce.txt && " + gifbuild + " " + d + "gce.txt > " + d + "GLGCE.GIF", true},
      // Through giflib's text form and back: its own encoder, 256 colours, interlaced.
      {"GL256.GIF", gifbuild + " -d " + d + "IMINT256.GIF > " + d + "g.txt && " + gifbuild + " " + d + "g.txt > " + d + "GL256.GIF", true},
      {"GLLOCAL.GIF", "printf '" + local_map_text() + "' > " + d + "l.txt && " + gifbuild + " " + d + "l.txt > " + d + "GLLOCAL.GIF", true},
  };
  int compared = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    if (f.needs_giflib && (gif2rgb.empty() || giftool.empty() || gifbuild.empty())) continue;
    ASSERT_TRUE(run(f.command)) << f.command;
    const std::string raw = d + f.name + ".rgb";
    // "[0]" takes the first image of the file. With alpha off, pixels marked transparent keep
    // their table colour, which is what the screen is expected to show for IMTRANS and GLGCE.
    ASSERT_TRUE(run(convert + " '" + d + f.name + "[0]' -alpha off -depth 8 rgb:" + raw));
    std::string size_text;
    // If identify cannot be started or prints nothing, size_text stays empty and the sscanf check
    // below fails the test.
    if (FILE* p = popen((tool("identify") + " -format '%w %h' '" + d + f.name + "[0]'").c_str(), "r")) {
      char buf[64] = {};
      if (fgets(buf, sizeof buf, p)) size_text = buf;
      pclose(p);
    }
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size_text.c_str(), "%d %d", &w, &h), 2);
    const auto want = read_host_file(raw);
    // Three bytes per pixel. This must hold before the loop indexes into want.
    ASSERT_EQ(want.size(), size_t(w) * size_t(h) * 3);
    graph::clear_device();
    ASSERT_TRUE(show_gif(0, 0, f.name));
    int wrong = 0;
    // IMWIDE is 800 pixels wide, so only the part that fits the 640 × 480 screen is compared.
    for (int y = 0; y < std::min(h, 480); ++y)
      for (int x = 0; x < std::min(w, 640); ++x) {
        const uint8_t* p = &want[3 * (size_t(y) * size_t(w) + size_t(x))];
        // The screen has 5 bits per component, so the low three bits of the reference are dropped:
        // 255 becomes 31, and 7 becomes 0.
        wrong += px(x, y) != rgb15(p[0] >> 3, p[1] >> 3, p[2] >> 3);
      }
    EXPECT_EQ(wrong, 0);
    // Nothing may be drawn to the right of the picture. At 640 or wider there is no such strip to
    // look at.
    if (w < 640) {
      EXPECT_TRUE(lit_box(w, 0, 639, 479).empty());
    }
    ++compared;
  }
  EXPECT_GE(compared, 7);  // the ImageMagick files at least
}

TEST_F(Gif, InterlacedRowsInTheirFourPasses) {
  GifSpec s;
  s.width = 5;
  s.height = 8;
  s.interlaced = true;
  // Each stored row is filled with its own number as index, so the colour of a screen row tells
  // which stored row landed there.
  for (int stored = 0; stored < 8; ++stored)
    for (int x = 0; x < 5; ++x) s.indices.push_back(static_cast<uint8_t>(stored));
  put_file("I.GIF", make_gif(s));
  ASSERT_TRUE(show_gif(10, 20, "I.GIF"));
  // For 8 rows the passes are: every eighth from 0 (0), every eighth from 4 (4), every fourth from
  // 2 (2, 6), every second from 1 (1, 3, 5, 7).
  const int row_of_stored[8] = {0, 4, 2, 6, 1, 3, 5, 7};
  for (int stored = 0; stored < 8; ++stored) EXPECT_EQ(px(12, 20 + row_of_stored[stored]), entry_colour(stored)) << stored;

  // Cut after three rows: rows 0, 4 and 2 are there, the others not.
  graph::clear_device();
  // 15 codes are three rows of 5 pixels. Entry 0 is pure green, not black, so a drawn row 0 also
  // counts as lit in the check below.
  s.codes_kept = 15;
  put_file("C.GIF", make_gif(s));
  EXPECT_FALSE(show_gif(10, 20, "C.GIF"));
  for (int r = 0; r < 8; ++r) EXPECT_EQ(px(12, 20 + r) != 0, r == 0 || r == 4 || r == 2) << r;
  EXPECT_NE(text_screen().find("WRONG FILE FORMAT"), std::string::npos);
}

TEST_F(Gif, SixtyFourColoursWideAndPlaced) {
  GifSpec s;
  s.table_bits = 6;
  s.min_code_size = 6;
  s.width = 800;
  s.height = 2;
  for (int k = 0; k < 1600; ++k) s.indices.push_back(static_cast<uint8_t>(k % 64));
  put_file("W.GIF", make_gif(s));
  ASSERT_TRUE(show_gif(0, 0, "W.GIF"));
  for (int x : {0, 63, 639}) EXPECT_EQ(px(x, 0), entry_colour(x % 64)) << x;
  // Row 1 starts at index 800, and 800 % 64 = 32. This holds only if the 160 columns beyond the
  // screen edge were decoded and dropped, not carried over to the next row.
  EXPECT_EQ(px(0, 1), entry_colour(800 % 64));
  // All 64 indices stay apart.
  std::set<uint16_t> colours;
  for (int x = 0; x < 64; ++x) colours.insert(px(x, 0));
  EXPECT_EQ(colours.size(), 64u);
  // At x0 = 600 only 40 columns fit.
  graph::clear_device();
  ASSERT_TRUE(show_gif(600, 100, "W.GIF"));
  EXPECT_EQ(lit_box(0, 0, 639, 479).x1, 600);
  // 640 − 600 = 40 columns, so the last visible one is column 39 of the picture.
  EXPECT_EQ(px(639, 100), entry_colour(39));
  EXPECT_EQ(lit_box(0, 0, 639, 479).y2, 101);
}

TEST_F(Gif, ExtensionBlocksBeforeTheImageArePassedOver) {
  GifSpec s;
  for (int k = 0; k < 64; ++k) s.indices.push_back(static_cast<uint8_t>(k % 8));
  // The comment block has two sub-blocks, "hello" and "abc", so a reader must follow the chain of
  // lengths to the zero byte instead of passing over one block.
  s.gce = s.comment = s.application = true;
  put_file("E.GIF", make_gif(s));
  ASSERT_TRUE(show_gif(0, 0, "E.GIF"));
  // The graphic control extension names entry 3 as transparent, yet the pixel is expected in its
  // table colour.
  EXPECT_EQ(px(3, 0), entry_colour(3));
  EXPECT_EQ(px(7, 7), entry_colour(7));
  s.gce = s.comment = s.application = false;
  s.version = "87a";
  put_file("P.GIF", make_gif(s));
  graph::clear_device();
  ASSERT_TRUE(show_gif(0, 0, "P.GIF"));
  EXPECT_EQ(px(7, 7), entry_colour(7));
}

TEST_F(Gif, DamagedFilesGiveTheirMessages) {
  GifSpec good;
  for (int k = 0; k < 64; ++k) good.indices.push_back(static_cast<uint8_t>(k % 8));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* first;
    const char* second;
    // Number of complete rows, from the top, that must be on the screen after the failure.
    int rows_drawn;
  };
  GifSpec zero = good, twelve = good, past = good, cut = good, none = good, first = good;
  zero.min_code_size = 0;
  twelve.min_code_size = 12;
  // 20 codes fill two rows of 8 and half of the third. The expected count is 2, because a row that
  // is not complete is not drawn.
  past.codes_kept = 20;
  past.codes_after = {8 + 2 + 19 + 2};  // far past the next free code
  first.codes_kept = 0;
  first.codes_after = {8, 8 + 1 + 3};  // a clear, then a code that is no colour
  // 30 codes are three full rows and 6 pixels of the fourth, and neither an end code nor a
  // terminator follows.
  cut.codes_kept = 30;
  none.no_image = true;
  std::vector<uint8_t> gce_cut = make_gif(good);
  // 13 bytes of header and screen descriptor, 8 × 3 = 24 of colour table, then the 0x2C and the
  // two bytes of the left position; the picture's size is missing.
  gce_cut.resize(13 + 24 + 3);  // inside an extension? no: inside the image descriptor
  const std::vector<Case> cases = {
      {"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "X.GIF NOT GIF FORMAT", "Please press Q", 0},
      {"short header", {'G', 'I', 'F', '8', '9'}, "X.GIF NOT GIF FORMAT", "Please press Q", 0},
      {"no image", make_gif(none), "GIF resolution not found", "Please press  <Q>", 0},
      {"cut descriptor", gce_cut, "GIF resolution not found", "Please press  <Q>", 0},
      {"code size 0", make_gif(zero), "WRONG FILE FORMAT", "Please press  Q ", 0},
      {"code size 12", make_gif(twelve), "WRONG FILE FORMAT", "Please press  Q ", 0},
      {"code past the free code", make_gif(past), "WRONG FILE FORMAT", "Please press  Q ", 2},
      {"no colour after a clear", make_gif(first), "WRONG FILE FORMAT", "Please press  Q ", 0},
      {"truncated data", make_gif(cut), "WRONG FILE FORMAT", "Please press  Q ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pc::text::clrscr();
    // A colour other than black makes undrawn rows recognisable, and the bar of a second colour
    // lets the end of the loop check that the area under the message comes back.
    fill_screen(0x0421);
    set_fill_colour(0x7C00);
    graph::bar(320, 460, 639, 479);
    put_file("X.GIF", c.bytes);
    const uint32_t bells = pc::text::bell_count();
    EXPECT_FALSE(show_gif(0, 0, "X.GIF"));
    const std::string text = pc::text::row_text(1) + "\n" + pc::text::row_text(2);
    EXPECT_EQ(text.substr(0, std::strlen(c.first)), c.first);
    EXPECT_EQ(pc::text::row_text(2).substr(0, std::strlen(c.second) + 1), std::string(c.second) + " ");
    // The bell rings once for damaged image data and not at all for the other messages.
    EXPECT_EQ(pc::text::bell_count() - bells, std::string(c.first) == "WRONG FILE FORMAT" ? 1u : 0u);
    // Rows decoded before the damage stay drawn, nothing else.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(px(1, r) != 0x0421, r < c.rows_drawn) << r;
    // The message at the bottom right, and the screen back after the key.
    EXPECT_TRUE(shows_text(graph::visible_pixels(), 320, 460, std::string(c.first).substr(0, 17)));
    // The key must be waiting before the call, since the message stays until one comes.
    pc::push_key(pc::KeyPair{'q', 16});
    dismiss_gif_message();
    EXPECT_EQ(count(320, 460, 639, 479, 0x7C00), 320 * 20);
  }
  pc::text::clrscr();
  EXPECT_FALSE(show_gif(0, 0, "NONE.GIF"));
  EXPECT_EQ(pc::text::row_text(1).substr(0, 19), "NONE.GIF NOT FOUND ");
  EXPECT_EQ(pc::text::row_text(2).substr(0, 17), "Please press   Q ");
}

TEST_F(Gif, EscClearsTheScreenAndLeavesF1) {
  put_big_gif();
  fill_screen(0x0421);
  script({"Esc"}, 0, 0.001);
  // A cancelled picture returns true as well. The caller recognises the cancel by key_ch 0
  // together with the F1 scan code.
  EXPECT_TRUE(show_gif(0, 0, "BIG.GIF"));
  EXPECT_TRUE(screen_black());
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, scan::F1);

  // A pause and other keys let it go on to the end.
  graph::clear_device();
  // The first half left F1 here, which would hide whether the second run sets it.
  core.key_scan = 0;
  script({"Space", "\"x\"", "Enter", "\"y\""}, 0, 0.001);
  EXPECT_TRUE(show_gif(0, 0, "BIG.GIF"));
  EXPECT_EQ(px(299, 199), entry_colour(kBigLast));
  EXPECT_EQ(core.key_scan, 0);
}

TEST_F(Gif, ARunEndingInAPauseLeavesNoFileOpen) {
  put_big_gif();
  // A pause whose ending key never comes: the run ends (pc::Halt) inside it,
  // more often than DOS has file handles.
  for (int k = 0; k < 40; ++k) {
    script({"Space"}, 0, 0.0005);
    // Stays −1 if show_gif returns normally, so the check for 0 also proves that the run ended by
    // pc::Halt.
    int code = -1;
    try {
      show_gif(0, 0, "BIG.GIF");
    } catch (const pc::Halt& h) {
      code = h.code;
    }
    ASSERT_EQ(code, 0) << "run " << k;
  }
  graph::clear_device();
  // Without an empty script the last run could meet a key again. It must open the file and decode
  // it to its last pixel after the 40 broken runs.
  pc::set_key_script({});
  EXPECT_TRUE(show_gif(0, 0, "BIG.GIF"));
  EXPECT_EQ(px(299, 199), entry_colour(kBigLast));
}

TEST_F(Gif, ComposerPlacesGifsAndWaitsOutTheirMessages) {
  GifSpec s;
  for (int k = 0; k < 64; ++k) s.indices.push_back(static_cast<uint8_t>(k % 8));
  put_file("RX/G.GIF", make_gif(s));
  run_lines({"#100;50;0;rx\\g.gif", "2;255;256;0;0;AFTER"});
  EXPECT_EQ(compose.picture_name, "rx\\g.gif");
  EXPECT_EQ(px(107, 57), entry_colour(7));
  // The picture starts at y = 50, so anything lit in the top 31 rows is the text line after it.
  EXPECT_FALSE(lit_box(0, 0, 639, 30).empty());

  // A damaged GIF: its message waits for a key, then the script goes on.
  s.min_code_size = 0;
  put_file("RX/BAD.GIF", make_gif(s));
  graph::clear_device();
  // The damaged file's message holds the run until this key arrives, which the elapsed time of at
  // least 0.4 seconds confirms.
  script({"\"q\""}, 0, 0.5);
  const double before = pc::now_seconds();
  run_lines({"#100;50;0;RX\\BAD.GIF", "2;255;256;0;0;AFTER"});
  EXPECT_GE(pc::now_seconds() - before, 0.4);
  EXPECT_FALSE(lit_box(0, 0, 300, 30).empty());
  // The message is gone from the bottom right corner once the key has been taken.
  EXPECT_TRUE(lit_box(320, 460, 639, 479).empty());
  EXPECT_EQ(core.key_ch, 0);  // the key was not taken as the last key
}

}  // namespace
}  // namespace vorda::test
