// Directory search: DOS pattern rules, attributes, and which host names a
// DOS program gets to see at all.
#include <vector>

#include "dos_fixture.h"

namespace dos_test {
namespace {

class DosSearch : public DosFolder {
 protected:
  void SetUp() override {
    DosFolder::SetUp();
    for (const char* n : {"pic001.bmp", "PIC2.BMP", "PICTURE1.BMP", "-SNAP-01.BMP", "-snap-7.bmp",
                          "ABC.ST!", "ABC.STX", "README",
                          // Not DOS names: never listed.
                          "LongFileName.bmp", "two.dots.bmp", "with space.bmp", ".hidden.bmp",
                          "abc.bmpx", "trail."})
      put(in_root(n), "x");
    fs::create_directories(in_root("Sub"));
    put(in_root("Sub/inner.bmp"), "12345");
    put(in_root("Sub/-x.bmp"), "");  // sorts before "." byte-wise
  }

  // All names a search hands out, in order; the code that ended it in `end`.
  static std::vector<std::string> list(const std::string& pattern, uint8_t attr, int* end = nullptr) {
    std::vector<std::string> names;
    SearchRec rec;
    int rc = find_first(pattern, attr, rec);
    while (rc == 0) {
      names.push_back(rec.name);
      rc = find_next(rec);
    }
    if (end) *end = rc;
    return names;
  }
};

TEST_F(DosSearch, PatternsMatchAsDosMatchesThem) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint8_t attr;
    V expected;
  } cases[] = {
      {"*.BMP", 0, {"-SNAP-01.BMP", "-SNAP-7.BMP", "PIC001.BMP", "PIC2.BMP", "PICTURE1.BMP"}},
      {"-SNAP-*.BMP", 0, {"-SNAP-01.BMP", "-SNAP-7.BMP"}},
      {"*.ST!", 0, {"ABC.ST!"}},
      {"*.ST?", 0, {"ABC.ST!", "ABC.STX"}},
      // ? also matches the blank padding: shorter bases count, longer do not.
      {"??????.BMP", 0, {"PIC001.BMP", "PIC2.BMP"}},
      // "*.*" takes names without an extension too; "*" only those.
      {"*.*", 0, {"-SNAP-01.BMP", "-SNAP-7.BMP", "ABC.ST!", "ABC.STX", "PIC001.BMP", "PIC2.BMP",
                  "PICTURE1.BMP", "README"}},
      {"*", 0, {"README"}},
      {"*", kDirectory, {"README", "SUB"}},
      // Characters after a * in the same field do not count.
      {"P*1.BMP", 0, {"PIC001.BMP", "PIC2.BMP", "PICTURE1.BMP"}},
      {"pic*.bmp", 0, {"PIC001.BMP", "PIC2.BMP", "PICTURE1.BMP"}},
      {"PIC2.BMP", 0, {"PIC2.BMP"}},
      // Directories only when asked for; "." and ".." in subdirectories.
      {"*.*", kAnyFile, {"-SNAP-01.BMP", "-SNAP-7.BMP", "ABC.ST!", "ABC.STX", "PIC001.BMP",
                         "PIC2.BMP", "PICTURE1.BMP", "README", "SUB"}},
      {"sub\\*.*", kAnyFile, {".", "..", "-X.BMP", "INNER.BMP"}},
      {"C:\\SUB\\*.*", 0, {"-X.BMP", "INNER.BMP"}},
      {"SUB\\*.BMP", kDirectory, {"-X.BMP", "INNER.BMP"}},
  };
  for (const auto& c : cases) {
    int end = -1;
    EXPECT_EQ(list(c.pattern, c.attr, &end), c.expected) << c.pattern << " attr " << int(c.attr);
    EXPECT_EQ(end, 18) << c.pattern;
  }
}

TEST_F(DosSearch, FailuresGiveDosCodes) {
  SearchRec rec;
  EXPECT_EQ(find_first("*.XYZ", kAnyFile, rec), 18);
  EXPECT_EQ(find_first("NOSUCH\\*.*", kAnyFile, rec), 3);
  EXPECT_EQ(find_first("Q:\\*.*", kAnyFile, rec), 15);
  EXPECT_EQ(find_first("*.*", kVolume, rec), 18);
  EXPECT_EQ(find_first("LongFileName.bmp", kAnyFile, rec), 18);
}

TEST_F(DosSearch, EntryCarriesAttributesSizeAndTime) {
  SearchRec rec;
  ASSERT_EQ(find_first("SUB\\INNER.BMP", 0, rec), 0);
  EXPECT_EQ(rec.size, 5u);
  EXPECT_EQ(rec.attr & kDirectory, 0);
  struct stat st {};
  ASSERT_EQ(::stat(in_root("Sub/inner.bmp").c_str(), &st), 0);
  struct tm lt {};
  ::localtime_r(&st.st_mtime, &lt);
  EXPECT_EQ(rec.time, pack_time(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                lt.tm_min, lt.tm_sec));

  ASSERT_EQ(find_first("SUB", kDirectory, rec), 0);
  EXPECT_EQ(rec.attr & kDirectory, kDirectory);
  EXPECT_EQ(rec.size, 0u);

  ::chmod(in_root("PIC2.BMP").c_str(), 0444);
  ASSERT_EQ(find_first("PIC2.BMP", 0, rec), 0);
  EXPECT_EQ(rec.attr & kReadOnly, kReadOnly);
}

TEST_F(DosSearch, ErasingWhileSearchingSkipsNothing) {
  std::vector<std::string> seen;
  SearchRec rec;
  for (int rc = find_first("*.BMP", 0, rec); rc == 0; rc = find_next(rec)) {
    seen.push_back(rec.name);
    ASSERT_EQ(erase(rec.name), 0) << rec.name;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-SNAP-01.BMP", "-SNAP-7.BMP", "PIC001.BMP",
                                            "PIC2.BMP", "PICTURE1.BMP"}));
  EXPECT_TRUE(list("*.BMP", 0).empty());
  EXPECT_TRUE(fs::exists(in_root("LongFileName.bmp")));
}

TEST_F(DosSearch, CaseVariantsAreListedOnce) {
  put(in_root("Pic2.bmp"), "variant");
  EXPECT_EQ(list("PIC2.*", 0), std::vector<std::string>{"PIC2.BMP"});
}

}  // namespace
}  // namespace dos_test
