// The pieces of the picture show: which names a show takes and in which
// order, the grid cells, the random order, and the renames carried out
// after the show.
#include <algorithm>
#include <numeric>
#include <set>

#include "core/random.h"
#include "viewers/viewers_fixture.h"

namespace vorda::test {
namespace {

// Checks the show's parts one at a time, without running a show. The tests work through
// program-wide state that is reset before each of them: picture_show.directory names the folder,
// and build_picture_list leaves its names in saving.name_list and their count in
// picture_show.listed. The two helpers turn a list or a folder into a plain container, so that one
// comparison also catches a name too many.
class Show : public ViewersTest {
 protected:
  std::vector<std::string> listed() const {
    return std::vector<std::string>(saving.name_list.begin(),
                                    saving.name_list.begin() + static_cast<long>(picture_show.listed));
  }
  std::set<std::string> files_in(const fs::path& d) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
    return names;
  }
};

// A name is compared with each bound only over that bound's own length. MOV002.BMP counts as
// MOV002 against the stop MOV003 and is shown; ZZ00.BMP counts as Z against the stop Z and passes,
// while [ comes right after Z in the character order and fails.
TEST_F(Show, StartAndStopNamesAreComparedOnTheirOwnLength) {
  struct Case {
    const char *name, *start, *stop;
    bool random, shown;
  } cases[] = {
      {"-SNAP-00.BMP", "-", "Z", false, true},
      {"AB00.BMP", "-", "Z", false, true},
      {"ZZ00.BMP", "-", "Z", false, true},   // only the first character counts
      {"-MSAT000.BMP", "-", "-", false, true},
      {"AB000.BMP", "-", "-", false, false},  // mode 7's default shows the automatic saves only
      {"MOV002.BMP", "MOV002", "MOV003", false, true},
      {"MOV004.BMP", "MOV002", "MOV003", false, false},
      {"MOV001.BMP", "MOV002", "MOV003", false, false},
      {"[X.BMP", "-", "Z", false, false},
      {"ZZ00.BMP", "RANDOM", "", true, true},
      {"", "RANDOM", "", true, false},        // deleted or marked for renaming
      {"", "-", "Z", false, false},
      {"NOTE.TXT", "-", "Z", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passes_filter(c.name, c.start, c.stop, c.random), c.shown) << c.name << " " << c.start;
}

TEST_F(Show, PictureListHoldsTheSortedBmpNamesOfTheDirectory) {
  for (const char* n : {"B00.BMP", "A00.BMP", "MOV001.BMP", "MOVX.BMP", "X.TXT", "-SNAP-00.BMP"})
    put_file(std::string("PICS/") + n, solid16(4, 2, 1));
  fs::create_directories(dir / "PICS" / "D.BMP");  // a folder is no picture
  picture_show.directory = "PICS\\";
  // Argument 0 leaves out the names that begin with MOV and argument 1 takes only those. The minus
  // sign sorts before the letters, so the automatic save comes first.
  EXPECT_EQ(build_picture_list(0), 3u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"-SNAP-00.BMP", "A00.BMP", "B00.BMP"}));
  EXPECT_EQ(build_picture_list(1), 2u);
  EXPECT_EQ(listed(), (std::vector<std::string>{"MOV001.BMP", "MOVX.BMP"}));
  // The longer list before had B00.BMP in this slot; a shorter one must not leave it behind.
  EXPECT_TRUE(saving.name_list[2].empty());

  // More pictures than the table holds: the first names in order are kept.
  picture_show.directory = "MANY\\";
  // Created in falling order, so that the order of creation cannot pass for sorting. Of the 300
  // names 289 fit, and P289 to P299 are dropped.
  for (int i = 299; i >= 0; --i) {
    char n[16];
    std::snprintf(n, sizeof n, "MANY/P%03d.BMP", i);
    put_file(n, {});
  }
  EXPECT_EQ(build_picture_list(0), 289u);
  EXPECT_EQ(saving.name_list[0], "P000.BMP");
  EXPECT_EQ(saving.name_list[288], "P288.BMP");
}

TEST_F(Show, RandomOrderTakesEveryPositionOnceAndFollowsTheSeed) {
  for (size_t n : {0u, 1u, 2u, 37u, 289u}) {
    seed_random(1234);
    std::vector<uint16_t> order = random_order(n);
    std::vector<uint16_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint16_t> all(n);
    // Sorted, the order must be exactly 0 to n − 1, which rules out a repeated and a missing
    // position at once; for n = 0 both sides are empty.
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << n;
  }
  seed_random(77);
  const auto a = random_order(37);
  seed_random(77);
  EXPECT_EQ(random_order(37), a);
  seed_random(78);
  EXPECT_NE(random_order(37), a);
}

// p counts from 1, left to right and then down. Layout 16 has cells of 160 × 120, so p 5 opens the
// second row at (0, 120) and p 16 lies at (3 × 160, 3 × 120). Layout 36 steps 640 / 6 = 106
// across, rounded down, which puts its sixth column at 5 × 106 = 530.
TEST_F(Show, GridCellsFollowTheLayoutTable) {
  struct Case {
    uint8_t layout, mode, p;
    int x, y;
  } cases[] = {
      {4, 27, 1, 0, 0},      {4, 27, 2, 320, 0},    {4, 27, 4, 320, 240},
      {16, 27, 5, 0, 120},   {16, 27, 16, 480, 360},
      {36, 27, 6, 530, 0},   {36, 27, 7, 0, 80},    {36, 27, 36, 530, 400},
      {6, 7, 3, 420, 0},     {6, 7, 4, 0, 240},     {6, 7, 6, 420, 240},
      {1, 7, 1, 0, 15},      {1, 27, 1, 0, 0},      {0, 15, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // No cell starts at −1, so a coordinate that is never set fails the test.
    int x = -1, y = -1;
    cell_corner(c.layout, c.mode, c.p, x, y);
    EXPECT_EQ(x, c.x) << int(c.layout) << " p " << int(c.p);
    EXPECT_EQ(y, c.y) << int(c.layout) << " p " << int(c.p);
  }
}

TEST_F(Show, DirectoryOfTheShowByModeAndSource) {
  // Every setting gets a different folder name, so that a mix-up between two of them shows.
  config.fax_bw_modtage = "FAX\\";
  config.geostationary = "GEO\\";
  config.orbitalfiler = "ORB\\";
  config.sstv_bw_modtage = "BW\\";
  config.fax_farve_modtage = "CFAX\\";
  config.sstv_farve_modtage = "COL\\";
  config.TX_billedfiler = "TX\\";
  struct Case {
    uint8_t source, mode;
    const char* dir;
  } cases[] = {{0, 1, "FAX\\"},  {0, 6, "FAX\\"},   {0, 7, "GEO\\"},  {0, 8, "ORB\\"},
               {0, 15, "BW\\"},  {0, 17, "CFAX\\"}, {0, 22, "CFAX\\"}, {0, 25, "COL\\"},
               {0, 30, "COL\\"}, {0, 34, "COL\\"},  {0, 16, "BW\\"},     {1, 27, "TX\\"}};
  for (const Case& c : cases)
    EXPECT_EQ(show_directory_for(c.source, c.mode), c.dir) << int(c.source) << " " << int(c.mode);
  EXPECT_TRUE(offers_grid_choice(26));
  EXPECT_FALSE(offers_grid_choice(34));
  EXPECT_FALSE(offers_grid_choice(25));
}

TEST_F(Show, RenamesAreCarriedOutInTheShowDirectoryWithTheNextFreeNumber) {
  const std::vector<std::string> pictures = {"ABC00.BMP", "DEF00.BMP", "G00.BMP", "H00.BMP",
                                             "I00.BMP",   "J00.BMP",   "K00.BMP", "L00.BMP"};
  for (const auto& n : pictures) put_file("PICS/" + n, solid16(4, 2, 7));
  for (int k = 0; k < 100; ++k) put_file("PICS/FULL" + number_text(k, 2) + ".BMP", {});
  // The colour SSTV folder holds the same names: it must not be touched.
  config.sstv_farve_modtage = "COL\\";
  put_file("COL/ABC00.BMP", solid16(4, 2, 9));
  picture_show.directory = "PICS\\";
  write_host_text(dir / "RENAME.TXT",
                  "ABC00.BMP;XY\r\n"      // → XY00.BMP
                  "DEF00.BMP;XY\r\n"      // → XY01.BMP, XY00 exists by now
                  "GONE.BMP;QQ\r\n"       // deleted during the show: skipped
                  "G00.BMP;TOOLONGX\r\n"  // not a DOS name with its number: skipped
                  "H00.BMP;..\\X\r\n"     // a path: skipped
                  "I00.BMP;\r\n"          // Esc at the prompt: skipped
                  "J00.BMP\r\n"           // no new name
                  "K00.BMP;FULL\r\n"      // 00..99 taken: number 100
                  "L00.BMP;M.BMP\r\n"     // "M.BMP00": no picture name
                  "\r\n;\r\n");
  carry_out_renames();
  // The request file goes away even though some of its lines were skipped, so they are not tried
  // again.
  EXPECT_FALSE(fs::exists(dir / "RENAME.TXT"));
  // Skipped pictures are expected under their old names.
  std::set<std::string> want = {"XY00.BMP", "XY01.BMP", "G00.BMP", "H00.BMP", "I00.BMP",
                                "J00.BMP",  "FULL100.BMP", "L00.BMP"};
  for (int k = 0; k < 100; ++k) want.insert("FULL" + number_text(k, 2) + ".BMP");
  EXPECT_EQ(files_in(dir / "PICS"), want);
  // Colour 7 marks the pictures of PICS and 9 the one in COL, so the content tells where a file
  // came from.
  EXPECT_EQ(file("PICS/XY00.BMP"), solid16(4, 2, 7));
  EXPECT_EQ(files_in(dir / "COL"), std::set<std::string>{"ABC00.BMP"});

  // No request file: nothing happens.
  carry_out_renames();
  EXPECT_EQ(files_in(dir / "PICS").size(), want.size());
}

// The lowest free number is taken, not the one after the highest: OZ1ABD05 exists, yet OZ1ABD gets
// 00. Six characters and two digits fill the eight of a DOS name.
TEST_F(Show, RenameTargetNumbersAfterTheFirstSixCharacters) {
  picture_show.directory = "";
  put_file("OZ1ABC00.BMP", {});
  put_file("OZ1ABC01.BMP", {});
  put_file("OZ1ABD05.BMP", {});
  EXPECT_EQ(rename_target("", "OZ1ABC"), "OZ1ABC02.BMP");
  EXPECT_EQ(rename_target("", "OZ1ABD"), "OZ1ABD00.BMP");
  // Wildcards and a drive colon cannot be part of a file name here; the empty result means that
  // there is no target.
  EXPECT_EQ(rename_target("", "A*"), "");
  EXPECT_EQ(rename_target("", "A?B"), "");
  EXPECT_EQ(rename_target("", "C:X"), "");
}

}  // namespace
}  // namespace vorda::test
