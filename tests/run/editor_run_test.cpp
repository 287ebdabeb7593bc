// Whole-program runs of the script editor through tests/filepick, which
// opens it as the transmit loops do (alone, as after F9 in the file list,
// or from the list's F9 and F10): keys typed as the operator types them,
// then the text screen, the table and key the editor handed back, the
// saved script files byte for byte and the composed picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/filepick_support.h"
#include "synth/picture.hpp"

namespace {

using namespace filepick_run;

const std::string kText = "02;255;256;000;000;";

RunSpec edit_run(std::vector<std::string> keys, std::vector<std::string> args = {}) {
  args.insert(args.begin(), "--do=edit");
  return pick(std::move(keys), std::move(args));
}

// Each line typed and ended with Enter.
std::vector<std::string> typed_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (const auto& l : lines) {
    if (!l.empty()) keys.push_back("\"" + l + "\"");
    keys.push_back("Enter");
  }
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A script file as the editor writes it: exactly 15 lines, each with CR LF.
std::string script_bytes(std::vector<std::string> lines) {
  lines.resize(15);
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> table_of(const Result& out, int call = 1) {
  std::vector<std::string> t;
  for (int k = 1; k <= 15; ++k) {
    auto it = out.state.find(std::to_string(call) + ".table" + std::to_string(k));
    t.push_back(it == out.state.end() ? "(none)" : it->second);
  }
  return t;
}

// The screen's rows are UTF-8: n characters from (column, row) on.
std::string screen_at(const Result& out, int column, int row, size_t n = std::string::npos) {
  const std::string line = rows(out)[static_cast<size_t>(row)];
  std::string s;
  size_t c = 1;
  for (size_t i = 0; i < line.size();) {
    size_t len = 1;
    const auto b = static_cast<unsigned char>(line[i]);
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    if (c >= static_cast<size_t>(column) && c - static_cast<size_t>(column) < n) s += line.substr(i, len);
    i += len;
    ++c;
  }
  return s;
}

// The line area as the screen shows it: line r on row r + 5, underscores
// to the field width stripped.
std::string shown_line(const Result& out, int r) {
  std::string s = screen_at(out, 1, r + 5, 40);
  while (!s.empty() && (s.back() == '_' || s.back() == ' ')) s.pop_back();
  return s;
}

// EDITOR_SHOTS=DIR keeps a screenshot there to look at.
void keep_shot(const Result& out, const std::string& name) {
  if (const char* d = std::getenv("EDITOR_SHOTS")) fs::copy_file(out.screenshot, fs::path(d) / (name + ".bmp"), fs::copy_options::overwrite_existing);
}

// --- Completion rules -----------------------------------------------------------

TEST(EditorRun, TypedShortFormsAreCompletedAndSavedAsShown) {
  struct Case {
    std::string typed, line;
  };
  // Picture and command lines are typed in small letters: they are stored
  // in capitals, text lines as typed.
  const std::vector<std::vector<Case>> runs = {
      {{"Hello World", kText + "Hello World"},
       {"#c:\\txpic\\opr.bmp%40(3)", "#000;000;0;C:\\TXPIC\\OPR.BMP%40(3)"},
       {"@b", "005;000;000;320;239;@B"},
       {"@brgb", "005;000;000;320;239;@BRGB(100,100,100)"},
       {"@m", "00,00;320,00;00,239;320,239;0,0;0,0@M"},
       {"@s", "0,0;320,239;0@S;TXPIC\\"},
       {"@l", "@L;TX\\"},
       {"@k", "000,239;320,479;000,000;0@K"},
       {"@g", "160,360;160,120;100,00@G"},
       {"x @g7 y", "000,000;320,239;003,07@G"},
       {"#*", "#000;000;0;*[1]"},
       {"#*[3]%50", "#000;000;0;*[3]%"},
       {"@c", kText + "@C"},
       {"@x", kText + "@X"},
       {"", ""}},
      {{"@g5 @g3", "000,000;320,239;030,03@G"},
       {"@g16", "020,020;000,000;050,16@G"},
       {"@g12", "030,060;000,010;010,12@G"},
       {"@g1", kText + "@G"},
       {"@l;c:\\more.txt", "@L;C:\\MORE.TXT"},
       {"1;255;5;0;0;small text", "1;255;5;0;0;small text"},
       {"a;b", "a;b"},
       {"#*%40", "#000;000;0;*%40[1]"},
       {"", ""},
       {"mail@home", "MAIL@HOME"},  // a text with "@" is a command line, in capitals
       {"@zz", kText + "@Z"}},
  };
  for (const auto& cases : runs) {
    std::vector<std::string> typed, lines;
    for (const Case& c : cases) {
      typed.push_back(c.typed);
      lines.push_back(c.line);
    }
    SCOPED_TRACE(typed.front());
    RunSpec r = edit_run(typed_lines(typed) + std::vector<std::string>{"F2", "\"typed\"", "Enter"});
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    for (size_t i = 0; i < cases.size(); ++i) {
      // What the screen shows is what was saved.
      EXPECT_EQ(shown_line(out, static_cast<int>(i) + 1), lines[i].substr(0, 40)) << cases[i].typed;
    }
    EXPECT_EQ(out.file("TX/TYPED.STX"), script_bytes(lines));
    EXPECT_EQ(screen_at(out, 1, 3, 20), "Filename: TYPED.STX ");
  }
}

// --- Exits ----------------------------------------------------------------------

TEST(EditorRun, EveryExitLeavesItsKey) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    int mode;
    std::string key;     // the last key handed back
    bool composed;       // the graphics screen is open with the picture
    std::vector<std::string> table;
  };
  const std::vector<std::string> two = {"\"one\"", "Enter", "\"two\"", "Up"};
  const std::vector<std::string> table = {kText + "one", kText + "two"};
  const Case cases[] = {
      {"F1", two + std::vector<std::string>{"F1"}, 27, "scan 59", false, table},
      {"Esc", two + std::vector<std::string>{"Esc"}, 27, "scan 59", false, table},
      {"Alt+Q", two + std::vector<std::string>{"Alt+Q"}, 27, "scan 59", false, table},
      // F7 and F10 are no exits: the line stays open for F1.
      {"F7, F10", two + std::vector<std::string>{"End", "F7", "F10", "\"!\"", "F1"}, 27, "scan 59", false,
       {kText + "one!", kText + "two"}},
      // The colour screens open from the composer; in the B/W SSTV modes
      // the editor leaves F9 for the transmit loop.
      {"F9, colour", two + std::vector<std::string>{"F9"}, 27, "scan 0", true, table},
      {"F9, B/W SSTV", two + std::vector<std::string>{"F9"}, 15, "scan 67", true, table},
      {"F9, B/W fax", two + std::vector<std::string>{"F9"}, 3, "scan 0", true, table},
      // F8 on line 1 empties the lines from there on.
      {"F8", two + std::vector<std::string>{"F8"}, 27, "scan 0", true, {}},
      {"F8 on line 2", two + std::vector<std::string>{"Down", "F8"}, 15, "scan 67", true, {kText + "one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = edit_run(c.keys, {"--mode=" + std::to_string(c.mode)});
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    ASSERT_EQ(out.state["1.step"], "edit");
    EXPECT_EQ(key_of(out), c.key);
    std::vector<std::string> want = c.table;
    want.resize(15);
    EXPECT_EQ(table_of(out), want);
    const synth::Picture shot = synth::load_picture(out.screenshot.string());
    if (c.composed) {
      // The text renderer is back at the margin.
      EXPECT_EQ(out.state["1.cursor"], "10,10");
      EXPECT_EQ(shot.width, 640);
      int lit = 0;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) lit += shot.at(x, y)[0] != 0;
      EXPECT_EQ(lit > 0, !c.table.empty());
    } else {
      // Left without composing: the screen is cleared.
      EXPECT_EQ(out.screen_text.find_first_not_of(" \n"), std::string::npos);
    }
  }
}

// The picture F9 shows is the composer's picture of the lines on the screen.
TEST(EditorRun, EndEditAndDisplayComposesTheLinesAsTheSavedScript) {
  const std::vector<std::string> typed = {"@brgb", "#txpic\\pat.bmp", "", "Sent from the editor"};
  std::string bmp;
  {
    synth::Picture p;
    p.width = 64;
    p.height = 32;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) p.rgb.push_back(static_cast<uint8_t>((x * 4 + y * 8 * c) & 0xF8));
    const auto bytes = synth::encode_bmp24(p);
    bmp.assign(bytes.begin(), bytes.end());
  }
  // Line 1 becomes white: the editor's RGB template is 100 % of each.
  RunSpec r = edit_run(typed_lines(typed) + std::vector<std::string>{"F2", "\"shown\"", "Enter", "F9"});
  r.files["TXPIC/PAT.BMP"] = bmp;
  Result edited = run_test::run_program(r);
  ASSERT_EQ(edited.exit_code, 0) << edited.output;
  keep_shot(edited, "display");
  const std::string saved = edited.file("TX/SHOWN.STX");
  ASSERT_EQ(saved, script_bytes({"005;000;000;320;239;@BRGB(100,100,100)", "#000;000;0;TXPIC\\PAT.BMP", "",
                                 kText + "Sent from the editor"}));

  RunSpec c;
  c.program = "tools/compose_run/compose_run";
  c.config = pick_config();
  c.files["TX/SHOWN.STX"] = saved;
  c.files["TXPIC/PAT.BMP"] = bmp;
  c.args = {"--script=SHOWN.STX", "--mode=27"};
  Result composed = run_test::run_program(c);
  ASSERT_EQ(composed.exit_code, 0) << composed.output;

  const synth::Picture a = synth::load_picture(edited.screenshot.string());
  const synth::Picture b = synth::load_picture(composed.screenshot.string());
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 640);
  EXPECT_EQ(a.rgb, b.rgb);
  // White from the background, the picture's own colours from (0, 0) on,
  // the text from (10, 10) over both.
  EXPECT_EQ(a.at(300, 200)[0], 0xFF);
  EXPECT_NE(a.at(1, 1)[0], 0xFF);
  int text = 0;
  for (int y = 10; y < 28; ++y)
    for (int x = 64; x < 320; ++x) text += a.at(x, y)[0] != 0xFF || a.at(x, y)[1] != 0xFF;
  EXPECT_GT(text, 100);
}

// --- Lines ----------------------------------------------------------------------

TEST(EditorRun, LineKeysMoveCopyInsertAndDelete) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::vector<std::string> table;
    int line;  // where editing stood when F1 left
  };
  const std::vector<std::string> abc = typed_lines({"a", "b", "c"});
  const Case cases[] = {
      {"F3 copies the line above", abc + std::vector<std::string>{"Up", "F3", "F1"},
       {kText + "a", kText + "b", kText + "b"}, 3},
      {"F3 on line 1 changes nothing", typed_lines({"a"}) + std::vector<std::string>{"Up", "F3", "F1"},
       {kText + "a"}, 1},
      {"F4 writes the picture template, typing goes on at its end",
       std::vector<std::string>{"F4", "\"pat.bmp\"", "Enter", "F1"}, {"#000;000;0;TXPIC\\PAT.BMP"}, 2},
      {"F5 makes room above the line", abc + std::vector<std::string>{"Up", "Up", "F5", "\"new\"", "F1"},
       {kText + "a", kText + "new", kText + "b", kText + "c"}, 2},
      {"F6 deletes the line", abc + std::vector<std::string>{"Up", "Up", "F6", "F1"}, {kText + "a", kText + "c"}, 2},
      {"Up stops at line 1", typed_lines({"a"}) + std::vector<std::string>{"Up", "Up", "Up", "End", "\"z\"", "F1"},
       {kText + "az"}, 1},
      // After line 15 editing starts again at line 1.
      {"Down wraps", std::vector<std::string>(15, "Down") + std::vector<std::string>{"\"top\"", "F1"},
       {kText + "top"}, 1},
      {"Enter goes to the start of the next line, Down keeps the column",
       typed_lines({"abc", "xyz"}) + std::vector<std::string>{"Up", "Up", "End", "Down", "\"!\"", "Enter", "\"-\"", "F1"},
       {kText + "abc", kText + "xyz!", kText + "-"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result out = run_test::run_program(edit_run(c.keys));
    ASSERT_EQ(out.exit_code, 0) << out.output;
    std::vector<std::string> want = c.table;
    want.resize(15);
    EXPECT_EQ(table_of(out), want);
    EXPECT_EQ(out.state["1.line"], std::to_string(c.line));
  }
}

TEST(EditorRun, F5OnlyWhileLine15IsEmpty) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 15; ++k) lines.push_back("L" + std::to_string(k));
  // Fifteen lines typed: Enter after the last goes back to line 1.
  Result full = run_test::run_program(edit_run(typed_lines(lines) + std::vector<std::string>{"Down", "F5", "F1"}));
  ASSERT_EQ(full.exit_code, 0) << full.output;
  std::vector<std::string> want;
  for (const auto& l : lines) want.push_back(kText + l);
  EXPECT_EQ(table_of(full), want);

  // With line 15 empty the lines from the cursor on move down by one.
  lines.pop_back();
  Result room = run_test::run_program(edit_run(typed_lines(lines) + std::vector<std::string>{"Up", "F5", "F5", "F1"}));
  ASSERT_EQ(room.exit_code, 0) << room.output;
  want.pop_back();
  want.insert(want.begin() + 13, "");
  EXPECT_EQ(table_of(room), want);
}

// --- Saving ---------------------------------------------------------------------

TEST(EditorRun, SaveWritesFifteenLinesUnderTheNameTyped) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;  // after the lines
    std::string file;               // "" nothing written
    std::string shown;              // row 3 from column 1
    std::vector<std::string> args = {"--mode=27"};
  };
  const Case cases[] = {
      {"a new name gets .STX", {"F2", "\"new\"", "Enter"}, "TX/NEW.STX", "Filename: NEW.STX"},
      {"Alt+S", {"Alt+S", "\"alt\"", "Enter"}, "TX/ALT.STX", "Filename: ALT.STX"},
      {"a name with an extension keeps it", {"F2", "\"notes.txt\"", "Enter"}, "TX/NOTES.TXT", "Filename: NOTES.TXT"},
      {"Esc saves nothing", {"F2", "\"gone\"", "Esc"}, "", "Filename: "},
      // An empty name beeps and is asked again.
      {"empty, then a name", {"F2", "Enter", "\"later\"", "Enter"}, "TX/LATER.STX", "Filename: LATER.STX"},
      // The transmit directory of the second mode number, not of the current one.
      {"second mode", {"F2", "\"second\"", "Enter"}, "TX/SECOND.STX", "Filename: SECOND.STX", {"--mode=15", "--second=27"}},
      {"second mode B/W", {"F2", "\"bw\"", "Enter"}, "BW/BW.STX", "Filename: BW.STX", {"--mode=27", "--second=15"}},
  };
  const std::vector<std::string> lines = typed_lines({"first", "", "third"}) + std::vector<std::string>{"Up"};
  const std::string bytes = script_bytes({kText + "first", "", kText + "third"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = edit_run(lines + c.keys, c.args);
    r.config->sstv_bw_txt = "BW\\";
    r.files["BW/README.TXT"] = "B/W SSTV scripts\r\n";
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    auto want = tree_before(r, out);
    if (!c.file.empty()) want[c.file] = bytes;
    EXPECT_EQ(tree(out.drive), want);
    EXPECT_EQ(screen_at(out, 1, 3, 40), c.shown + std::string(40 - c.shown.size(), ' '));
  }
}

TEST(EditorRun, ANameDosCannotStoreOrThatLeavesTheDirectoryIsRefused) {
  for (const std::string name : {"verylongname", "..\\up", "c:\\root", "sub\\x", "a*b", "a.b.c", "abcdefghi.stx",
                                 "x.stxx", "a?", "con:x"}) {
    SCOPED_TRACE(name);
    RunSpec r = edit_run({"\"kept\"", "F2", "\"" + name + "\"", "Enter"});
    Result refused = run_test::run_program(r);
    ASSERT_EQ(refused.exit_code, 0) << refused.output;
    EXPECT_EQ(tree(refused.drive), tree_before(r, refused));
    EXPECT_EQ(screen_at(refused, 1, 5, 36), "NAME NOT POSSIBLE: MAX. 8+3, NO PATH");

    // The typed name stays in the field to be put right.
    for (int k = 0; k < 20; ++k) r.keys.push_back(k ? "+0.05 Backspace" : "+0.8 Backspace");
    r.keys.push_back("+0.1 \"good\"");
    r.keys.push_back("+0.2 Enter");
    Result saved = run_test::run_program(r);
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    auto want = tree_before(r, saved);
    want["TX/GOOD.STX"] = script_bytes({kText + "kept"});
    EXPECT_EQ(tree(saved.drive), want);
    EXPECT_EQ(screen_at(saved, 1, 5, 36), std::string(36, ' '));
  }
}

TEST(EditorRun, AFileErrorWhileSavingEndsTheProgram) {
  RunSpec r = edit_run({"\"x\"", "F2", "\"lost\"", "Enter"});
  r.config->sstv_farve_txt = "NODIR\\";
  Result out = run_test::run_program(r);
  EXPECT_EQ(out.exit_code, 3);
  EXPECT_NE(out.output.find("Runtime error 3"), std::string::npos) << out.output;
}

// --- Help screens ---------------------------------------------------------------

// The texts of a screen area in order: each found in a row below the one before,
// from the given column.
void expect_in_order(const Result& out, int column, int first_row, int last_row, const std::vector<std::string>& texts) {
  int row = first_row;
  for (const auto& t : texts) {
    while (row <= last_row && screen_at(out, column, row).find(t) == std::string::npos) ++row;
    EXPECT_LE(row, last_row) << "\"" << t << "\" not found in order";
    if (row > last_row) return;
    ++row;
  }
}

TEST(EditorRun, AltHStepsThroughTheEightHelpScreens) {
  const std::vector<std::string> line_keys = {"F2 or aS: Save this setting", "F3: Copy line above",
                                              "F4: Insert text for picture", "F5: Insert emty line", "F6: Delete line"};
  const std::vector<std::string> file_keys = {"F2 or aS: Save this setting", "F1: Get new file", "", "", ""};
  const std::vector<std::string> text_panel = {
      "For text: S;C;B;X;Y;TTT", "Letter size scale 1..5", "Textcolor ", "Textbackground color",
      "    00 = black, 256 = transparent", "    When X and Y = 0 the text", "    is placed automatic",
      "Text you want to transmit", "F.ex.:  3;255;256;0;0;TEST", "QSO partner text: S;C;B;X;Y;@C",
      "Like text setting, but the", "text must be @C "};
  const std::vector<std::string> methods = {"    0: Overwrite old pixel", "    1: ", "    2: ", "    3: ", "    4: ",
                                            "    5: Overwrite if colorpix > 0"};
  const std::vector<std::string> size = {"%   Picture size", "    None:   Normal size", "    %xx: Picture size",
                                         "    %40: Picture size 40%"};
  const std::vector<std::string> picture =
      std::vector<std::string>{"For picture: #X;Y;P;FFF%()", "in pixel", "P   Pixel placement metode "} + methods + size +
      std::vector<std::string>{"()  Show in 3D "};
  const std::vector<std::string> depth =
      picture + std::vector<std::string>{"(-x):  Picture show in backgr.", "(x):   Picture show in foregr.",
                                         "Ex.:  (-3) or (2) ect. ", "Mix picture in 3D: #X;Y;P;##",
                                         "    See exempel to left"};
  auto mix = [](const std::string& options, const std::string& title, const std::string& name) {
    return std::vector<std::string>{"Drive and path", "for picture", "#000;000;0;D:\\TXPIC\\OPR.BMP" + options, title,
                                    "#000;000;0;D:\\TXPIC\\PICTURE1.BMP", "#000;240;0;D:\\TXPIC\\PICTURE2.BMP",
                                    "#000;000;0;" + name};
  };
  const auto bw_mix = mix("%60(4)", "Mix two picture and make B/W 3D effect:", "###");
  struct Screen {
    std::string numeral;
    std::vector<std::string> keys, panel, left;
  };
  const Screen screens[] = {
      {"I", line_keys, text_panel, {}},
      {"II", file_keys, text_panel, {"00;000;000;000;000;TEXT            "}},
      {"III", file_keys, picture + std::vector<std::string>{"    None No 3D", "Mix picture in 3D: ##", "    See next help screen"}, {}},
      {"IV", line_keys, depth, mix("%40(3)", "Mix two picture and make 3D effect:", "##")},
      {"V", line_keys, depth, bw_mix},
      {"VI", line_keys,
       {"For picture: #X;Y;P;FFF%~", "~   Rotate picture from 1..359°", "    None: no rotate", "    ~45 : Rotate 45°",
        "    ~210: Rotate 210°", "    Ex.:  ~30 or ~310 ect. "},
       bw_mix},
      {"VII", file_keys,
       {"For special effect", "@M  Pictures manipulation", "Number of sinus is:", "  5 = 5 sinus wave",
        "  9 = 9 sinus wave"},
       {"00,00;320,00;00,239;320,239;0,0;0,0@M"}},
      {"VIII",
       {"F2 or aS: Save this setting", "F1: Get new file", "F5: Erase buffer and new text",
        "F8: Erase all subsequent text", "F9: End edit and display"},
       std::vector<std::string>{"For picture move:", "@K: Keycommando ", "Pixel placement metode: "} + methods +
           std::vector<std::string>{"Your can move one screen part", "from one position too a new ",
                                    "position with this commando", "With this commando your can",
                                    "make some funny pictures"},
       {"Source low right pos. y", "000,239;320,479;000,000;0@K"}},
  };
  for (int k = 0; k <= 8; ++k) {
    const Screen& s = screens[k % 8];
    SCOPED_TRACE("screen " + s.numeral);
    Result out = run_test::run_program(edit_run(std::vector<std::string>(static_cast<size_t>(k), "Alt+H")));
    ASSERT_EQ(out.exit_code, 0) << out.output;
    keep_shot(out, "help" + std::to_string(k + 1));
    const std::string title = "SETTING CRITERION:  (Screen " + s.numeral + ")";
    EXPECT_EQ(screen_at(out, 43, 1, title.size() + 1), title + " ");
    EXPECT_EQ(screen_at(out, 15, 1, 18), "EDIT TRANSMIT DATE");
    EXPECT_EQ(screen_at(out, 1, 4, 13), "Key commando:");
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(screen_at(out, 1, static_cast<int>(21 + i), 41), s.keys[i] + std::string(41 - s.keys[i].size(), ' '));
    EXPECT_EQ(screen_at(out, 43, 25), "aQ: EXIT           aH: More help      ");
    expect_in_order(out, 43, 2, 24, s.panel);
    expect_in_order(out, 1, 6, 20, s.left);
    // The bar beside the lines, except where an example stands over it.
    for (int row = 2; row <= 20; ++row) {
      if (screen_at(out, 1, row, 40).find_first_not_of(" _") == std::string::npos || row < 6) {
        EXPECT_EQ(screen_at(out, 41, row, 1), "│") << row;
      }
    }
  }
}

// --- From the file list -----------------------------------------------------------

TEST(EditorRun, F10InTheListEditsTheScriptAndSavesItUnderItsName) {
  RunSpec r = pick({"Down", "F10", "\"!\"", "Down", "End", "\"@g4\"", "F2", "Enter", "F1", "Esc"}, {"--do=transmit"});
  r.files["TX/AAA.STX"] = "1;255;256;0;0;A\r\n";
  r.files["TX/BBB.STX"] = "1;255;256;0;0;B\r\n#0;0;0;TXPIC\\X.BMP\r\n";
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["1.step"], "list");
  EXPECT_EQ(out.state["2.step"], "edit");
  EXPECT_EQ(out.state["2.selection"], "BBB.STX");
  EXPECT_EQ(key_of(out, 2), "scan 59");
  // F1 goes back to the list, which keeps its cursor.
  EXPECT_EQ(out.state["3.step"], "list");
  EXPECT_EQ(key_of(out, 3), "Q");
  // The first line is edited where the cursor stands at the start: at its end.
  EXPECT_EQ(out.file("TX/BBB.STX"), script_bytes({"1;255;256;0;0;B!", "000,000;320,239;030,04@G"}));
  EXPECT_EQ(out.file("TX/AAA.STX"), "1;255;256;0;0;A\r\n");

  // The lines as the editor first shows them.
  RunSpec shown = pick({"Down", "F10"}, {"--do=transmit"});
  shown.files = r.files;
  Result screen = run_test::run_program(shown);
  EXPECT_EQ(screen_at(screen, 1, 3, 20), "Filename: BBB.STX   ");
  EXPECT_EQ(shown_line(screen, 1), "1;255;256;0;0;B");
  EXPECT_EQ(shown_line(screen, 2), "#0;0;0;TXPIC\\X.BMP");
  EXPECT_EQ(shown_line(screen, 3), "");
}

TEST(EditorRun, F9InTheListStartsANewScript) {
  RunSpec r = pick({"F9", "\"new one\"", "F2"}, {"--do=transmit"});
  r.files["TX/AAA.STX"] = "1;255;256;0;0;A\r\n";
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // The name field is empty: nothing to offer.
  EXPECT_EQ(screen_at(out, 1, 3, 20), "Filename:           ");
  EXPECT_EQ(shown_line(out, 1), kText + "new one");
  for (int k = 2; k <= 15; ++k) EXPECT_EQ(shown_line(out, k), "") << k;

  r.keys.push_back("+0.1 \"bbb\"");
  r.keys.push_back("+0.1 Enter");
  r.keys.push_back("+0.1 F1");
  Result saved = run_test::run_program(r);
  EXPECT_EQ(saved.state["2.selection"], "BBB.STX");
  EXPECT_EQ(saved.file("TX/BBB.STX"), script_bytes({kText + "new one"}));
}

TEST(EditorRun, InsertStaysOnFromOneCallToTheNext) {
  // Call 1 turns insert on and leaves; call 2 inserts in front of "bc".
  Result out = run_test::run_program(
      edit_run({"Ins", "F1", "\"bc\"", "Home", "\"a\"", "F1"}, {"--calls=2"}));
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["1.insert"], "1");
  EXPECT_EQ(table_of(out, 2)[0], kText + "abc");
  Result shown = run_test::run_program(edit_run({"Ins"}));
  EXPECT_EQ(screen_at(shown, 76, 1, 3), "INS");
  Result off = run_test::run_program(edit_run({"Ins", "Ins"}));
  EXPECT_EQ(screen_at(off, 76, 1, 3), "   ");
}

}  // namespace
