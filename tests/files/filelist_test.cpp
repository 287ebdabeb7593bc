// The file list's building blocks on the virtual PC: which names a listing
// keeps and how it sorts and caps them, how a name is shown, view-file
// names, the pictures a script names, and the graphics erase dialog of the
// catalog browser (keys in, files and screen out).
#include "files_fixture.h"

#include <set>

#include "files/filelist.h"

namespace vorda::test {
namespace {

class FileListTest : public FilesTest {
 protected:
  void touch(const std::string& host_name, const std::string& content = "x") const {
    write_host_text(dir / host_name, content);
  }
  // Every file under C:, with its path relative to it.
  std::set<std::string> tree() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
    return out;
  }
  std::vector<std::string> listed(size_t count) const {
    return std::vector<std::string>(saving.name_list.begin() + 1,
                                    saving.name_list.begin() + 1 + static_cast<std::ptrdiff_t>(count));
  }
};

TEST_F(FileListTest, KeepsOnlyNamesTheListCanShowSortedAfterABlankEntry) {
  for (const char* n : {"B.BMP", "1.BMP", "!X.BMP", "-SNAP-00.BMP", "AB.BMP", "AA.TXT", "NODOT",
                        "Z_1.BMP", "+PLUS.BMP"})
    touch(std::string("TX/") + n);
  fs::create_directories(dir / "TX" / "SUB.DIR");
  bool more = true;
  size_t n = list_names("TX\\", "*.*", &more);
  EXPECT_FALSE(more);
  // The "." must stand third or later (not in 1.BMP or B.BMP), the first
  // character from "-" on ("!" and "+" sort below it); folders are no
  // pictures or scripts.
  EXPECT_EQ(listed(n), (std::vector<std::string>{"-SNAP-00.BMP", "AA.TXT", "AB.BMP", "Z_1.BMP"}));
  EXPECT_EQ(saving.name_list[0], std::string(10, ' '));
  EXPECT_EQ(saving.name_list[n + 1], std::string(10, ' '));
}

TEST_F(FileListTest, HoldsAt288NamesAndSaysWhenMoreWereLeftOut) {
  struct Case { int files; size_t listed; bool more; };
  for (Case c : {Case{288, 288, false}, Case{289, 288, true}}) {
    SCOPED_TRACE(c.files);
    fs::remove_all(dir / "TX");
    fs::create_directories(dir / "TX");
    for (int i = 0; i < c.files; ++i) {
      touch("TX/S" + std::to_string(1000 + c.files - i) + ".STX");  // made in reverse order
    }
    bool more = false;
    size_t n = list_names("TX\\", "*.STX", &more);
    EXPECT_EQ(n, c.listed);
    EXPECT_EQ(more, c.more);
    // Sorted within what was kept.
    EXPECT_TRUE(std::is_sorted(saving.name_list.begin() + 1, saving.name_list.begin() + 1 + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST_F(FileListTest, ShowsNamesInFifteenColumns) {
  EXPECT_EQ(list_display_name("ABC.STX"), "ABC.STX        ");
  // Names with "_": characters 1-6, a space, 7-8 and 10-11.
  EXPECT_EQ(list_display_name("ABCDEF_1.BMP"), "ABCDEF _1BM    ");
  EXPECT_EQ(list_display_name("A_B.C"), "A_B.C          ");
  EXPECT_EQ(list_display_name(std::string(10, ' ')), std::string(15, ' '));
}

TEST_F(FileListTest, ViewFileNamesAndCallsign) {
  EXPECT_EQ(view_file_name("ABC.STX"), "ABC.ST!");
  EXPECT_EQ(view_file_name("ABC.ST"), "ABC.S!");
  EXPECT_EQ(view_file_name(""), "");
  config.call = "oz1abc";
  EXPECT_TRUE(holds_callsign("OZ1ABC01.STX"));
  EXPECT_TRUE(holds_callsign("C:\\TXPIC\\OZ1ABC.BMP"));
  EXPECT_FALSE(holds_callsign("OZ1AB.STX"));
  config.call.clear();
  EXPECT_FALSE(holds_callsign("OZ1ABC01.STX"));
}

TEST_F(FileListTest, APictureLineNamesTheFileWithoutItsOptions) {
  touch("A.STX",
        "#000;000;0;D:\\TXPIC\\OPR.BMP%40(3)\r\n"
        "#10;20;1;PIC.GIF~90\r\n"
        "#0;0;0;*%50\r\n"                 // the last received picture: not a file of the script
        "3;255;256;0;0;TEST\r\n"          // text
        "#0;0;\r\n"                       // too few fields
        "#000;000;0;##\r\n"
        "1;255;5;170;230;#NAME.BMP\r\n"); // holds "#": its fourth field on is taken too
  EXPECT_EQ(script_picture_paths("A.STX"),
            (std::vector<std::string>{"D:\\TXPIC\\OPR.BMP", "PIC.GIF", "##", "170;230;#NAME.BMP"}));
  EXPECT_TRUE(script_picture_paths("MISSING.STX").empty());
}

// The catalog browser's dialog: keys answer the questions in the lower
// right quarter; the files the answers name go, and nothing else.
class GraphicsErase : public FileListTest {
 protected:
  void SetUp() override {
    FileListTest::SetUp();
    config.call = "OZ1ABC";
    config.viewdir = "VIEW\\";
    fs::create_directories(dir / "VIEW");
    fs::create_directories(dir / "TX");
    fs::create_directories(dir / "PICS");
    touch("TX/ABC.STX", "#0;0;0;PICS\\ONE.BMP%50\r\n#0;0;0;PICS\\TWO.BMP\r\n#0;0;0;PICS\\OZ1ABC.BMP\r\n");
    touch("TX/OTHER.STX");
    touch("VIEW/ABC.ST!");
    touch("VIEW/OTHER.ST!");
    for (const char* p : {"PICS/ONE.BMP", "PICS/TWO.BMP", "PICS/OZ1ABC.BMP", "PICS/THREE.BMP"}) touch(p);
  }
  EraseResult erase(const std::vector<std::string>& keys) {
    script(keys);
    return erase_transmit_picture("TX\\", "ABC.STX");
  }
};

TEST_F(GraphicsErase, YesToEachQuestionTakesTheScriptItsViewAndTheChosenPicture) {
  auto before = tree();
  auto shots = snap_at({0.05, 0.12, 0.17});
  EraseResult r = erase({"y", "y", "n", "y"});
  EXPECT_TRUE(r.file);
  EXPECT_TRUE(r.view);
  for (const char* gone : {"TX/ABC.STX", "VIEW/ABC.ST!", "PICS/TWO.BMP"}) before.erase(gone);
  // OZ1ABC.BMP holds the callsign: never asked for, never erased.
  EXPECT_EQ(tree(), before);

  ASSERT_EQ(shots->shots.size(), 3u);
  const int x = 330, y0 = 270;
  EXPECT_TRUE(shows_text(shots->shots[0], x, 250, "ERASE TRANSMITTINGPICTURE"));
  EXPECT_TRUE(shows_text(shots->shots[0], x, y0, "Erase file ABC.STX Y/N/E : "));
  EXPECT_TRUE(shows_text(shots->shots[0], x, y0 + 170, "Y: Delete \"STX\" file and continiue"));
  EXPECT_TRUE(shows_text(shots->shots[1], x, y0, "Erase file ABC.STX Y/N/E : y"));
  EXPECT_TRUE(shows_text(shots->shots[1], x, y0 + 10, "Erase view: VIEW\\ABC.ST! Y/N : "));
  EXPECT_TRUE(shows_text(shots->shots[1], x, y0 + 170, "Y: Delete view picture"));
  EXPECT_TRUE(shows_text(shots->shots[2], x, y0 + 20, "Erase picturefile: PICS\\ONE.BMP Y/N: "));
  EXPECT_TRUE(shows_text(shots->shots[2], x, y0 + 180, "N: Not delete picture file"));
}

TEST_F(GraphicsErase, AnswersThatKeepFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::set<std::string> gone;
    bool file, view;
  };
  const Case cases[] = {
      {"N ends at once", {"n"}, {}, false, false},
      {"Enter counts as N", {"Enter"}, {}, false, false},
      {"Esc ends at once", {"Esc"}, {}, false, false},
      {"E keeps the script, goes on", {"e", "y", "y", "y"}, {"VIEW/ABC.ST!", "PICS/ONE.BMP", "PICS/TWO.BMP"}, false, true},
      {"Alt+D is a yes", {"Alt+D", "n", "n", "n"}, {"TX/ABC.STX"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto before = tree();
    EraseResult r = erase(c.keys);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.view, c.view);
    for (const auto& g : c.gone) before.erase(g);
    EXPECT_EQ(tree(), before);
  }
}

TEST_F(GraphicsErase, ANameHoldingTheCallsignIsNeverErased) {
  touch("TX/OZ1ABC01.STX", "#0;0;0;PICS\\ONE.BMP\r\n");
  touch("VIEW/OZ1ABC01.ST!");
  auto before = tree();
  script({"y", "y", "y"});
  EraseResult r = erase_transmit_picture("TX\\", "OZ1ABC01.STX");
  EXPECT_FALSE(r.file);
  EXPECT_FALSE(r.view);
  EXPECT_EQ(tree(), before);
}

}  // namespace
}  // namespace vorda::test
