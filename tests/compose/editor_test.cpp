// The script editor's rules on the composing test PC: the completions of
// the short forms, the keys of the line editor, and the save dialog's
// beep and refusals.
#include "compose/compose_fixture.h"

#include "compose/editor.h"
#include "files/filelist.h"
#include "pc/ports.h"

namespace vorda::test {
namespace {

class Editor : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    config.TX_billedfiler = "TXPIC\\";
  }
};

TEST_F(Editor, ShortFormsCompleteToTheirTemplates) {
  ASSERT_EQ(tx_mode_directory(), "TX\\");
  struct Case {
    const char* typed;
    std::string line;
    bool redraw = false;
  };
  const std::string text = "02;255;256;000;000;";
  const Case cases[] = {
      {"HELLO", text + "HELLO"},
      {"Mixed case", text + "Mixed case"},
      {"", ""},
      {"A*B", "A*B"},                                  // a "*" keeps a bare line as it is
      {"A#B", "A#B"},
      {"3;255;256;0;0;TEST", "3;255;256;0;0;TEST"},    // full lines stay
      {"#C:\\PIC\\A.BMP", "#000;000;0;C:\\PIC\\A.BMP"},
      {"#", "#000;000;0;"},
      {"#0;0;0;X.BMP", "#0;0;0;X.BMP"},
      {"#@B", "#@B"},
      {"@B", "005;000;000;320;239;@B"},
      {"@BRGB", "005;000;000;320;239;@BRGB(100,100,100)"},
      {"@BRGB(1,2,3)", "005;000;000;320;239;@BRGB(100,100,100)"},
      {"@M", "00,00;320,00;00,239;320,239;0,0;0,0@M"},
      {"@M1;2", "00,00;320,00;00,239;320,239;0,0;0,0@M"},  // not only bare lines
      {"@S", "0,0;320,239;0@S;TXPIC\\", true},
      {"@L", "@L;TX\\", true},
      {"@L;C:\\MORE.TXT", "@L;C:\\MORE.TXT"},          // a typed include path stays
      {"@K", "000,239;320,479;000,000;0@K"},
      {"@G", "160,360;160,120;100,00@G"},
      {"X@G7Y", "000,000;320,239;003,07@G"},
      {"@G5@G3", "000,000;320,239;030,03@G"},          // numbers tried from 3 upwards
      {"@G30", "000,000;320,239;030,03@G"},
      {"@G1", text + "@G"},                            // 1, 2 and 17 have no template
      {"@G17", text + "@G"},
      {"#*", "#000;000;0;*[1]"},
      {"#*%40", "#000;000;0;*%40[1]"},
      {"#*[3]", "#000;000;0;*[3]"},
      {"#*%40~90", "#000;000;0;*%40~[1]"},             // five characters from the "*"
      {"#PIC*", "#PIC*"},
      {"@C", text + "@C"},
      {"@X", text + "@X"},
      {"@CX", text + "@C"},
      {"@Q", text + "@Q"},
      // A long text loses what does not fit the 50 characters of a line.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", text + "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    bool redraw = !c.redraw;
    EXPECT_EQ(complete_script_line(c.typed, false, &redraw), c.line);
    EXPECT_EQ(redraw, c.redraw);
  }
  // The effects 3..16, each from its number.
  const char* effects[] = {"000,000;320,239;030,03@G", "000,000;320,239;030,04@G", "000,000;320,239;030,05@G",
                           "000,000;320,239;030,06@G", "000,000;320,239;003,07@G", "000,000;320,239;000,08@G",
                           "000,000;320,239;000,09@G", "000,000;320,239;000,10@G", "030,060;000,010;010,11@G",
                           "030,060;000,010;010,12@G", "030,060;000,010;010,13@G", "030,060;000,010;010,14@G",
                           "000,000;320,239;070,15@G", "020,020;000,000;050,16@G"};
  for (int n = 3; n <= 16; ++n)
    EXPECT_EQ(complete_script_line("@G" + std::to_string(n), false), effects[n - 3]) << n;
  // Every completed line is complete: a second pass changes nothing.
  for (const Case& c : cases) EXPECT_EQ(complete_script_line(c.line, false), c.line) << c.typed;
  // A text left with F8 is not made a text line (the lines go anyway).
  EXPECT_EQ(complete_script_line("HELLO", true), "HELLO");
  EXPECT_EQ(complete_script_line("@B", true), "005;000;000;320;239;@B");
}

TEST_F(Editor, LineEditingKeys) {
  constexpr uint8_t kIns = scan::Ins, kDel = scan::Del;
  struct Key {
    uint8_t ascii, scan;
  };
  auto ch = [](char c) { return Key{static_cast<uint8_t>(c), 0}; };
  const Key left{0, scan::Left}, right{0, scan::Right}, home{0, scan::Home}, end{0, scan::End}, bs{8, 0},
      del{0, kDel}, ins{0, kIns};
  struct Case {
    const char* what;
    std::string start;
    int h;
    std::vector<Key> keys;
    std::string text;
    int cursor;
    bool insert = false;
  };
  const std::string forty(40, 'A'), fortyone(41, 'A');
  const Case cases[] = {
      {"typed on an empty line", "", 0, {ch('h'), ch('i')}, "hi", 2},
      {"overwrite inside", "ABC", 0, {ch('X')}, "XBC", 1},
      {"insert inside", "ABC", 0, {ins, ch('X')}, "XABC", 1, true},
      {"appended at the end in either mode", "ABC", 3, {ch('D'), ins, ch('E')}, "ABCDE", 5, true},
      {"backspace inside does nothing", "ABC", 1, {bs}, "ABC", 1},
      {"backspace at the end", "ABC", 3, {bs, bs}, "A", 1},
      {"del under the cursor", "ABC", 1, {del}, "AC", 1},
      {"del at the end does nothing", "ABC", 3, {del}, "ABC", 3},
      {"cursor keys stay within the text", "ABC", 1, {left, left, left, ch('X'), end, right, ch('Y')}, "XBCY", 4},
      {"home", "ABC", 3, {home, ch('Z')}, "ZBC", 1},
      {"character 21 and control characters are left out", "", 0, {Key{21, 0}, Key{9, 0}, Key{14, 0}}, "\x0E", 1},
      {"F7 and F10 do nothing", "AB", 1, {Key{0, scan::F7}, Key{0, scan::F10}}, "AB", 1},
      {"a full 40-character field takes no more", forty, 40, {ch('B')}, forty, 40},
      {"nor by insert", forty, 0, {ins, ch('B')}, forty, 0, true},
      {"but overwrites", forty, 0, {ch('B')}, "B" + forty.substr(1), 1},
      {"a longer line gets 50", fortyone, 41, {ch('B')}, fortyone + "B", 42},
      {"cursor beyond the text sits at its end", "AB", 9, {ch('C')}, "ABC", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptLineEdit e;
    e.text = c.start;
    e.width = script_field_width(c.start);
    e.h = c.h;
    LineExit exit{};
    for (const Key& k : c.keys) EXPECT_FALSE(e.key(k.ascii, k.scan, exit));
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.h, c.cursor);
    EXPECT_EQ(e.insert, c.insert);
  }

  const std::pair<Key, LineExit> exits[] = {
      {{13, 0}, LineExit::next},           {{0, scan::Up}, LineExit::up},
      {{0, scan::Down}, LineExit::down},   {{0, scan::F1}, LineExit::leave},
      {{27, 0}, LineExit::leave},          {{0, 16}, LineExit::leave},  // Alt+Q
      {{0, scan::F2}, LineExit::save},     {{0, 31}, LineExit::save},   // Alt+S
      {{0, scan::F3}, LineExit::copy_above}, {{0, scan::F4}, LineExit::picture_line},
      {{0, scan::F5}, LineExit::insert_line}, {{0, scan::F6}, LineExit::delete_line},
      {{0, scan::F8}, LineExit::erase_rest}, {{0, scan::F9}, LineExit::display},
      {{0, 35}, LineExit::more_help},  // Alt+H
  };
  for (const auto& [k, want] : exits) {
    ScriptLineEdit e;
    e.text = "KEEP";
    LineExit exit = LineExit::next;
    EXPECT_TRUE(e.key(k.ascii, k.scan, exit)) << int{k.ascii} << "/" << int{k.scan};
    EXPECT_EQ(exit, want) << int{k.ascii} << "/" << int{k.scan};
    EXPECT_EQ(e.text, "KEEP");
  }
}

// The speaker's tones while f runs: (frequency, seconds) for each tone
// (the moments while the timer takes its two count bytes left out).
template <typename F>
std::vector<std::pair<double, double>> tones_during(F f) {
  std::vector<std::pair<double, double>> tones;
  double on = 0, hz = 0;
  pc::set_speaker_listener([&](double freq, pc::ticks_t t) {
    const double seconds = pc::ticks_to_seconds(t) - on;
    if (hz > 0 && seconds > 0.001) tones.emplace_back(hz, seconds);
    hz = freq;
    on = pc::ticks_to_seconds(t);
  });
  f();
  pc::set_speaker_listener(nullptr);
  return tones;
}

TEST_F(Editor, SaveBeepsAtAnEmptyOrRefusedNameAndAsksAgain) {
  for (size_t r = 1; r <= kScriptLines; ++r) compose.script_text[r] = r == 2 ? "02;255;256;000;000;Hi" : "";
  file_list_state.selection.clear();
  // Enter on the empty name, then a name with a path, then one DOS can store.
  script({"Enter", "\"..\\x\"", "Enter", "Backspace", "Backspace", "Backspace", "Backspace", "\"ok\"", "Enter"});
  const auto tones = tones_during([] { save_script(); });
  ASSERT_EQ(tones.size(), 2u);
  for (const auto& [hz, seconds] : tones) {
    EXPECT_NEAR(hz, 2500, 3);
    EXPECT_NEAR(seconds, 0.5, 0.002);
  }
  EXPECT_EQ(file_list_state.selection, "OK.STX");
  std::string want = "\r\n02;255;256;000;000;Hi\r\n";
  for (int r = 3; r <= 15; ++r) want += "\r\n";
  EXPECT_EQ(file("TX/OK.STX"), std::vector<uint8_t>(want.begin(), want.end()));
  EXPECT_FALSE(fs::exists(dir / "x.STX"));
  EXPECT_FALSE(fs::exists(dir / "X.STX"));
  // The refusal is gone from the screen once a name was taken.
  EXPECT_EQ(pc::text::row_text(5), std::string(80, ' '));
  EXPECT_EQ(pc::text::row_text(3).substr(10, 13), "OK.STX       ");
}

TEST_F(Editor, LightGreyOnBlackWithTheMoreHelpKeyBlinking) {
  script({"Ins"});
  EXPECT_THROW(edit_script(), pc::Halt);
  EXPECT_EQ(pc::text::cell(62, 25).attr, pc::text::LightGray | pc::text::Blink);
  for (const auto& [x, y] : {std::pair{43, 25}, std::pair{15, 1}, std::pair{1, 6}, std::pair{41, 3}, std::pair{1, 21}})
    EXPECT_EQ(pc::text::cell(x, y).attr, pc::text::LightGray) << x << "," << y;
  EXPECT_EQ(pc::text::row_text(1).substr(75, 3), "INS");
}

// With the received picture kept in the lower right quarter, the lines are
// composed over the screen image put back one row higher than the
// composer puts it (y 239).
TEST_F(Editor, DisplayPutsTheScreenImageBackFirstWhenTheReceivedPictureIsMoved) {
  config.Grafmode = 0;
  register_driver("TEST.BGI");
  fill_screen_pattern();
  save_screen_image(true);
  config.RX_pic_move = 1;
  for (auto& l : compose.script_text) l.clear();
  compose.script_text[1] = "005;000;000;100;100;@B";
  script({"F9"});
  edit_script();
  EXPECT_EQ(px(320 + 7, 239 + 5), pattern_pixel(7, 5));
  EXPECT_EQ(px(320 + 300, 239 + 200), pattern_pixel(300, 200));
  EXPECT_EQ(px(50, 50), palette_colour(5));
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, 0);
  EXPECT_EQ(compose.cursor_x, 10);
  EXPECT_EQ(compose.cursor_y, 10);
}

}  // namespace
}  // namespace vorda::test
