// The 80 × 25 text screen: cells and attributes, the Crt-style calls, the
// BIOS video calls that touch it.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace t = pc::text;

namespace {

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    t::reset();
    pc::graph::reset();
  }
};

}  // namespace

TEST_F(Text, ColoursMakeTheAttributeOfEachCell) {
  struct Case {
    int fg, bg;
    uint8_t attr;
  } cases[] = {{t::Yellow, t::Blue, 0x1E},
               {t::LightRed + t::Blink, t::Blue, 0x9C},
               {t::White, t::LightGray, 0x7F},
               {t::Black, t::White, 0x70},  // only 8 backgrounds: White is LightGray's number + 8
               {t::Green, t::Black, 0x02}};
  int x = 1;
  for (const auto& c : cases) {
    t::textcolor(c.fg);
    t::textbackground(c.bg);
    EXPECT_EQ(t::current_attr(), c.attr);
    t::gotoxy(x, 3);
    t::write("Q");
    EXPECT_EQ(t::cell(x, 3).ch, 'Q');
    EXPECT_EQ(t::cell(x, 3).attr, c.attr);
    ++x;
  }
  t::textattr(0x4F);
  t::write("!");
  EXPECT_EQ(t::cell(x, 3).attr, 0x4F);
}

TEST_F(Text, WritingWrapsAtColumn80AndScrollsAtTheBottom) {
  t::gotoxy(1, 1);
  t::write("top");
  t::gotoxy(79, 25);
  t::write("ABC");
  EXPECT_EQ(t::cell(79, 24).ch, 'A') << "the screen scrolled up one row";
  EXPECT_EQ(t::cell(80, 24).ch, 'B');
  EXPECT_EQ(t::cell(1, 25).ch, 'C');
  EXPECT_EQ(t::wherex(), 2);
  EXPECT_EQ(t::wherey(), 25);
  EXPECT_EQ(t::row_text(1).substr(0, 3), "   ") << "the top row went off the screen";
  t::writeln("x");
  EXPECT_EQ(t::wherex(), 1);
  EXPECT_EQ(t::cell(2, 24).ch, 'x');
}

TEST_F(Text, ControlCharactersMoveTheCursor) {
  t::gotoxy(10, 5);
  t::write("ab\x08Z");  // backspace moves back without erasing
  EXPECT_EQ(t::row_text(5).substr(9, 2), "aZ");
  t::write("\r");
  EXPECT_EQ(t::wherex(), 1);
  t::write("\n");
  EXPECT_EQ(t::wherey(), 6);
  EXPECT_EQ(t::wherex(), 1);
  t::gotoxy(1, 7);
  t::write("\x08");
  EXPECT_EQ(t::wherex(), 1);
  t::write("\x07\x07");
  EXPECT_EQ(t::bell_count(), 2u);
  EXPECT_EQ(t::cell(1, 7).ch, ' ') << "the bell writes nothing";
  t::gotoxy(0, 3);
  t::gotoxy(81, 3);
  t::gotoxy(5, 26);
  EXPECT_EQ(t::wherex(), 1) << "positions off the screen are ignored";
  EXPECT_EQ(t::wherey(), 7);
}

TEST_F(Text, ClearingUsesTheCurrentAttribute) {
  t::write("hello world");
  t::textbackground(t::Blue);
  t::gotoxy(6, 1);
  t::clreol();
  EXPECT_EQ(t::row_text(1).substr(0, 11), "hello      ");
  EXPECT_EQ(t::cell(5, 1).attr, 0x07);
  EXPECT_EQ(t::cell(6, 1).attr, 0x17);
  EXPECT_EQ(t::cell(80, 1).attr, 0x17);
  t::textbackground(t::Red);
  t::clrscr();
  EXPECT_EQ(t::cell(40, 13).attr, 0x47);
  EXPECT_EQ(t::cell(40, 13).ch, ' ');
  EXPECT_EQ(t::wherex(), 1);
  EXPECT_EQ(t::wherey(), 1);
}

TEST_F(Text, ScreenTextIsUtf8OfTheCodePage) {
  t::gotoxy(1, 1);
  t::write("\x91\x9B\x86 \x92\x9D\x8F \xC9\xCD\xBB \xDB\xB0 \xAB\x01");
  std::string s = t::screen_text();
  std::string first = s.substr(0, s.find('\n'));
  EXPECT_EQ(first.substr(0, first.find("  ")), "æøå ÆØÅ ╔═╗ █░ ½☺");
  int lines = 0;
  for (char c : s) lines += c == '\n';
  EXPECT_EQ(lines, 25);
  t::gotoxy(80, 2);
  t::write("\xFF");
  std::string second = s = t::screen_text();
  second = second.substr(second.find('\n') + 1);
  second = second.substr(0, second.find('\n'));
  EXPECT_EQ(second, std::string(79, ' ') + "\u00A0") << "every row has all 80 cells";
}

TEST_F(Text, VideoModeThreeLeavesGraphicsAndClearsTheScreen) {
  t::textattr(0x1E);
  t::write("left over");
  pc::graph::start_builtin_vga16();
  ASSERT_TRUE(pc::graph::active());
  pc::bios_set_cursor_shape(0x2000);
  EXPECT_FALSE(t::cursor_visible());
  EXPECT_EQ(pc::bios_cursor_shape(), 0x2000);
  pc::bios_set_video_mode(3);
  EXPECT_FALSE(pc::graph::active());
  EXPECT_EQ(t::cell(1, 1).ch, ' ');
  EXPECT_EQ(t::cell(1, 1).attr, 0x07);
  EXPECT_EQ(t::wherex(), 1);
  EXPECT_TRUE(t::cursor_visible()) << "the mode set gives the normal cursor back";
  EXPECT_EQ(t::current_attr(), 0x1E) << "the program's own attribute stays";
  pc::bios_card_call(0x4F, 0x02, 0, 0x12);  // accepted, changes nothing
  EXPECT_FALSE(pc::graph::active());
}
