// Line input and the text helpers.
#include "core/lineinput.h"
#include "core_fixture.h"

namespace core_test {
namespace {

using vorda::LineEdit;

TEST(UpcaseText, CodePage865) {
  // Code page 865 has the small letters at 0x91, 0x9b and 0x86 and their capitals at 0x92, 0x9d
  // and 0x8f, which no fixed distance links. The braces and the bar go down by 0x20 like a to z,
  // for example 0x7b to 0x5b, because the national 7-bit sets kept letters there.
  EXPECT_EQ(vorda::upcase_text("abc \x91\x9b\x86 {|}"), "ABC \x92\x9d\x8f [\\]");
  // Everything else stays: the neighbours of the letters, accented letters,
  // upper case and the control characters.
  const std::string kept = "`~\x7f\x82\x87\x94\x9c\x92\x9d\x8f@AZ[\x01\xff";
  EXPECT_EQ(vorda::upcase_text(kept), kept);
  EXPECT_EQ(vorda::upcase_text("d:\\pic\\"), "D:\\PIC\\");
}

constexpr uint8_t kLeft = 75, kRight = 77, kHome = 71, kIns = 82, kDel = 83;

struct Key { uint8_t ascii, scan; };
Key ch(char c) { return {static_cast<uint8_t>(c), 0}; }
// Character 0 marks an extended key, as the keyboard BIOS reports it; the scan code then tells
// which key it is.
Key ext(uint8_t scan) { return {0, scan}; }

struct EditCase {
  const char* name;
  std::string preset;
  int cursor;
  int maximum;
  std::vector<Key> keys;
  std::string result;
};

std::string edit(const EditCase& c) {
  LineEdit e;
  e.text = c.preset;
  e.maximum = c.maximum;
  // The fields are set directly, so the cursor is limited here: 9 with a maximum of 4 becomes 4.
  e.h = std::min(c.cursor, c.maximum);
  for (const Key& k : c.keys)
    if (e.key(k.ascii, k.scan, "", "")) break;
  // Only the first shown() characters are the result. The text can start out longer than the
  // field, as with ABCDEF and a maximum of 4, where one backspace has to leave ABC.
  return e.text.substr(0, static_cast<size_t>(e.shown()));
}

TEST(LineEditor, EditingRules) {
  // Editing starts in overwrite mode and Ins switches to inserting. In a full field an insert
  // pushes the last character out: ABC with a maximum of 4 goes to XABC, then to XYAB. Backspace
  // works only with the cursor behind the last character.
  const EditCase cases[] = {
      {"overwrite at the start", "ABC", 0, 10, {ch('X')}, "XBC"},
      {"insert at the start", "ABC", 0, 10, {ext(kIns), ch('X')}, "XABC"},
      {"insert into a full field", "ABC", 0, 4, {ext(kIns), ch('X'), ch('Y')}, "XYAB"},
      {"append at the end", "ABC", 3, 10, {ch('D')}, "ABCD"},
      {"backspace inside does nothing", "ABC", 1, 10, {ch('\b')}, "ABC"},
      {"backspace at the end", "ABC", 3, 10, {ch('\b')}, "AB"},
      {"backspace then type", "ABC", 3, 10, {ch('\b'), ch('\b'), ch('Z')}, "AZ"},
      {"typing beyond the maximum", "", 0, 3, {ch('A'), ch('B'), ch('C'), ch('D'), ch('E')}, "ABC"},
      {"backspace after overflow", "", 0, 3, {ch('A'), ch('B'), ch('C'), ch('D'), ch('\b')}, "AB"},
      {"left and delete", "ABC", 3, 10, {ext(kLeft), ext(kDel)}, "AB"},
      {"home and delete", "ABC", 3, 10, {ext(kHome), ext(kDel)}, "BC"},
      {"delete at the end does nothing", "ABC", 3, 10, {ext(kDel)}, "ABC"},
      {"left stops at 0", "ABC", 1, 10, {ext(kLeft), ext(kLeft), ch('X')}, "XBC"},
      {"right stops at the end", "AB", 0, 10, {ext(kRight), ext(kRight), ext(kRight), ch('X')}, "ABX"},
      {"control characters are ignored", "AB", 2, 10, {ch('\t'), ch('\x01'), ch('C')}, "ABC"},
      {"cursor start beyond the maximum", "ABCDEF", 9, 4, {ch('\b')}, "ABC"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(edit(c), c.result) << c.name;
}

TEST(LineEditor, ExitKeys) {
  LineEdit e;
  e.text = "AB";
  e.h = 2;
  e.maximum = 10;
  EXPECT_FALSE(e.key(27, 0, "", ""));  // Esc is only an exit when the caller names scan code 1
  // Text and cursor are set again so that the checks below do not depend on what the Esc that did
  // not exit did to them.
  e.text = "AB";
  e.h = 2;
  // The key arrives with scan code 0, yet it matches 1 in the exit list, so Esc is recognised by
  // its character 27.
  EXPECT_TRUE(e.key(27, 0, "", "\x01"));
  EXPECT_TRUE(e.key(13, 28, "", ""));
  // The third argument lists characters that end the input. The q must not be typed into the
  // field, which the last check confirms.
  EXPECT_TRUE(e.key('q', 16, "nNqQ", ""));
  // The fourth argument lists scan codes: 0x48 is 72 and 0x4f is 79, so 72 exits and 80 does not.
  EXPECT_TRUE(e.key(0, 72, "", "\x48\x4f"));  // Up
  EXPECT_FALSE(e.key(0, 80, "", "\x48\x4f"));
  EXPECT_EQ(e.text, "AB");
}

class LineInput : public CoreTest {};

TEST_F(LineInput, LineEditorOnTheTextScreen) {
  const uint16_t shape = pc::bios_cursor_shape();
  // All keys are queued before the call and the exit key comes last, because the editor returns on
  // it.
  keys({"Ins", "X", "End", "Esc"});
  const std::string got =
      vorda::line_editor(5, 3, 10, 0, "Name: ", "ABC", "", std::string(1, '\x01'));
  EXPECT_EQ(got, "XABC");
  EXPECT_EQ(vorda::line_key.ascii, 27);
  EXPECT_EQ(pc::bios_cursor_shape(), shape);
  // Column 5 is index 4 of the row. The prompt takes 6 characters and the text 4, and the eleventh
  // is the blank behind them.
  EXPECT_EQ(pc::text::row_text(3).substr(4, 11), "Name: XABC ");
  keys({"End"});
  type("ab");
  keys({"Enter"});
  // The cursor is asked to start at 9 in a field of 4. End puts it behind 12, and the two typed
  // letters then fill the field exactly.
  EXPECT_EQ(vorda::line_editor(1, 5, 4, 9, "", "12", "", ""), "12ab");
}

TEST_F(LineInput, GraphicsLineInput) {
  start_graphics();
  struct Case { std::vector<const char*> keys; std::string result; };
  // This input is simpler than the line editor: Esc gives an empty result, and Left is taken as
  // the character with its scan code, 75, which is K.
  const Case cases[] = {
      {{"A", "B", "Backspace", "C", "Enter"}, "AC"},
      {{"A", "B", "Esc"}, ""},
      {{"Left", "Enter"}, "K"},
      {{"Backspace", "Enter"}, ""},
  };
  for (const Case& c : cases) {
    for (const char* k : c.keys) keys({k});
    EXPECT_EQ(vorda::line_input(100, 100, "Name: "), c.result);
  }
  bool drawn = false;
  for (int x = 100; x < 160 && !drawn; ++x)
    for (int y = 100; y < 108; ++y) drawn = drawn || pc::graph::get_pixel(x, y) != 0;
  EXPECT_TRUE(drawn);
}

TEST_F(LineInput, TextLine) {
  pc::text::gotoxy(1, 5);
  pc::text::write(std::string(80 - 1, 'z'));
  vorda::text_line(0, 5, "HELLO");
  // Column 0 asks for centring: 80 - 5 leaves 75 blanks, 37 on the left and the odd one on the
  // right. The old z characters on both sides are cleared.
  EXPECT_EQ(pc::text::row_text(5), std::string(37, ' ') + "HELLO" + std::string(38, ' '));
  pc::text::gotoxy(1, 6);
  pc::text::write(std::string(30, 'z'));
  vorda::text_line(10, 6, "AB");
  // With a column given, the 9 characters before it stay and the row is cleared behind the text:
  // 80 - 9 - 2 = 69 blanks.
  EXPECT_EQ(pc::text::row_text(6), std::string(9, 'z') + "AB" + std::string(69, ' '));
}

TEST_F(LineInput, CursorAndWait) {
  const uint16_t shape = pc::bios_cursor_shape();
  vorda::hide_cursor();
  // Bit 5 of the start line, the high byte of the shape, switches the cursor off.
  EXPECT_EQ(pc::bios_cursor_shape(), 0x2000);
  EXPECT_FALSE(pc::text::cursor_visible());
  vorda::show_cursor();
  EXPECT_EQ(pc::bios_cursor_shape(), shape);

  pc::ticks_t t = pc::now();
  vorda::wait_seconds(2);
  // Two seconds come to 39 timer ticks, about 2.14 s. The tolerance is a little over one tick of
  // 0.055 s, since the wait can begin anywhere inside a tick.
  EXPECT_NEAR(pc::ticks_to_seconds(pc::now() - t), 39.0 * 65536 / 1193182, 0.06);
  keys({"a"});
  t = pc::now();
  vorda::wait_seconds(5);
  EXPECT_LT(pc::ticks_to_seconds(pc::now() - t), 0.01);
  EXPECT_TRUE(pc::key_waiting());
}

}  // namespace
}  // namespace core_test
