// Whole-program runs of the file list through tests/filepick, which opens it
// as the transmit screens and the picture tools do: keys in, the text
// screen, the answer each call handed back and the files left on C: out.
// Every erase and rename compares the whole drive before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/bmp.h"
#include "run/filepick_support.h"

namespace {

using namespace filepick_run;
using run_test::Result;
using run_test::RunSpec;

// --- Paging ------------------------------------------------------------------

TEST(FileListRun, PagesOf96NamesUpTo288) {
  // Each case is one run of its own: the number of scripts on the drive, the keys pressed, and the
  // page that should be on screen when the run ends.
  struct Case {
    int names;
    std::vector<std::string> keys;
    int page;
    std::string first, last;     // the names at the page's first and last place
    // A page is four columns of 24 rows starting at screen columns 1, 16, 31 and 46. A full page
    // therefore ends at column 46, row 24, while a page holding only name 97 ends where it begins,
    // at 1, 1.
    int last_column, last_row;
    // An absent paging line is given as blanks, not as an empty string: comparing blanks proves
    // the line is not drawn, whereas an empty text would match anything.
    std::string row23, row24;    // the paging lines of the menu
  };
  // PgDn on the last page and PgUp on the first should change nothing. With 288 names the third
  // PgDn stays on page 192, so the PgUp after it lands on 96 and shows S097 to S192.
  const Case cases[] = {
      {0, {}, 0, "               ", "               ", 46, 24, "               ", "              "},
      {1, {}, 0, "S001.STX       ", "S001.STX       ", 1, 1, "               ", "              "},
      {96, {"PgDn"}, 0, "S001.STX", "S096.STX", 46, 24, "               ", "              "},
      {97, {}, 0, "S001.STX", "S096.STX", 46, 24, " PgDn: Page down", "              "},
      // Page 96 shows both paging lines, whether or not a third page exists.
      {97, {"PgDn", "PgDn"}, 96, "S097.STX", "S097.STX", 1, 1, " PgDn: Page down", " PgUp: Page up"},
      {100, {"PgDn", "PgUp"}, 0, "S001.STX", "S096.STX", 46, 24, " PgDn: Page down", "              "},
      {288, {"PgDn", "PgDn"}, 192, "S193.STX", "S288.STX", 46, 24, " PgUp: Page up", "              "},
      {288, {"PgDn", "PgDn", "PgDn", "PgUp"}, 96, "S097.STX", "S192.STX", 46, 24, " PgDn: Page down", " PgUp: Page up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.names) + " names, " + std::to_string(c.keys.size()) + " keys");
    RunSpec r = pick(c.keys);
    add_scripts(r, c.names);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    // The length of the expected text decides how much is read. With the trailing blanks of the
    // one-name case the whole 15-column place is checked, otherwise just the name.
    EXPECT_EQ(at(out, 1, 1, c.first.size()), c.first);
    EXPECT_EQ(at(out, c.last_column, c.last_row, c.last.size()), c.last);
    EXPECT_EQ(at(out, 61, 23, c.row23.size()), c.row23);
    EXPECT_EQ(at(out, 61, 24, c.row24.size()), c.row24);
    EXPECT_EQ(at(out, 61, 14, 15), "   F9: New file");
    // Exactly 288 names still fit on three pages, so the largest case here must not bring up the
    // warning.
    EXPECT_EQ(out.screen_text.find("TOO MANY"), std::string::npos);
  }
}

TEST(FileListRun, MoreThan288NamesGiveTheMessageOncePerCallThenTheFirst288) {
  // With no keys nothing dismisses the message, so it is still on the screen when the run ends.
  RunSpec r = pick({});
  add_scripts(r, 300);
  Result message = run_test::run_program(r);
  ASSERT_EQ(message.exit_code, 0) << message.output;
  // Row numbers index the screen directly, counted from 1. The comparison stops at the end of the
  // centred text, so what follows it on the row is not checked.
  for (const auto& [row, text] : std::map<int, std::string>{
           {10, "TOO MANY FILES IN YOUR CATALOG: TX\\"},
           {12, "ERASE SOME OF THEN BEFORE YOUR CAN LOOK THEM ALL"},
           {16, "Press <Enter> key to continue"}})
    EXPECT_EQ(rows(message)[static_cast<size_t>(row)].substr(0, 39 - text.size() / 2 + text.size()), centred(text));

  // Only Enter goes on; a list drawn anew in the same call says nothing more.
  r = pick({"Space", "Enter", "Alt+D", "n", "PgDn", "PgDn", "Right", "Right", "Right", "Down"});
  add_scripts(r, 300);
  // This Enter picks the name and so ends the first call. It is appended to the finished key list,
  // past pick, and therefore carries its own delay.
  r.keys.push_back("+0.1 Enter");
  r.args = {"--calls=2"};
  Result list = run_test::run_program(r);
  ASSERT_EQ(list.exit_code, 0) << list.output;
  // The count handed back is that of the names kept, not of the 300 on the drive.
  EXPECT_EQ(list.state["1.count"], "288");
  // Two PgDn lead to the page starting at 193, three Right add 72 and Down one more: 193 + 72 + 1
  // = 266. Had Space dismissed the message or the redraw asked for another Enter, the keys would
  // end elsewhere.
  EXPECT_EQ(list.state["1.selection"], "S266.STX");
  // The next call warns again; the run ends at its message.
  EXPECT_NE(list.screen_text.find("TOO MANY FILES IN YOUR CATALOG"), std::string::npos);
}

// --- Cursor -------------------------------------------------------------------

TEST(FileListRun, CursorKeysMoveOverTheNamesOnly) {
  struct Case {
    int names;
    std::vector<std::string> keys;
    std::string selection;
  };
  // From row 1, 23 steps reach row 24, the last of a column, so one more Down tests the step into
  // the next column.
  const std::vector<std::string> down23(23, "Down");
  // The first list is taken by value and extended, so the shared down23 stays unchanged for the
  // next case.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Right and Left move by 24 names, and a move to a place without a name is refused. PgDn instead
  // pulls the cursor back: from place 26 of a full page it goes to S100, the last of the four
  // names on the second page. Down on the last place of a page does not turn the page, so 200
  // names still give S096.
  const Case cases[] = {
      {100, {}, "S001.STX"},
      {100, {"Down", "Down"}, "S003.STX"},
      {100, with(down23, {"Down"}), "S025.STX"},       // row 24 to row 1 of the next column
      {100, {"Right", "Up"}, "S024.STX"},               // row 1 to row 24 of the column before
      {100, {"Up", "Left"}, "S001.STX"},                // nothing above or left of the first
      {100, {"Right", "Right", "Right", "Right"}, "S073.STX"},  // not beyond column 46
      {100, {"Right", "Right", "Left"}, "S025.STX"},
      {200, with({"Right", "Right", "Right"}, with(down23, {"Down"})), "S096.STX"},
      {100, {"PgDn"}, "S097.STX"},
      {100, {"Right", "Down", "PgDn"}, "S100.STX"},    // the cursor stays on a name
      {30, {"Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}, "S030.STX"},
      {30, {"Down", "Down", "Down", "Down", "Down", "Down", "Right"}, "S007.STX"},  // no name 31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    // The closing Enter makes the list hand back the name under the cursor, which is how the
    // cursor's place is read.
    RunSpec r = pick(with(c.keys, {"Enter"}));
    add_scripts(r, c.names);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(key_of(out), "scan 67");
    EXPECT_EQ(out.state["1.selection"], c.selection);
  }
}

TEST(FileListRun, TheCursorStaysForTheNextCallAndIsShownInverse) {
  // Two Down and one Right give 1 + 2 + 24 = 27. The first Enter ends call one there, the second
  // ends call two without any movement, and Up moves the cursor in call three, which is still open
  // when the run ends.
  RunSpec r = pick({"Down", "Down", "Right", "Enter", "Enter", "Up"});
  add_scripts(r, 40);
  r.args = {"--calls=3"};
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["1.selection"], "S027.STX");
  EXPECT_EQ(out.state["2.selection"], "S027.STX");
  EXPECT_EQ(out.state["2.entry"], "27");
  // The third call is drawn with the cursor one row up: S026 black on light gray.
  EXPECT_EQ(at(out, 16, 2, 8), "S026.STX");
  ASSERT_FALSE(out.screenshot.empty());
  // 8 × 16 cells: the cell's background is the light gray of the cursor.
  std::ifstream bmp(out.screenshot, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
  // The headers of a BMP take 54 bytes, so the fixed positions read below exist only in a file
  // longer than that.
  ASSERT_GT(b.size(), 54u);
  // The start of the pixel data is stored low byte first. Its two lower bytes are enough while the
  // data begins within the first 64 KB.
  const uint32_t offset = static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8;
  const int bpp = static_cast<uint8_t>(b[28]);
  const int w = 640, h = 400, px = bpp / 8;
  // BMP rows are padded to a multiple of four bytes. At 640 pixels of three bytes the row is 1920
  // bytes and needs no padding, but the formula holds for other depths too.
  const size_t row_bytes = (static_cast<size_t>(w) * px + 3) / 4 * 4;
  auto pixel = [&](int x, int y) {
    // The bottom row is stored first, so the screen's y has to be turned over: y 17 of 400 is
    // stored row 382.
    size_t at = offset + static_cast<size_t>(h - 1 - y) * row_bytes + static_cast<size_t>(x) * px;
    // Three bytes are taken whatever the depth. The colours are stored blue first, which makes no
    // difference for the grays compared here.
    return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 3));
  };
  // Column 16 + 14 (past the name), row 2: inverse; the same place a row lower: black.
  EXPECT_EQ(pixel(8 * 28 + 4, 16 + 1), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(pixel(8 * 28 + 4, 32 + 1), (std::vector<uint8_t>{0, 0, 0}));
}

// --- What the list hands back ---------------------------------------------------

TEST(FileListRun, LeavingKeys) {
  // The key, the selection and the abort mark are what a caller acts on. Leaving with Esc or q
  // gives Q with an empty selection and abort set, while F9 also gives an empty selection but no
  // abort.
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> args;
    std::string key, selection, abort;
  };
  const Case cases[] = {
      {{"Down", "Esc"}, {}, "Q", "", "1"},
      {{"Down", "q"}, {}, "Q", "", "1"},
      {{"Down", "l"}, {}, "l", "S002.STX", "0"},
      {{"Down", "L"}, {}, "L", "S002.STX", "0"},
      {{"Down", "Enter"}, {}, "scan 67", "S002.STX", "0"},
      {{"Down", "F9"}, {}, "scan 68", "", "0"},
      {{"Down", "Alt+V"}, {}, "V", "S002.STX", "0"},
      {{"Down", "Alt+G"}, {}, "G", "S002.STX", "0"},
      // The picture choice offers none of the management keys.
      {{"/", "Alt+V", "Alt+G", "Alt+D", "y", "Alt+R", "y", "Alt+C", "Alt+P", "Esc"}, {}, "Q", "", "1"},
      // A list-only caller gets the names and V at once.
      {{}, {"--context=255"}, "V", "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys) + ::testing::PrintToString(c.args));
    RunSpec r = pick(c.keys, c.args);
    add_scripts(r, 5);
    r.files["RX/PIC00.BMP"] = "a";
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(key_of(out), c.key);
    EXPECT_EQ(out.state["1.selection"], c.selection);
    EXPECT_EQ(out.state["1.abort"], c.abort);
    // After a slash the list holds the single received picture instead of the five scripts. The
    // test for empty keys must come first, because an empty vector has no element 0.
    EXPECT_EQ(out.state["1.count"], c.keys.empty() || c.keys[0] != "/" ? "5" : "1");
    // None of these ways out may change a file, including the erase and rename keys pressed in the
    // picture choice.
    EXPECT_EQ(tree(out.drive), tree_before(r, out));
    EXPECT_EQ(out.state["1.pattern"], "*.STX");
    // The ten characters of "--context=" are cut off, leaving for example 255. A slash changes the
    // list but must not leave the caller with another context or pattern.
    EXPECT_EQ(out.state["1.context"], c.args.empty() ? "1" : c.args[0].substr(10));
  }
}

TEST(FileListRun, F10ReadsTheFirst15LinesCutTo50AndF9EmptiesTheTable) {
  // F10 ends the first call with the table filled from S002.STX. F9 ends the second, so an empty
  // table there shows that the lines of the first call were cleared.
  RunSpec r = pick({"Down", "F10", "F9"}, {"--calls=2"});
  add_scripts(r, 3);
  std::string script;
  for (int i = 1; i <= 16; ++i) script += "LINE " + std::to_string(i) + (i == 3 ? std::string(60, 'X') : "") + "\r\n";
  r.files["TX/S002.STX"] = script;
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(key_of(out, 1), "scan 68");
  EXPECT_EQ(out.state["1.selection"], "S002.STX");
  EXPECT_EQ(out.state["1.table1"], "LINE 1");
  EXPECT_EQ(out.state["1.table3"], "LINE 3" + std::string(44, 'X'));
  EXPECT_EQ(out.state["1.table15"], "LINE 15");
  EXPECT_EQ(key_of(out, 2), "scan 68");
  EXPECT_EQ(out.state["2.selection"], "");
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(out.state["2.table" + std::to_string(k)], "") << k;
}

TEST(FileListRun, MenusOfEachCaller) {
  struct Case {
    std::vector<std::string> args;
    std::map<int, std::string> lines;  // row → text at column 61
  };
  // The menu stands lower when it has fewer lines, so the same entry moves between callers: F9 is
  // on row 14 in list mode 27 but on row 17 in mode 3. The blank texts check that nothing is drawn
  // above the menu's first line or in the unused rows.
  const Case cases[] = {
      {{"--context=1", "--list-mode=27"},
       {{13, "               "}, {14, "   F9: New file"}, {15, "  F10: Edit"}, {16, "  Esc: Exit"},
        {17, "Alt D: Delete"}, {18, "Alt G: Generate"}, {19, "       view files"}, {20, "Alt R: Rename"},
        {21, "Alt V: View files"}, {22, "       from cursor"}}},
      {{"--context=1", "--list-mode=15"}, {{14, "   F9: New file"}, {22, "       from cursor"}}},
      {{"--context=1", "--list-mode=3"},
       {{14, "               "}, {17, "   F9: New file"}, {18, "  F10: Edit"}, {19, "  Esc: Exit"},
        {20, "Alt D: Delete"}, {21, "Alt R: Rename"}, {22, "                  "}}},
      {{"--context=8"}, {{20, "             "}, {21, "  Esc: Exit"}, {22, "Enter: Select"}}},
      {{"--context=0", "--pattern=*.*"},
       {{17, "             "}, {18, "  Esc: Exit"}, {19, "Alt D: Delete"}, {20, "Alt R: Rename"},
        {21, "ALT C: Convert to 8"}, {22, "      or 24 bit BMP"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunSpec r = pick({}, c.args);
    add_scripts(r, 2);
    r.files["RX/PIC00.BMP"] = "x";
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    for (const auto& [row, text] : c.lines) EXPECT_EQ(at(out, 61, row, text.size()), text) << "row " << row;
  }
}

// --- Shortcut scripts -----------------------------------------------------------

TEST(FileListRun, ShortcutsWriteTheTwoLineScripts) {
  // A replayed picture is handed back as "#" and two lines, the picture and a caption with the
  // callsign. A transmit picture comes back under its own name with a single line.
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::vector<std::string> args;
    std::string key, selection, line1, line2;
  };
  const Case cases[] = {
      {"slash from a transmit screen: a received picture to replay", {"Down", "Enter"}, {"--key=/"},
       "scan 67", "#", "#0;0;0;RX\\PIC01.BMP", "1;255;5;170;230; REPLAY BY OZ1ABC"},
      {"slash inside the list", {"/", "Enter"}, {}, "scan 67", "#", "#0;0;0;RX\\PIC00.BMP",
       "1;255;5;170;230; REPLAY BY OZ1ABC"},
      {"minus: a transmit picture", {"-", "Down", "Enter"}, {}, "scan 67", "LOGO.BMP",
       "#0;0;0;TXPIC\\LOGO.BMP", ""},
      {"minus, then slash back", {"-", "/", "Enter"}, {}, "scan 67", "#", "#0;0;0;RX\\PIC00.BMP",
       "1;255;5;170;230; REPLAY BY OZ1ABC"},
      {"unattended repeat takes the cursor's picture at once", {}, {"--key=/", "--auto-select"},
       "scan 67", "#", "#0;0;0;RX\\PIC00.BMP", "1;255;5;170;230; REPLAY BY OZ1ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = pick(c.keys, c.args);
    add_scripts(r, 3);
    r.files["RX/PIC00.BMP"] = "a";
    r.files["RX/PIC01.BMP"] = "b";
    // It would sort before PIC00.BMP, so if it were listed, the cases that take the first entry
    // would pick it and fail.
    r.files["RX/NOTES.TXT"] = "not a picture";
    r.files["TXPIC/A.GIF"] = "c";
    // A.GIF sorts first, so the one Down in the minus case reaches this picture.
    r.files["TXPIC/LOGO.BMP"] = "d";
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(key_of(out), c.key);
    EXPECT_EQ(out.state["1.selection"], c.selection);
    EXPECT_EQ(out.state["1.table1"], c.line1);
    EXPECT_EQ(out.state["1.table2"], c.line2);
    // The script has to arrive twice, in the table and in the shortcut lines, with the same text.
    EXPECT_EQ(out.state["1.shortcut1"], c.line1);
    EXPECT_EQ(out.state["1.shortcut2"], c.line2);
    EXPECT_EQ(out.state["1.table3"], "");
    // The caller's pattern and context come back; the override is off again.
    EXPECT_EQ(out.state["1.pattern"], "*.STX");
    EXPECT_EQ(out.state["1.context"], "1");
    EXPECT_EQ(out.state["1.override"], "0");
  }
}

TEST(FileListRun, TheReceivedPicturesListAsAPictureChoice) {
  RunSpec r = pick({"Down"}, {"--key=/"});
  r.files["RX/PIC00.BMP"] = "a";
  r.files["RX/PIC01.BMP"] = "b";
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(at(out, 1, 1, 11), "PIC00.BMP  ");
  EXPECT_EQ(at(out, 1, 2, 11), "PIC01.BMP  ");
  EXPECT_EQ(at(out, 61, 21, 11), "  Esc: Exit");
  EXPECT_EQ(at(out, 61, 22, 13), "Enter: Select");
  // New file is not offered when choosing a picture, so the place where a script list shows F9
  // must be blank.
  EXPECT_EQ(at(out, 61, 14, 15), std::string(15, ' '));
}

TEST(FileListRun, StarHandsBackTheLastSavedPicture) {
  RunSpec r = pick({"Down", "*"});
  add_scripts(r, 3);
  // The path expected back is that of the second line. The third names another picture, which
  // would show up in the answer if the wrong line were read.
  r.files["VORDA.LSF"] = "OZ1ABC07\r\nRX\\OZ1ABC07.BMP\r\nRX\\OZ1ABC06.BMP\r\n";
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(key_of(out), "*");
  EXPECT_EQ(out.state["1.selection"], "*");
  EXPECT_EQ(out.state["1.shortcut1"], "#0;0;0;RX\\OZ1ABC07.BMP");
  // Unlike slash and minus, the star fills the shortcut line but leaves the table empty.
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(out.state["1.table" + std::to_string(k)], "") << k;
}

// --- Erase ---------------------------------------------------------------------

RunSpec erase_fixture(std::vector<std::string> keys) {
  RunSpec r = pick(std::move(keys));
  // The script names pictures in several spellings: padded zeros, a suffix after the file name,
  // one whose name holds the callsign, and a bare star. Questions are expected for ONE.BMP and
  // TWO.BMP alone.
  r.files["TX/ABC.STX"] =
      "#000;000;0;TXPIC\\ONE.BMP\r\n#0;0;0;TXPIC\\TWO.BMP%50(2)\r\n#0;0;0;TXPIC\\OZ1ABC.BMP\r\n"
      "#0;0;0;*\r\n1;255;256;0;0;HELLO\r\n";
  // This script sorts second, one Down from the top, and it also uses ONE.BMP. That shared use
  // does not keep the picture from being offered for erasing with ABC.STX.
  r.files["TX/OZ1ABC01.STX"] = "#0;0;0;TXPIC\\ONE.BMP\r\n";
  r.files["TX/XYZ.STX"] = "1;255;256;0;0;XYZ\r\n";
  r.files["VIEW/ABC.ST!"] = "view of abc";
  r.files["VIEW/OZ1ABC01.ST!"] = "view of the call's script";
  r.files["VIEW/XYZ.ST!"] = "view of xyz";
  // Each picture contains its own path, so a comparison of the drive also notices contents that
  // ended up under another name. THREE.BMP is named by no script and must survive everything.
  for (const char* p : {"TXPIC/ONE.BMP", "TXPIC/TWO.BMP", "TXPIC/OZ1ABC.BMP", "TXPIC/THREE.BMP"}) r.files[p] = p;
  return r;
}

TEST(FileListRun, EraseAsksForTheFileItsViewAndEachPictureAndTakesOnlyWhatWasChosen) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::set<std::string> gone;
  };
  // Y, J, D and even Alt+D count as yes, in either case of the letter where both are tried. Esc is
  // passed over by the view question, so the y after it still answers that question, but for a
  // picture it means no and the next key goes to the next picture.
  const Case cases[] = {
      // Keys after a no go to the list, which has no use for them.
      {"no", {"Alt+D", "n", "y", "y", "y", "y"}, {}},
      {"Esc is a no", {"Alt+D", "Esc", "y", "y", "y", "y"}, {}},
      {"the script alone", {"Alt+D", "y", "n", "n", "n"}, {"TX/ABC.STX"}},
      {"everything asked", {"Alt+D", "j", "d", "Alt+D", "Y"},
       {"TX/ABC.STX", "VIEW/ABC.ST!", "TXPIC/ONE.BMP", "TXPIC/TWO.BMP"}},
      {"the view question takes no Esc", {"Alt+D", "y", "Esc", "y", "n", "n"}, {"TX/ABC.STX", "VIEW/ABC.ST!"}},
      {"the picture questions do", {"Alt+D", "y", "n", "Esc", "J"}, {"TX/ABC.STX", "TXPIC/TWO.BMP"}},
      // A script whose name holds the callsign: nothing at all.
      {"the call's script", {"Down", "Alt+D", "y", "y", "y"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = erase_fixture(c.keys);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    // The expected drive is the one from before minus the files in gone, so an erased file too
    // many fails just as one too few.
    auto expected = tree_before(r, out);
    for (const auto& g : c.gone) expected.erase(g);
    EXPECT_EQ(tree(out.drive), expected);
    // Back at the list, drawn anew.
    EXPECT_EQ(at(out, 61, 17, 13), "Alt D: Delete");
    EXPECT_EQ(at(out, 1, 25, 10), std::string(10, ' '));
  }
}

TEST(FileListRun, EraseQuestionsOnLine25) {
  struct Case {
    std::vector<std::string> keys;
    std::string line;
  };
  const Case cases[] = {
      {{"Alt+D"}, "Erase file ABC.STX Y/N: N"},
      {{"Alt+D", "y"}, "Erase view: VIEW\\ABC.ST! Y/N: N"},
      {{"Alt+D", "y", "n"}, "Erase picturefile: TXPIC\\ONE.BMP Y/N: N"},
      {{"Alt+D", "y", "n", "n"}, "Erase picturefile: TXPIC\\TWO.BMP Y/N: N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunSpec r = erase_fixture(c.keys);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    // The row is compared over all 80 columns, so remains of an earlier question would be noticed.
    EXPECT_EQ(rows(out)[25], c.line + std::string(80 - c.line.size(), ' '));
    // Even after a yes for the script the drive is unchanged while a later question is open:
    // erasing starts only once the last question is answered.
    EXPECT_EQ(tree(out.drive), tree_before(r, out));
  }
}

// --- Rename --------------------------------------------------------------------

TEST(FileListRun, RenameTakesTheViewFileAlongAndKeepsTheCursor) {
  // The three letters replace ABC and leave .STX standing, so the name becomes NEW.STX in
  // capitals. The first Enter accepts it and the second picks the entry in the list.
  RunSpec r = erase_fixture({"Alt+R", "y", "\"new\"", "Enter", "Enter"});
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  auto expected = tree_before(r, out);
  // The contents are copied to the new names before the old entries are removed below; the other
  // way round there would be nothing left to copy.
  expected["TX/NEW.STX"] = expected["TX/ABC.STX"];
  expected["VIEW/NEW.ST!"] = expected["VIEW/ABC.ST!"];
  expected.erase("TX/ABC.STX");
  expected.erase("VIEW/ABC.ST!");
  EXPECT_EQ(tree(out.drive), expected);
  // Typed over the old name from its start; the cursor stays on entry 1,
  // where the new sorting puts NEW.STX.
  EXPECT_EQ(out.state["1.selection"], "NEW.STX");
}

TEST(FileListRun, RenameDialogLinesAndRefusals) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::map<int, std::string> lines;  // rows of the screen at the end
  };
  // ABC.STX has seven characters. Deleting them all first keeps the rest of the old name from
  // being appended to a shorter new one.
  const std::vector<std::string> clear(7, "Del");
  auto typed = [&](const std::string& text) {
    std::vector<std::string> k{"Alt+R", "y"};
    k.insert(k.end(), clear.begin(), clear.end());
    k.push_back("\"" + text + "\"");
    k.push_back("Enter");
    return k;
  };
  const std::string refused = "NAME NOT POSSIBLE: MAX. 8+3, NO PATH";
  std::vector<Case> cases = {
      {"the question", {"Alt+R"}, {{23, "Rename file ABC.STX  Y/N: N"}}},
      {"the editor", {"Alt+R", "y"}, {{24, "Insert new filename: ABC.STX "}}},
      {"onto an existing name", typed("xyz.stx"),
       {{23, centred("RENAME FILE FROM: ABC.STX  TO: XYZ.STX")},
        {24, centred("NEW FILENAME EXIST - TRY AGAIN WIDTH NEW NAME  !!!")},
        {25, centred("Press any key to continue")}}},
  };
  // The names cover paths, a drive letter, wildcards, nine characters before the dot, four after
  // it, and a second dot. Each must be refused with the same message.
  for (const char* bad : {"..\\X.STX", "C:X.STX", "TXPIC\\X.STX", "\\X.STX", "*.STX", "A?.STX",
                          "ABCDEFGHI.STX", "ABC.STXX", "A.B.C"})
    cases.push_back({bad, typed(bad), {{24, centred(refused)}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = erase_fixture(c.keys);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    for (const auto& [row, text] : c.lines) EXPECT_EQ(rows(out)[static_cast<size_t>(row)].substr(0, text.size()), text) << row;
    // Every case stops at a question, an open editor or a refusal, so no file may have moved.
    EXPECT_EQ(tree(out.drive), tree_before(r, out));
  }
}

TEST(FileListRun, RenameThatChangesNothing) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
  };
  // The last Enter of each case belongs to the list again and picks the entry under the cursor. It
  // would not do so if the dialog were still open.
  const Case cases[] = {
      {"no", {"Alt+R", "n", "Enter"}},
      {"Enter is a no", {"Alt+R", "Enter", "Enter"}},
      {"Esc in the editor", {"Alt+R", "y", "\"QQQ\"", "Esc", "Enter"}},
      {"the same name", {"Alt+R", "y", "Enter", "Enter"}},
      {"the same name in small letters", {"Alt+R", "y", "\"abc\"", "Enter", "Enter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = erase_fixture(c.keys);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(tree(out.drive), tree_before(r, out));
    EXPECT_EQ(out.state["1.selection"], "ABC.STX");
  }
}

TEST(FileListRun, ARenameLeavesAViewFileOfTheNewNameAlone) {
  // The new name is free among the scripts but already taken among the view files, so the rename
  // goes through for the script only.
  RunSpec r = erase_fixture({"Alt+R", "y", "\"XYA\"", "Enter"});
  r.files["VIEW/XYA.ST!"] = "view of some other XYA.ST? file";
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  auto expected = tree_before(r, out);
  expected["TX/XYA.STX"] = expected["TX/ABC.STX"];
  // Only the script's old entry is removed. The view of ABC.STX is expected to remain under its
  // old name, since moving it would overwrite the other file.
  expected.erase("TX/ABC.STX");
  EXPECT_EQ(tree(out.drive), expected);
}

// --- Conversions -----------------------------------------------------------------

TEST(FileListRun, ThePictureToolsListReachesTheConversions) {
  // The first Enter accepts the offered depth, which the checks below show to be 24 bit, and the
  // text after it names the new file. Alt+P then asks for a yes and a name before it writes the
  // halved picture.
  RunSpec r = pick({"Alt+C", "Enter", "\"PIC24\"", "Enter", "Alt+P", "y", "\"HALF\"", "Enter"},
                   {"--context=0", "--pattern=*.*"});
  const vorda::BmpHeader h = vorda::make_bmp_header(16, 4, 1);
  // The string gets its full header length first, because the encoder writes into the memory it is
  // given; the pixels are appended after it.
  std::string bytes(vorda::kBmpHeaderSize, '\0');
  vorda::encode_bmp_header(h, reinterpret_cast<uint8_t*>(bytes.data()));
  // Each pixel is 7FFF stored low byte first, which is white with five bits for each colour.
  for (int i = 0; i < 8; ++i) bytes += std::string{static_cast<char>(0xFF), static_cast<char>(0x7F)};
  r.files["RX/PIC00.BMP"] = bytes;
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const std::string c24 = out.file("RX/PIC24.BMP");
  // Eight pixels of three bytes follow the 54 header bytes. A row of four pixels is 12 bytes,
  // already a multiple of four, so no padding is added.
  ASSERT_EQ(c24.size(), 54u + 8 * 3);
  EXPECT_EQ(static_cast<uint8_t>(c24[28]), 24);
  // The largest five-bit value, 31, becomes 31 × 8 = 248 and not 255: the lower three bits stay
  // zero.
  EXPECT_EQ(static_cast<uint8_t>(c24[54]), 248);
  const std::string half = out.file("RX/HALF.BMP");
  ASSERT_GE(half.size(), 54u);
  EXPECT_EQ(static_cast<uint8_t>(half[18]), 2);  // width 4 halved
  // Back at the list, which shows the new files.
  EXPECT_EQ(at(out, 1, 1, 8), "HALF.BMP");
}

}  // namespace
