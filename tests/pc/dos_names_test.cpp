// From DOS names to host paths: drives, current directories, case, code
// page 865 letters, and every way a name might try to leave its drive.
#include "dos_fixture.h"

namespace dos_test {
namespace {

class DosNames : public DosFolder {
 protected:
  void SetUp() override {
    DosFolder::SetUp();
    put(in_root("pic001.bmp"), "one");
    put(in_root("Sub/inner.bmp"), "inner");
    put(in_root("LongFileName.bmp"), "long");
    put(outside + "/secret.txt", "secret");
  }
};

TEST_F(DosNames, NamesMapCaseInsensitivelyThroughCurrentDirectories) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"pic001.bmp", in_root("pic001.bmp")},
      {"PIC001.BMP", in_root("pic001.bmp")},
      {"C:\\SUB\\INNER.BMP", in_root("Sub/inner.bmp")},
      {"c:sub\\Inner.Bmp", in_root("Sub/inner.bmp")},
      {"SUB\\..\\PIC001.BMP", in_root("pic001.bmp")},
      {".\\SUB\\.\\INNER.BMP", in_root("Sub/inner.bmp")},
      {"C:\\", root},
      // A new name is spelled in upper case on the host; long parts are cut to 8.3.
      {"sub\\new.txt", in_root("Sub/NEW.TXT")},
      {"ABCDEFGHIJ.BMPX", in_root("ABCDEFGH.BMP")},
      // Host names that are not 8.3 are out of sight, so this is a new file.
      {"LongFileName.bmp", in_root("LONGFILE.BMP")},
      {"NOSUCH\\X.TXT", ""},
      {"A.B.C", ""},
      {"BAD NAME.TXT", ""},
      {"*.BMP", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host_path(c.dos), c.host) << c.dos;

  EXPECT_FALSE(exists("LongFileName.bmp"));
  int h = 0;
  EXPECT_EQ(open("LongFileName.bmp", OpenMode::read, h), 2);

  EXPECT_EQ(current_directory(), "C:\\");
  ASSERT_EQ(change_directory("sub"), 0);
  EXPECT_EQ(current_directory(), "C:\\SUB");
  EXPECT_EQ(host_path("INNER.BMP"), in_root("Sub/inner.bmp"));
  EXPECT_EQ(host_path("..\\PIC001.BMP"), in_root("pic001.bmp"));
  EXPECT_EQ(host_path("\\PIC001.BMP"), in_root("pic001.bmp"));
  EXPECT_EQ(change_directory("NOSUCH"), 3);
  EXPECT_EQ(change_directory("..\\PIC001.BMP"), 3);
  EXPECT_EQ(current_directory(), "C:\\SUB");
  ASSERT_EQ(change_directory(".."), 0);
  EXPECT_EQ(current_directory(), "C:\\");
  // Trailing backslash, as directory settings are written.
  ASSERT_EQ(change_directory("C:\\SUB\\"), 0);
  EXPECT_EQ(current_directory('C'), "C:\\SUB");
}

TEST_F(DosNames, EachDriveHasItsOwnFolderAndCurrentDirectory) {
  std::string d = make_temp();
  put(d + "/Pics/a.bmp", "a");
  map_drive('d', d);
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(host_path("D:\\PICS\\A.BMP"), d + "/Pics/a.bmp");
  ASSERT_EQ(change_directory("D:\\PICS"), 0);
  EXPECT_EQ(current_directory('D'), "D:\\PICS");
  EXPECT_EQ(current_directory('C'), "C:\\");  // another drive's change leaves C: alone
  EXPECT_EQ(host_path("D:A.BMP"), d + "/Pics/a.bmp");
  EXPECT_EQ(host_path("A.BMP"), in_root("A.BMP"));
  set_current_drive('D');
  EXPECT_EQ(current_drive(), 'D');
  EXPECT_EQ(host_path("A.BMP"), d + "/Pics/a.bmp");
  EXPECT_EQ(current_directory(), "D:\\PICS");

  // Unmapped drives do not exist.
  set_current_drive('Q');
  EXPECT_EQ(current_drive(), 'D');
  EXPECT_EQ(host_path("Q:\\X.TXT"), "");
  int h = 0;
  EXPECT_EQ(open("Q:\\X.TXT", OpenMode::read, h), 15);
  EXPECT_EQ(create("Q:X.TXT", h), 15);

  // reset() is back to C: = working directory, current.
  reset();
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(host_path("C:\\"), fs::canonical(fs::current_path()).string());
  EXPECT_EQ(host_path("D:\\"), "");
  fs::remove_all(d);
}

TEST_F(DosNames, NamesNeverLeaveTheDrive) {
  fs::create_symlink(outside + "/secret.txt", in_root("LINK.TXT"));
  fs::create_symlink(outside, in_root("OUT"));
  fs::create_symlink(outside + "/made.txt", in_root("DANGLE.TXT"));
  fs::create_symlink(in_root("pic001.bmp"), in_root("INLINK.BMP"));
  fs::create_directories(in_root("Deep/er"));
  const std::string host_abs = outside + "/secret.txt";

  struct Case {
    std::string name;
    int open_rc;
  } cases[] = {
      {"..\\..\\etc\\passwd", 3},
      {"..\\SECRET.TXT", 3},
      {"C:\\..\\x", 3},
      {"DEEP\\ER\\..\\..\\..\\X", 3},
      {"LINK.TXT", 2},
      {"OUT\\SECRET.TXT", 3},
      {host_abs, 3},
      {"DANGLE.TXT", 2},
  };
  for (const auto& c : cases) {
    int h = -1;
    EXPECT_EQ(open(c.name, OpenMode::read, h), c.open_rc) << c.name;
    EXPECT_NE(create(c.name, h), 0) << c.name;
    EXPECT_FALSE(exists(c.name)) << c.name;
    EXPECT_EQ(host_path(c.name), "") << c.name;
    EXPECT_NE(erase(c.name), 0) << c.name;
    EXPECT_NE(rename("PIC001.BMP", c.name), 0) << c.name;
    EXPECT_NE(make_directory(c.name), 0) << c.name;
  }
  EXPECT_NE(change_directory("OUT"), 0);
  EXPECT_NE(change_directory(".."), 0);
  SearchRec rec;
  EXPECT_EQ(find_first("OUT\\*.*", kAnyFile, rec), 3);
  EXPECT_EQ(find_first("..\\*.*", kAnyFile, rec), 3);
  for (int rc = find_first("*.*", kAnyFile, rec); rc == 0; rc = find_next(rec))
    EXPECT_TRUE(rec.name != "LINK.TXT" && rec.name != "OUT" && rec.name != "DANGLE.TXT") << rec.name;

  // Nothing outside was touched, and a link that stays inside still works.
  EXPECT_EQ(get(outside + "/secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside + "/made.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_TRUE(exists("INLINK.BMP"));
  int h = -1;
  ASSERT_EQ(open("INLINK.BMP", OpenMode::read, h), 0);
  close(h);
}

TEST_F(DosNames, Cp865LettersMapToUtf8HostNames) {
  put(in_root("b\xC3\xB8lge.bmp"), "wave");  // "bølge.bmp"
  SearchRec rec;
  ASSERT_EQ(find_first("B*.BMP", 0, rec), 0);
  EXPECT_EQ(rec.name, "B\x9DLGE.BMP");  // Ø in code page 865
  EXPECT_TRUE(exists("b\x9Blge.bmp"));  // ø folds to Ø like a..z to A..Z
  int h = -1;
  ASSERT_EQ(create("\x91" "BLE.TXT", h), 0);  // "æble.txt"
  close(h);
  EXPECT_TRUE(fs::exists(in_root("\xC3\x86" "BLE.TXT")));  // "ÆBLE.TXT"
  // A host name with a character the code page lacks is not a DOS name.
  put(in_root("\xE2\x82\xAC" "1.bmp"), "euro");
  EXPECT_EQ(find_first("?1.BMP", 0, rec), 18);
}

}  // namespace
}  // namespace dos_test
