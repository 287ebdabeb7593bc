// Whole-program runs of the view files and the catalog browser through
// tests/filepick: thumbnails generated from scripts and compared byte for
// byte with the layout worked out here from what the scripts draw; the grid
// of thumbnails, its pages, its frame and its keys read back from the
// answers and the screenshot; erasing from the grid against the whole drive.
#include <gtest/gtest.h>

#include <set>

#include "files/bmp.h"
#include "pc/graph.h"
#include "run/filepick_support.h"

namespace {

using namespace filepick_run;

// Twelve cells of 53 pixels make 636 of the screen's 640 columns, and twelve of 40 fill its 480
// lines. A full page therefore holds 144 cells and a half page 72.
constexpr int kCellW = 53, kCellH = 40;

// Low byte first, the order in which the view files and the BMP rows built below hold their 16-bit
// values.
void le16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

// A 53 × 40 view file of one colour.
std::string view_bytes(uint16_t colour) {
  // The header holds width and height less one, 52 and 39, and 53 × 40 pixels of two bytes follow:
  // 4 + 4240 = 4244 bytes, the size the tests below expect of generated files.
  std::string s;
  le16(s, kCellW - 1);
  le16(s, kCellH - 1);
  for (int i = 0; i < kCellW * kCellH; ++i) le16(s, colour);
  return s;
}

// A distinct colour for each script index.
uint16_t colour_of(int index) { return static_cast<uint16_t>((index * 97 + 1) & 0x7FFF); }

// Scripts S001.STX .. with view files, except those listed.
void add_catalog(RunSpec& r, int n, const std::set<int>& without_view = {}) {
  // Every script is added, but those in without_view get no view file, so the catalog has a name
  // without a thumbnail for them.
  add_scripts(r, n);
  for (int i = 1; i <= n; ++i)
    if (!without_view.count(i)) r.files[numbered("VIEW/S", i, ".ST!")] = view_bytes(colour_of(i));
}

RunSpec catalog_run(std::vector<std::string> keys, bool half_page, std::vector<std::string> args = {}) {
  args.insert(args.begin(), "--do=catalog");
  RunSpec r = pick(std::move(keys), std::move(args));
  // The grid's size follows this setting: 1 gives pages of 72 cells in the upper half of the
  // screen, 0 pages of 144.
  r.config->RX_pic_move = half_page ? 1 : 0;
  return r;
}

// The screenshot's pixel (x, y), 0xRRGGBB.
struct Shot {
  std::string bytes;
  // A screenshot that can't be opened leaves bytes empty, and graphics() then answers false.
  explicit Shot(const Result& out) {
    std::ifstream f(out.screenshot, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Bytes 18 and 19 are the low half of the BMP width, 0x0280 = 640. The cast matters where char
  // is signed: there the stored byte is negative and would never equal a plain 0x80.
  bool graphics() const { return bytes.size() >= 54 + 640 * 480 * 3 && bytes[18] == char(0x80) && bytes[19] == 2; }
  // BMP rows run from the bottom up, so line y is row 479 − y; 640 × 3 = 1920 bytes is a multiple
  // of four, so rows have no padding. Blue comes first in the file and ends up in the low byte.
  // There is no range check: x must be 0..639, y 0..479 and the screenshot a full graphics one.
  uint32_t at(int x, int y) const {
    const size_t p = 54 + static_cast<size_t>(479 - y) * 640 * 3 + static_cast<size_t>(x) * 3;
    return static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 16;
  }
  // Cells count from 0, row by row. Cell 14 is column 2, row 1, so its centre is (132, 60), well
  // away from the frame drawn on the cell's edges.
  uint32_t cell_centre(int k) const { return at(k % 12 * kCellW + 26, k / 12 * kCellH + 20); }
};

// Brings a 15-bit screen colour into the form Shot::at returns, so the two can be compared
// directly.
uint32_t rgb(uint16_t v) { return pc::graph::to_rgb888(v); }

// --- View files ------------------------------------------------------------

TEST(ViewFileRun, ThumbnailsAreTheWindowSampledAtEverySixthPixel) {
  RunSpec r = pick({"\"a\""}, {"--do=generate", "--start=1"});
  // A red window with a 100 × 60 picture at (40, 30).
  r.files["TX/VIEWA.STX"] = "005;000;000;320;239;@BRGB(100,0,0)\r\n#040;030;0;TXPIC\\PAT.BMP\r\n";
  // A step of one pixel in x changes red and a step in y changes blue, so a sample taken one pixel
  // off anywhere in the picture changes the view file.
  auto pattern = [](int x, int y) { return static_cast<uint16_t>(((x ^ y) & 31) << 10 | ((3 * x + y) & 31) << 5 | (y & 31)); };
  std::string bmp;
  const int pw = 100, ph = 60;
  {
    // The height goes in as the number of the last row, 59, although 60 rows follow. A row of 100
    // pixels is 200 bytes, a multiple of four, so none needs padding.
    const vorda::BmpHeader h = vorda::make_bmp_header(16, pw, ph - 1);
    bmp.assign(vorda::kBmpHeaderSize, '\0');
    vorda::encode_bmp_header(h, reinterpret_cast<uint8_t*>(bmp.data()));
    // The bottom row is stored first, as BMP files have it.
    for (int row = ph - 1; row >= 0; --row)
      for (int x = 0; x < pw; ++x) le16(bmp, pattern(x, row));
  }
  r.files["TXPIC/PAT.BMP"] = bmp;
  // The partners' line shows five placeholders, the same as five text lines.
  r.files["TX/VIEWB.STX"] = "5;255;20;0;0;@C\r\n";
  std::string five;
  for (int i = 1; i <= 5; ++i) five += "5;255;20;0;0;CALL-" + std::to_string(i) + "\r\n";
  r.files["TX/VIEWC.STX"] = five;
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(key_of(out), "scan 59");

  auto screen = [&](int x, int y) -> uint16_t {
    if (x >= 40 && x < 40 + pw && y >= 30 && y < 30 + ph) return pattern(x - 40, y - 30);
    if (x <= 320 && y <= 239) return 0x7C00;
    return 0;
  };
  std::string expected;
  le16(expected, 52);
  le16(expected, 39);
  for (int l = 1; l <= 40; ++l)
    for (int k = 1; k <= 53; ++k) le16(expected, screen(6 * k, 6 * l));
  const std::string view = out.file("VIEW/VIEWA.ST!");
  EXPECT_EQ(view.size(), 4244u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two 4 KB binary strings.
  EXPECT_TRUE(view == expected) << "the view file differs from the sampled window";

  const std::string b = out.file("VIEW/VIEWB.ST!"), c = out.file("VIEW/VIEWC.ST!");
  ASSERT_EQ(b.size(), 4244u);
  EXPECT_TRUE(b == c);
  // Two blank views would also be equal, so something other than zero has to follow the 4-byte
  // header.
  EXPECT_NE(b.find_first_not_of(std::string(1, '\0'), 4), std::string::npos) << "nothing drawn";
}

TEST(ViewFileRun, TheMenuOfAltG) {
  // The keys run out with the menu still open, so the screen read back is the menu itself. Down
  // has moved the cursor to the second script, which is why S names S002.
  RunSpec r = pick({"Down", "Alt+G"}, {"--do=transmit"});
  add_scripts(r, 3);
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  auto line = rows(out);
  EXPECT_EQ(line[5].substr(0, 61), centred("Generate viewfile for SSTV transmit catalog"));
  EXPECT_EQ(at(out, 10, 10, 33), "S: Generate viewfile for S002.STX");
  EXPECT_EQ(at(out, 10, 12, 48), "A: Generate viewfile for all SSTV transmit files");
  EXPECT_EQ(at(out, 10, 14, 8), "Q: Quit ");
  EXPECT_EQ(line[20].substr(0, 56), centred("Press key <S>, <A>, <Q> or <Esc> "));
}

TEST(ViewFileRun, OneScriptAllFromTheCursorOrNone) {
  struct Case {
    std::vector<std::string> keys;
    std::set<int> viewed;
    std::string abort;
  };
  // A takes the scripts from the cursor to the end, not the whole list: with four scripts and the
  // cursor on the second, S001 gets no view. Enter does not answer the menu; the A after it still
  // does. The last Esc of each case is for the list that comes back.
  const Case cases[] = {
      {{"Down", "Alt+G", "s", "Esc"}, {2}, "0"},
      {{"Down", "Alt+G", "Enter", "A", "Esc"}, {2, 3, 4}, "0"},
      {{"Down", "Alt+G", "q", "Esc"}, {}, "1"},
      {{"Down", "Alt+G", "Esc", "Esc"}, {}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    RunSpec r = pick(c.keys, {"--do=transmit"});
    add_scripts(r, 4);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(out.state["1.step"], "list");
    EXPECT_EQ(key_of(out, 1), "G");
    EXPECT_EQ(out.state["2.step"], "generate");
    EXPECT_EQ(key_of(out, 2), "scan 59");
    EXPECT_EQ(out.state["2.abort"], c.abort);
    // The transmit loop shows the list again, where Esc ends it.
    EXPECT_EQ(out.state["3.step"], "list");
    EXPECT_EQ(key_of(out, 3), "Q");
    // The drive must be as before plus the expected views. Their bytes are taken from the result,
    // so only their size is checked here; the content is checked by the sampling test above.
    auto expected = tree_before(r, out);
    for (int i : c.viewed) {
      std::string v = out.file(numbered("VIEW/S", i, ".ST!"));
      EXPECT_EQ(v.size(), 4244u) << i;
      expected[numbered("VIEW/S", i, ".ST!")] = v;
    }
    EXPECT_EQ(tree(out.drive), expected);
  }
}

// --- The grid ---------------------------------------------------------------

TEST(CatalogRun, CellsAndPages) {
  struct Case {
    int names;
    bool half;  // 72 a page
    std::vector<std::string> keys;
    int page_first;
    std::vector<std::string> args = {};
    std::set<int> without_view = {};
  };
  // Leaves views for S001 to S050 only, fewer than the 72 cells of a page, so PgDn has to stay on
  // the first page although there are 100 scripts.
  std::set<int> beyond50;
  for (int i = 51; i <= 100; ++i) beyond50.insert(i);
  // A page starts at 1 plus a multiple of the page size, and PgDn past the last one changes
  // nothing: 288 names at 72 a page start at 1, 73, 145 and 217, and a fourth PgDn stays at 217.
  // Exactly 72 names give no second page.
  const Case cases[] = {
      {1, false, {}, 1},
      {72, true, {"PgDn"}, 1},
      {73, true, {"PgDn"}, 73},
      {73, true, {"PgDn", "PgDn"}, 73},
      {73, true, {"PgDn", "PgUp"}, 1},
      {144, false, {"PgDn"}, 1},
      {145, false, {"PgDn"}, 145},
      {145, false, {"PgDn", "PgUp"}, 1},
      // Every page of 72 can be reached, also beyond the second.
      {145, true, {"PgDn", "PgDn"}, 145},
      {288, true, {"PgDn", "PgDn", "PgDn", "PgDn"}, 217},
      // From the list's cursor on.
      {100, true, {"PgUp"}, 30, {"--start=30"}},
      // Fewer view files than a page: no paging.
      {100, true, {"PgDn"}, 1, {}, beyond50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.names) + (c.half ? " half " : " full ") + ::testing::PrintToString(c.keys));
    std::vector<std::string> keys = c.keys;
    // Enter without any cursor key takes the first cell, so the selection must be the first script
    // of the page.
    keys.push_back("Enter");
    RunSpec r = catalog_run(keys, c.half, c.args);
    add_catalog(r, c.names, c.without_view);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    const int per = c.half ? 72 : 144;
    // The scripts expected in the cells, in order: those without a view are passed over and take
    // up no place, and the list stops at a full page. With 145 names and the page starting at 145
    // it is that one script alone.
    std::vector<int> shown;
    for (int i = c.page_first; i <= c.names && static_cast<int>(shown.size()) < per; ++i)
      if (!c.without_view.count(i)) shown.push_back(i);
    std::string expected;
    for (int i : shown) expected += (expected.empty() ? "" : ",") + std::to_string(i);
    EXPECT_EQ(out.state["1.catalog_page"], std::to_string(c.page_first));
    EXPECT_EQ(out.state["1.catalog_cells"], expected);
    EXPECT_EQ(key_of(out), "scan 67");
    EXPECT_EQ(out.state["1.selection"], numbered("S", c.page_first, ".STX"));
    Shot shot(out);
    ASSERT_TRUE(shot.graphics());
    const int drawn = static_cast<int>(shown.size());
    EXPECT_EQ(shot.cell_centre(drawn - 1), rgb(colour_of(shown.back())));
    if (drawn > 1) {
      EXPECT_EQ(shot.cell_centre(1), rgb(colour_of(shown[1])));
    }
    // The cells after the last thumbnail are empty, whatever the page before showed.
    if (drawn < per) {
      // Cells count from 0, so number `drawn` is the first one after the last thumbnail.
      EXPECT_EQ(shot.cell_centre(drawn), 0u);
    }
  }
}

TEST(CatalogRun, AScriptWithoutViewFileGetsNoCell) {
  // The third cell holds S004 because S003 has no view. Name and thumbnail must move up together,
  // which the selection and the colour below check separately.
  RunSpec r = catalog_run({"Right", "Right", "Enter"}, false);
  add_catalog(r, 5, {3});
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state["1.catalog_cells"], "1,2,4,5");
  EXPECT_EQ(out.state["1.selection"], "S004.STX");
  Shot shot(out);
  EXPECT_EQ(shot.cell_centre(2), rgb(colour_of(4)));

  // No view file at all: nothing to choose from, back to the list.
  RunSpec none = catalog_run({"Enter"}, false);
  add_scripts(none, 3);
  Result back = run_test::run_program(none);
  ASSERT_EQ(back.exit_code, 0) << back.output;
  EXPECT_EQ(key_of(back), "scan 59");
  EXPECT_EQ(back.state["1.abort"], "1");
  EXPECT_EQ(back.state["1.selection"], "");
}

TEST(CatalogRun, TheFrameMovesWithinTheGrid) {
  struct Case {
    int names;
    bool half;
    std::vector<std::string> keys;
    std::string cell, selection;
  };
  // More steps than the grid has, to run into its edges: 13 Rights stop in column 11, 13 Downs in
  // row 11 of a full page, and 7 Downs in row 5 of a half page.
  const std::vector<std::string> right13(13, "Right"), down13(13, "Down"), down7(7, "Down");
  // The cell is given as column,row from 0, and the script number is row × 12 + column + 1: "2,1"
  // is S015, "0,11" is S133 and "0,5" is S061.
  const Case cases[] = {
      {30, false, {"Right", "Right", "Down"}, "2,1", "S015.STX"},
      {30, false, right13, "11,0", "S012.STX"},
      {200, false, down13, "0,11", "S133.STX"},
      {100, true, down7, "0,5", "S061.STX"},
      {30, false, {"Down", "Up", "Up", "Left"}, "0,0", "S001.STX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    std::vector<std::string> keys = c.keys;
    keys.push_back("Enter");
    RunSpec r = catalog_run(keys, c.half);
    add_catalog(r, c.names);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(out.state["1.catalog_cell"], c.cell);
    EXPECT_EQ(out.state["1.selection"], c.selection);
    // The frame: the chosen cell's edges white, the first cell's black again.
    Shot shot(out);
    // stoi stops at the comma, so the first call reads the column only.
    const int col = std::stoi(c.cell), row = std::stoi(c.cell.substr(c.cell.find(',') + 1));
    EXPECT_EQ(shot.at(col * kCellW, row * kCellH + 20), 0xFFFFFFu);
    EXPECT_EQ(shot.at(col * kCellW + kCellW - 1, row * kCellH + 20), 0xFFFFFFu);
    // In cell 0,0 the left edge is the frame itself, so black is expected there only once the
    // frame has moved away.
    if (col || row) {
      EXPECT_EQ(shot.at(0, 20), 0u);
    }
  }
}

TEST(CatalogRun, LeavingKeysAndTheCellKeptForTheNextCall) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> args;
    std::string key, selection, abort, table1, second_selection;
  };
  // F10 also puts a text line with the script's name into table 1. In the last case the second
  // call gets nothing but Enter and still returns S002, which shows that the cell was kept from
  // the first call.
  const Case cases[] = {
      {{"Right", "Enter"}, {}, "scan 67", "S002.STX", "0", "", ""},
      {{"Right", "F10"}, {}, "scan 68", "S002.STX", "0", "1;255;256;0;0;S002", ""},
      {{"Right", "Esc"}, {}, "scan 59", "", "1", "", ""},
      {{"Right", "q"}, {}, "scan 59", "", "1", "", ""},
      // An empty cell: Enter finds no script and the page is drawn again.
      {{"Right", "Right", "Right", "Enter", "Left", "Enter"}, {}, "scan 67", "S003.STX", "0", "", ""},
      {{"Right", "Enter", "Enter"}, {"--calls=2"}, "scan 67", "S002.STX", "0", "", "S002.STX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    RunSpec r = catalog_run(c.keys, false, c.args);
    add_catalog(r, 3);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(key_of(out), c.key);
    EXPECT_EQ(out.state["1.selection"], c.selection);
    EXPECT_EQ(out.state["1.abort"], c.abort);
    EXPECT_EQ(out.state["1.table1"], c.table1);
    EXPECT_EQ(out.state["2.selection"], c.second_selection);
    // None of these ways out may create, change or remove a file.
    EXPECT_EQ(tree(out.drive), tree_before(r, out));
  }
}

TEST(CatalogRun, HelpAndScriptTextBesideAHalfPage) {
  RunSpec r = catalog_run({"Right"}, true);
  add_catalog(r, 3);
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  Shot shot(out);
  // Both corners are included. Counting pixels of one colour shows that text is there without
  // depending on the shape of the letters.
  auto count = [&](int x1, int y1, int x2, int y2, uint32_t colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += shot.at(x, y) == colour;
    return n;
  };
  // Six help lines in white, the name in yellow, the script's line in green.
  for (int i = 1; i <= 6; ++i) EXPECT_GT(count(330, 240 + 10 * i, 639, 247 + 10 * i, 0xFFFFFF), 20) << i;
  EXPECT_GT(count(325, 320, 639, 327, rgb(0x7FE0)), 50);
  EXPECT_GT(count(325, 330, 639, 337, rgb(0x03E0)), 50);
  // The script has a single line, so no green may appear below it.
  EXPECT_EQ(count(325, 340, 639, 479, rgb(0x03E0)), 0);
}

// --- Erasing from the grid ------------------------------------------------------

RunSpec erase_catalog(std::vector<std::string> keys) {
  RunSpec r = catalog_run(std::move(keys), false);
  add_catalog(r, 3);
  // S002 names two pictures, the second with a %50 after its name, so erasing it has to ask about
  // P1 and P2. No script set here names P3, which must survive every case.
  r.files["TX/S002.STX"] = "#0;0;0;TXPIC\\P1.BMP\r\n#0;0;0;TXPIC\\P2.BMP%50\r\n1;255;256;0;0;TWO\r\n";
  r.files["TX/OZ1ABC01.STX"] = "#0;0;0;TXPIC\\P1.BMP\r\n";
  r.files["VIEW/OZ1ABC01.ST!"] = view_bytes(0x1234);
  // Each picture file holds its own path, so comparing the drive's tree can tell one from another.
  for (const char* p : {"TXPIC/P1.BMP", "TXPIC/P2.BMP", "TXPIC/P3.BMP"}) r.files[p] = p;
  return r;
}

TEST(CatalogRun, AltDTakesTheScriptItsViewAndTheChosenPicturesOnly) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::set<std::string> gone;
    bool crossed;
  };
  // Sorted: OZ1ABC01, S001, S002, S003; S002 sits in the third cell.
  const Case cases[] = {
      {"all asked", {"Right", "Right", "Alt+D", "y", "y", "y", "n", "Esc"},
       {"TX/S002.STX", "VIEW/S002.ST!", "TXPIC/P1.BMP"}, true},
      {"the script kept, its view taken", {"Right", "Right", "Alt+D", "e", "y", "n", "n", "Esc"},
       {"VIEW/S002.ST!"}, true},
      {"no", {"Right", "Right", "Alt+D", "n", "y", "y", "Esc"}, {}, false},
      {"the call's script", {"Alt+D", "y", "y", "y", "Esc"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec r = erase_catalog(c.keys);
    Result out = run_test::run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    auto expected = tree_before(r, out);
    for (const auto& g : c.gone) expected.erase(g);
    EXPECT_EQ(tree(out.drive), expected);
    EXPECT_EQ(key_of(out), "scan 59");
    // The cross: the middle of the cell white where the two diagonals meet.
    Shot shot(out);
    const int cell = c.what == "the call's script" ? 0 : 2;
    const int x = cell * kCellW + 26, y = 19;
    const bool white = shot.at(x, y) == 0xFFFFFF || shot.at(x, y + 1) == 0xFFFFFF;
    EXPECT_EQ(white, c.crossed);
  }
}

TEST(CatalogRun, TheEraseDialogInTheLowerRightQuarter) {
  // The keys end at the open question, so the screenshot shows the dialog, and nothing may have
  // been erased yet.
  RunSpec r = erase_catalog({"Right", "Right", "Alt+D"});
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  Shot shot(out);
  int white = 0, help = 0;
  for (int y = 240; y < 480; ++y)
    for (int x = 320; x < 640; ++x) {
      white += shot.at(x, y) == 0xFFFFFF;
      help += shot.at(x, y) == rgb(0x1BE0);
    }
  EXPECT_GT(white, 100);  // the title and the question
  EXPECT_GT(help, 100);   // three lines of key help
  EXPECT_EQ(tree(out.drive), tree_before(r, out));
}

TEST(CatalogRun, AltPSavesTheWholeScreenAndTheCellsStillNameTheirScripts) {
  // A call-type name makes the save list its directory into name_list.
  RunSpec r = catalog_run({"Right", "Alt+P", "\"CAT\"", "Enter", "Enter"}, false);
  add_catalog(r, 3);
  Result out = run_test::run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // 481 rows of 640 two-byte pixels, 1280 bytes each, after the 54-byte header.
  EXPECT_EQ(out.file("TX/CAT00.BMP").size(), 54u + 481u * 1280u);
  // The first Enter ends the name and the second chooses the cell, which must still give S002
  // after the save has filled name_list with other names.
  EXPECT_EQ(out.state["1.selection"], "S002.STX");
  EXPECT_EQ(key_of(out), "scan 67");
  EXPECT_EQ(out.state["1.context"], "1");
}

}  // namespace
