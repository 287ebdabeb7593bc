// The line interpreter: text lines and their cursor, backgrounds, QSO
// partners, the contest number, "*" pictures, includes, the Esc rule and
// what compose_script opens when it is done.
#include "compose_fixture.h"
#include "gif_maker.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

// How many pixels of the screen differ from a fresh drawing of `draw` on black.
template <typename Draw>
int differences(const std::vector<uint16_t>& shot, Draw draw) {
  graph::clear_device();
  draw();
  const auto& want = graph::visible_pixels();
  int n = 0;
  for (size_t k = 0; k < want.size(); ++k) n += want[k] != shot[k];
  return n;
}

void text_at(int x, int y, int font, int size, uint16_t colour, const std::string& text) {
  graph::set_text_style(font, graph::horiz_dir, size);
  graph::set_text_justify(graph::left_text, graph::top_text);
  graph::set_colour(colour);
  graph::out_text_xy(x, y, text);
}

int calls_fax = 0, calls_sstv = 0;
void fax_screen() { ++calls_fax; }
void sstv_screen() { ++calls_sstv; }

class Interpreter : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    calls_fax = calls_sstv = 0;
    compose_screens.open_colour_fax_screen = fax_screen;
    compose_screens.open_colour_sstv_screen = sstv_screen;
  }
  const uint16_t white = palette_colour(255);
};

TEST_F(Interpreter, TextLinesFollowTheCursor) {
  // Font 2 is the 8 × 8 font at size 2: 16 pixels high, line advance h + 9.
  run_lines({"02;255;256;000;000;FIRST", "02;255;256;000;000;SECOND", "2;255;256;5;100;AT 100",
             "2;255;256;0;100;BELOW", "2;255;256;11;300;X 11", "38;255;5;0;0;NOT DRAWN",
             "2;255;256;0;0;NEXT"});
  const auto shot = graph::visible_pixels();
  EXPECT_EQ(differences(shot,
                        [&] {
                          text_at(10, 10, graph::default_font, 2, white, "FIRST");
                          text_at(10, 35, graph::default_font, 2, white, "SECOND");
                          text_at(10, 100, graph::default_font, 2, white, "AT 100");
                          // The same Y again: one line below, not back to 100.
                          text_at(10, 125, graph::default_font, 2, white, "BELOW");
                          text_at(11, 300, graph::default_font, 2, white, "X 11");
                          // Font 38 drew nothing and left the cursor where it was.
                          text_at(10, 325, graph::default_font, 2, white, "NEXT");
                        }),
            0);
  EXPECT_EQ(compose.cursor_x, 10);
  EXPECT_EQ(compose.cursor_y, 10);  // back at the start after the run
  EXPECT_EQ(calls_sstv, 1);
}

TEST_F(Interpreter, BackgroundBoxesByModeAndMetrics) {
  struct Case {
    uint8_t mode;
    uint16_t b;
    bool box;
  };
  for (const Case c : {Case{15, 20, false}, Case{15, 5, true}, Case{27, 20, true}, Case{27, 256, false},
                       Case{15, 256, false}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " B " << c.b);
    graph::clear_device();
    core.mode = core.second_mode = c.mode;
    run_lines({"2;255;" + std::to_string(c.b) + ";40;100;BOX"});
    // 8 × 8 font, size 2: t = u = 0, the box from (x − 4, y − d) to (x + w + 4, y + h + 4).
    const int d = c.mode < 17 ? 2 : 4;
    EXPECT_EQ(px(36, 100 - d), c.box ? palette_colour(c.b) : 0);
    EXPECT_EQ(px(40 + 48 + 4, 100 + 16 + 4), c.box ? palette_colour(c.b) : 0);
    EXPECT_EQ(px(35, 100 - d), 0);
    EXPECT_EQ(px(36, 100 - d - 1), 0);
  }
  // A stroked family: triplex 2 has t = 6, u = 2 and advance h + 2.
  graph::clear_device();
  core.mode = core.second_mode = 27;
  run_lines({"12;255;5;40;100;Tx", "12;255;256;0;0;Ty"});
  graph::set_text_style(graph::triplex_font, graph::horiz_dir, 2);
  const int w = graph::text_width("Tx"), h = graph::text_height("Tx");
  const Box box = lit_box(0, 0, 639, 100 + 2 + h + 4, 0);
  EXPECT_EQ(box.x1, 36);
  EXPECT_EQ(box.y1, 100 + 6 - 4);
  EXPECT_EQ(px(40 + w + 4, 100 + 2 + h + 4), palette_colour(5));
  EXPECT_EQ(px(40 + w + 5, 100 + 2 + h + 4), 0);
  // The second line starts h + 2 below the first.
  std::vector<uint16_t> shot = graph::visible_pixels();
  graph::clear_device();
  text_at(10, 100 + h + 2, graph::triplex_font, 2, white, "Ty");
  const Box want = lit_box(0, 0, 639, 479, 0);
  EXPECT_FALSE(want.empty());
  int wrong = 0;
  for (int y = want.y1; y <= want.y2; ++y)
    for (int x = want.x1; x <= want.x2; ++x)
      wrong += (px(x, y) != 0) != (shot[size_t(y) * 640 + size_t(x)] == white);
  EXPECT_EQ(wrong, 0);
}

TEST(TextFonts, CodesFamiliesAndTheUnlistedSizes) {
  struct Case {
    uint16_t s;
    bool drawn;
    int font, size, top, bottom, advance;
  };
  const Case cases[] = {
      {0, true, graph::default_font, 1, 0, 0, 9},   {9, true, graph::default_font, 9, 0, 0, 9},
      {10, true, graph::triplex_font, 1, 4, 0, 3},  {18, true, graph::triplex_font, 8, 25, 20, 23},
      {19, true, graph::triplex_font, 9, 25, 20, 23}, {27, true, graph::script_font, 7, 29, 23, -4},
      {29, true, graph::script_font, 9, 36, 30, 29},  {30, true, graph::bold_font, 1, 8, 4, 3},
      {36, true, graph::bold_font, 6, 26, 19, -5},    {37, true, graph::bold_font, 7, 33, 24, 16},
      {38, false, 0, 1, 0, 0, 0},                     {65535, false, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    const TextFont f = text_font(c.s);
    EXPECT_EQ(f.drawn, c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(f.font, c.font);
    EXPECT_EQ(f.size, c.size);
    EXPECT_EQ(f.top, c.top);
    EXPECT_EQ(f.bottom, c.bottom);
    EXPECT_EQ(f.advance, c.advance);
  }
}

TEST_F(Interpreter, BackgroundsInPaletteAndPercent) {
  run_lines({"005;000;000;320;239;@BRGB(100,0,10)"});
  EXPECT_EQ(rgb(px(0, 0)), (std::array<int, 3>{31, 0, 3}));
  EXPECT_EQ(rgb(px(320, 239)), (std::array<int, 3>{31, 0, 3}));
  EXPECT_EQ(px(321, 239), 0);
  EXPECT_EQ(px(320, 240), 0);

  run_lines({"005;000;000;320;239;@Brgb(100,0,10)"});  // small letters: the palette index
  EXPECT_EQ(px(100, 100), palette_colour(5));
  run_lines({"005;000;000;320;239;@BRGB(200,-5,50"});  // above 100 % stays 31, below 0 gives 0
  EXPECT_EQ(rgb(px(100, 100)), (std::array<int, 3>{31, 0, 16}));
  EXPECT_EQ(percent_component(50), 16);  // 15.5 rounds away from zero

  // A text that holds "@" is a command line: "@B" here draws a background.
  graph::clear_device();
  run_lines({"3;255;256;20;20;MAIL@BOX"});
  // C 3, X1 255, Y1 256, X2 20, Y2 20: the bar between them, no text.
  EXPECT_EQ(px(20, 20), palette_colour(3));
  EXPECT_EQ(px(255, 256), palette_colour(3));
  EXPECT_EQ(count(0, 0, 639, 479, palette_colour(3)), 236 * 237);
}

TEST_F(Interpreter, PartnersAndContestNumber) {
  tones.qso_partner[1] = "OZ1AAA";
  tones.qso_partner[3] = "DL2BBB";
  tones.qso_partner[4] = "BAD@CALL";
  core.contest_number = 7;
  run_lines({"2;255;256;0;0;@C", "2;255;256;20;200;@C", "2;255;256;0;0;@X"});
  const auto shot = graph::visible_pixels();
  EXPECT_EQ(differences(shot,
                        [&] {
                          // Slot 2 is empty and slot 4 holds "@": two calls, one advance apart.
                          text_at(10, 10, graph::default_font, 2, white, "OZ1AAA");
                          text_at(10, 35, graph::default_font, 2, white, "DL2BBB");
                          // X and Y are an offset and a position at once: (2X, 2Y).
                          text_at(40, 400, graph::default_font, 2, white, "OZ1AAA");
                          text_at(40, 425, graph::default_font, 2, white, "DL2BBB");
                          text_at(10, 250, graph::default_font, 2, white, "007");
                        }),
            0);
  EXPECT_EQ(contest_number_text(7), "007");
  EXPECT_EQ(contest_number_text(1234), "1234");
  EXPECT_EQ(contest_number_text(0), "000");
  EXPECT_EQ(contest_number_text(-5), "-005");
}

TEST_F(Interpreter, LastReceivedPictureAndItsReplacement) {
  put_bmp("RX/LAST.BMP", 16, 8, 4, [](int, int) { return uint16_t{0x7C00}; });
  saving.last_saved_path = "RX\\LAST.BMP";
  compose_script("*");
  EXPECT_EQ(compose.script_text[1], "#0;0;0;RX\\LAST.BMP");
  EXPECT_EQ(compose.picture_name, "RX\\LAST.BMP");
  EXPECT_EQ(lit_box(0, 0, 639, 479).x2, 7);
  EXPECT_EQ(px(0, 0), 0x7C00);

  // Deleted: a random received picture stands in, with the same options.
  fs::remove(dir / "RX/LAST.BMP");
  put_bmp("RX/OTHER.BMP", 16, 40, 20, [](int, int) { return uint16_t{0x03E0}; });
  graph::clear_device();
  run_lines({"#100;100;0;*%50"});
  EXPECT_EQ(compose.picture_name, "RX\\OTHER.BMP%50");
  // 40 × 20 at 50 %: rows o = 1..9 of trunc(39 × 0.5) − 2 = 17 pixels.
  EXPECT_EQ(count(0, 0, 639, 479, 0x03E0), 9 * 17);

  // "*[n]": entry n of VORDA.LSF.
  put_bmp("RX/OLD.BMP", 16, 8, 4, [](int, int) { return uint16_t{0x001F}; });
  write_host_text(dir / "VORDA.LSF", "CALL00\r\nRX\\NEW.BMP\r\nRX\\OLD.BMP\r\n");
  graph::clear_device();
  run_lines({"#0;0;0;*[2]"});  // entry 2: line 3
  EXPECT_EQ(compose.picture_name, "RX\\OLD.BMP");
  EXPECT_EQ(px(0, 0), 0x001F);

  // A plain name that does not exist draws nothing.
  graph::clear_device();
  run_lines({"#0;0;0;RX\\NONE.BMP%50"});
  EXPECT_TRUE(screen_black());
  EXPECT_EQ(compose.picture_name, "");
}

TEST_F(Interpreter, EscToAnEffectSkipsAllButTheSaves) {
  put_bmp("RX/A.BMP", 16, 8, 4, [](int, int) { return uint16_t{0x7FFF}; });
  script({"Esc"}, 0, 0.0005);
  run_lines({"400,300;500,400;005,03@G", "2;255;256;0;0;SKIPPED", "0,0;100,99;0@S;C:\\OUT.BMP",
             "#0;0;0;RX\\A.BMP"});
  const auto out = file("OUT.BMP");
  ASSERT_EQ(out.size(), 54u + 100 * 2 * 100);
  // The text was skipped; the save left Alt+I as the last key, so the
  // picture after it was drawn.
  EXPECT_TRUE(lit_box(0, 4, 300, 200).empty());
  EXPECT_FALSE(lit_box(390, 290, 520, 420).empty());
  EXPECT_EQ(px(0, 0), 0x7FFF);
}

TEST_F(Interpreter, MissingScriptAndCancelledPictureOpenNoScreen) {
  graph::put_pixel(5, 5, 0x1234);
  compose_script("NONE.STX");
  EXPECT_EQ(px(5, 5), 0x1234);
  EXPECT_EQ(calls_sstv, 0);

  put_bmp("RX/BIG.BMP", 24, 320, 240, [](int x, int y) { return static_cast<uint16_t>(x ^ y); });
  put_script("TX/CANCEL.STX", {"#0;0;0;RX\\BIG.BMP%50", "2;255;256;0;0;AFTER"});
  script({"Esc"}, 0, 0.00005);
  compose_script("CANCEL.STX");
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(calls_sstv, 0);
  EXPECT_EQ(count(0, 0, 639, 479, white), 0);  // the line after it did not run

  for (uint8_t mode : {uint8_t{20}, uint8_t{15}, uint8_t{40}}) {
    core.mode = core.second_mode = mode;
    put_script("TX/T.STX", {"2;255;256;0;0;T"});
    config.fax_farve_txt = config.sstv_bw_txt = config.sstv_farve_txt = "TX\\";
    compose_script("T.STX");
  }
  EXPECT_EQ(calls_fax, 1);
  EXPECT_EQ(calls_sstv, 1);
}

// A picture cancelled with Esc ends the run after its line wherever it was
// drawn: inside an included file (the next picture line would clear the
// flag again) or as a GIF (which leaves F1, not the flag).
TEST_F(Interpreter, ACancelledPictureEndsTheRunWhereverItWasDrawn) {
  put_bmp("RX/BIG.BMP", 24, 320, 240, [](int x, int y) { return static_cast<uint16_t>(x ^ y); });
  put_bmp("RX/A.BMP", 16, 8, 4, [](int, int) { return uint16_t{0x7C00}; });
  GifSpec gif;
  gif.width = 300;
  gif.height = 200;
  for (int k = 0; k < 60000; ++k) gif.indices.push_back(static_cast<uint8_t>(k % 7 + 1));
  put_file("RX/BIG.GIF", make_gif(gif));
  put_script("INC.TXT", {"#0;0;0;RX\\BIG.BMP%50"});
  for (const char* cancelled : {"@L;INC.TXT", "#0;0;0;RX\\BIG.GIF"}) {
    SCOPED_TRACE(cancelled);
    graph::clear_device();
    calls_sstv = 0;
    script({"Esc"}, 0, 0.00005);
    run_lines({cancelled, "#400;300;0;RX\\A.BMP", "2;255;256;0;0;AFTER"});
    EXPECT_TRUE(core.abort_flag);
    EXPECT_EQ(calls_sstv, 0);
    EXPECT_EQ(count(400, 300, 407, 303, 0x7C00), 0);
    EXPECT_EQ(count(0, 0, 639, 479, white), 0);
  }
}

TEST_F(Interpreter, EditorVariantReadsLinesItsOwnWay) {
  // "#" inside a line: a picture line for the editor (its fields from the
  // second character) and a text line too, read from the second character:
  // S is empty (font 0, drawn as size 1) and the text is "X#Y".
  for (auto& l : compose.script_text) l.clear();
  compose.script_text[1] = "2;255;256;0;0;X#Y";
  core.key_ch = 27;  // no Esc rule in the editor
  core.abort_flag = true;  // cleared before each line
  run_script_lines(true);
  const auto shot = graph::visible_pixels();
  EXPECT_EQ(differences(shot, [&] { text_at(10, 10, graph::default_font, 1, white, "X#Y"); }), 0);

  // The composer's own loop takes neither a picture nor a text from it.
  graph::clear_device();
  core.key_ch = 0;
  core.abort_flag = false;
  run_script_lines(false);
  EXPECT_TRUE(screen_black());
}

TEST_F(Interpreter, IncludedLines) {
  put_script("INC.TXT", {"1;255;256;0;0;" + std::string(50, 'I'), "@L;INC.TXT", "", "2;255;256;0;0;TWO"});
  run_lines({"@L;INC.TXT", "@L;Z:\\NONE.TXT", "@L;TX", "@L;"});
  // An included line is read to 60 characters: 46 of the 50 letters remain.
  const Box first = lit_box(0, 0, 639, 20);
  EXPECT_GE(first.x2, 10 + 45 * 8);
  EXPECT_LT(first.x2, 10 + 46 * 8);
  // The file's own "@L" line and its empty line were passed over: TWO is
  // the next line, 8 + 9 pixels below.
  EXPECT_FALSE(lit_box(0, 27, 639, 42).empty());
  EXPECT_TRUE(lit_box(0, 43, 639, 479).empty());

  // A key waiting skips the rest of the file and stays waiting.
  graph::clear_device();
  pc::push_key(pc::KeyPair{'k', 0});
  run_lines({"@L;INC.TXT"});
  EXPECT_TRUE(screen_black());
  EXPECT_TRUE(pc::key_waiting());
}

}  // namespace
}  // namespace vorda::test
