// The script text format: the number rule, fields, picture options, and
// reading a script file into the text table.
#include "compose_fixture.h"

namespace vorda::test {
namespace {

TEST(ScriptNumbers, WholeFieldOrZero) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"005", 5},    {"  12", 12},  {"-3", -3},     {"+7", 7},      {"$1F", 31},   {"", 0},
      {"12 ", 0},    {"1a", 0},     {"abc", 0},     {"3.5", 0},     {"32767", 32767},
      {"-32768", -32768}, {"32768", 0}, {"99999999", 0}, {"-", 0},    {"$", 0},
  };
  for (const auto& [field, want] : cases) EXPECT_EQ(script_number(field), want) << '"' << field << '"';
}

TEST(ScriptNumbers, PlacementMethodIsHexadecimal) {
  EXPECT_EQ(script_hex("5"), 5);
  EXPECT_EQ(script_hex("A"), 10);
  EXPECT_EQ(script_hex("b"), 11);
  EXPECT_EQ(script_hex("10"), 16);
  EXPECT_EQ(script_hex(""), 0);
  EXPECT_EQ(script_hex("G"), 0);
  EXPECT_EQ(script_hex("FFFF"), 0xFFFF);
  EXPECT_EQ(script_hex("10000"), 0);
}

TEST(ScriptNumbers, RealsOfTheWarpLine) {
  EXPECT_DOUBLE_EQ(script_real("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(script_real(" -1"), -1);
  EXPECT_DOUBLE_EQ(script_real("1e2"), 100);
  EXPECT_DOUBLE_EQ(script_real("1e999"), 0);  // not a finite number
  for (const char* bad : {"", ".5", "5.", "2,5", "x", "1e"}) EXPECT_EQ(script_real(bad), 0) << bad;
}

TEST(ScriptFields, MissingSeparatorLeavesTheRestForTheText) {
  std::string rest = "3;255;HELLO";
  EXPECT_EQ(next_field(rest, ';'), "3");
  EXPECT_EQ(next_field(rest, ';'), "255");
  EXPECT_EQ(next_field(rest, ';'), "");  // no more ";": the field is empty, the text stays
  EXPECT_EQ(rest, "HELLO");
  std::string field;
  EXPECT_FALSE(take_field(rest, ',', field));
  EXPECT_EQ(rest, "HELLO");
}

TEST(PictureOptions, SizeDepthAngle) {
  struct Case {
    const char* name;
    int size, depth, angle;
    const char* file;
  };
  const Case cases[] = {
      {"D:\\TXPIC\\OPR.BMP%40(3)", 40, 3, 0, "D:\\TXPIC\\OPR.BMP"},
      {"PIC.BMP%100", 10, 0, 0, "PIC.BMP"},  // only two digits are read
      {"PIC.BMP%5~90", 5, 0, 90, "PIC.BMP"},
      {"PIC.BMP~2700", 100, 0, 270, "PIC.BMP"},
      {"PIC.BMP(-3)%", 0, -3, 0, "PIC.BMP"},
      {"PIC.BMP( 2)", 100, 2, 0, "PIC.BMP"},
      {"PIC.BMP(3", 100, 0, 0, "PIC.BMP"},
      {"pic.gif%50", 50, 0, 0, "pic.gif"},
      {"NOEXT%50", 50, 0, 0, "NOEXT%50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_size_option(c.name), c.size);
    EXPECT_EQ(read_depth_option(c.name), c.depth);
    EXPECT_EQ(read_angle_option(c.name), c.angle);
    EXPECT_EQ(picture_file_part(c.name), c.file);
  }
  OptionTexts o = option_texts("A.BMP~90%50(-2)x");
  EXPECT_EQ(o.all(), "(-2)%50~90");
}

TEST_F(ComposeTest, ScriptFileKeepsFifteenLinesOfFiftyCharacters) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 16; ++k) lines.push_back("LINE " + std::to_string(k));
  lines[1] = std::string(60, 'x');  // line 2: 60 characters
  put_script("TX/S.STX", lines);
  compose.script_text[3] = "old";
  ASSERT_TRUE(read_script_file("TX\\S.STX"));
  EXPECT_EQ(compose.script_text[1], "LINE 1");
  EXPECT_EQ(compose.script_text[2], std::string(50, 'x'));
  EXPECT_EQ(compose.script_text[3], "LINE 3");
  EXPECT_EQ(compose.script_text[15], "LINE 15");  // the 16th line is never read

  put_script("TX/SHORT.STX", {"ONE"});
  ASSERT_TRUE(read_script_file("TX\\SHORT.STX"));
  EXPECT_EQ(compose.script_text[1], "ONE");
  EXPECT_EQ(compose.script_text[2], "");  // the table is emptied first
  EXPECT_FALSE(read_script_file("TX\\NONE.STX"));
  EXPECT_EQ(compose.script_text[1], "ONE");
}

}  // namespace
}  // namespace vorda::test
