// Handles, name operations, file times and free space against real host files.
#include <sys/statvfs.h>

#include <cstdlib>
#include <ctime>

#include <vector>

#include "dos_fixture.h"

namespace dos_test {
namespace {

class DosFiles : public DosFolder {};

TEST_F(DosFiles, CreateWriteSeekReadRoundTrip) {
  int h = -1;
  ASSERT_EQ(create("data.bin", h), 0);
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  uint32_t done = 0, pos = 0, size = 0;
  ASSERT_EQ(write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), done), 0);
  EXPECT_EQ(done, bytes.size());
  ASSERT_EQ(seek(h, 1000, SeekFrom::start, pos), 0);
  EXPECT_EQ(pos, 1000u);
  uint8_t patch[3] = {1, 2, 3};
  ASSERT_EQ(write(h, patch, 3, done), 0);
  ASSERT_EQ(seek(h, -10, SeekFrom::end, pos), 0);
  EXPECT_EQ(pos, bytes.size() - 10);
  ASSERT_EQ(seek(h, -5, SeekFrom::current, pos), 0);
  EXPECT_EQ(pos, bytes.size() - 15);
  EXPECT_EQ(seek(h, -1, SeekFrom::start, pos), 25);
  ASSERT_EQ(close(h), 0);
  std::copy(patch, patch + 3, bytes.begin() + 1000);

  ASSERT_EQ(open("DATA.BIN", OpenMode::read, h), 0);
  ASSERT_EQ(file_size(h, size), 0);
  EXPECT_EQ(size, bytes.size());
  std::vector<uint8_t> back(bytes.size() + 100);
  ASSERT_EQ(read(h, back.data(), static_cast<uint32_t>(back.size()), done), 0);
  EXPECT_EQ(done, bytes.size());  // a short read at the end is not an error
  back.resize(done);
  EXPECT_EQ(back, bytes);
  ASSERT_EQ(read(h, back.data(), 10, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(write(h, patch, 3, done), 5);  // opened for reading only
  ASSERT_EQ(close(h), 0);
  EXPECT_EQ(get(in_root("DATA.BIN")), std::string(bytes.begin(), bytes.end()));

  // create() empties an existing file; truncate() cuts at the position.
  ASSERT_EQ(open("data.bin", OpenMode::read_write, h), 0);
  ASSERT_EQ(seek(h, 100, SeekFrom::start, pos), 0);
  ASSERT_EQ(truncate(h), 0);
  ASSERT_EQ(file_size(h, size), 0);
  EXPECT_EQ(size, 100u);
  close(h);
  ASSERT_EQ(create("DATA.BIN", h), 0);
  ASSERT_EQ(file_size(h, size), 0);
  EXPECT_EQ(size, 0u);
  close(h);

  ASSERT_EQ(open("DATA.BIN", OpenMode::write, h), 0);
  EXPECT_EQ(read(h, back.data(), 1, done), 5);  // opened for writing only
  close(h);
}

TEST_F(DosFiles, HandleAndOpenErrors) {
  put(in_root("a.txt"), "a");
  fs::create_directories(in_root("DIR"));
  std::vector<int> handles;
  for (;;) {
    int h = -1;
    int rc = open("A.TXT", OpenMode::read, h);
    if (rc != 0) {
      EXPECT_EQ(rc, 4);
      break;
    }
    handles.push_back(h);
    ASSERT_LE(handles.size(), 20u);
  }
  EXPECT_EQ(handles.size(), 20u);
  int h = -1;
  EXPECT_EQ(create("NEW.TXT", h), 4);
  ASSERT_EQ(close(handles.back()), 0);
  EXPECT_EQ(close(handles.back()), 6);  // already closed
  ASSERT_EQ(open("A.TXT", OpenMode::read, h), 0);
  EXPECT_EQ(h, handles.back());  // the freed slot is used again

  reset();  // closes everything
  map_drive('C', root);
  uint32_t done = 0;
  char c;
  EXPECT_EQ(read(h, &c, 1, done), 6);
  EXPECT_EQ(close(0), 6);

  struct Case {
    const char* name;
    OpenMode mode;
    int rc;
  } cases[] = {
      {"MISSING.TXT", OpenMode::read, 2},
      {"NODIR\\A.TXT", OpenMode::read, 3},
      {"DIR", OpenMode::read, 5},
      {"*.TXT", OpenMode::read, 2},
      {"A.TXT", static_cast<OpenMode>(7), 12},
  };
  for (const auto& k : cases) EXPECT_EQ(open(k.name, k.mode, h), k.rc) << k.name;
  EXPECT_EQ(create("NODIR\\B.TXT", h), 3);
  EXPECT_EQ(create("DIR", h), 5);

  // Read-only from the host permission bits.
  ::chmod(in_root("a.txt").c_str(), 0444);
  uint8_t attr = 0;
  ASSERT_EQ(get_attributes("A.TXT", attr), 0);
  EXPECT_EQ(attr & kReadOnly, kReadOnly);
  EXPECT_EQ(open("A.TXT", OpenMode::write, h), 5);
  EXPECT_EQ(create("A.TXT", h), 5);
  EXPECT_EQ(erase("A.TXT"), 5);
  EXPECT_EQ(get(in_root("a.txt")), "a");
  ASSERT_EQ(open("A.TXT", OpenMode::read, h), 0);
  close(h);
  ASSERT_EQ(get_attributes("DIR", attr), 0);
  EXPECT_EQ(attr & (kDirectory | kReadOnly), kDirectory);
  EXPECT_EQ(get_attributes("NONE", attr), 2);
  EXPECT_FALSE(exists("DIR"));
  EXPECT_TRUE(exists("a.TXT"));
}

TEST_F(DosFiles, RenameAndErase) {
  put(in_root("old.bmp"), "pic");
  put(in_root("taken.bmp"), "other");
  put(in_root("Sub/x"), "");
  std::string d = make_temp();
  map_drive('D', d);

  ASSERT_EQ(rename("OLD.BMP", "NEW.BMP"), 0);
  EXPECT_FALSE(fs::exists(in_root("old.bmp")));
  EXPECT_EQ(get(in_root("NEW.BMP")), "pic");
  ASSERT_EQ(rename("NEW.BMP", "C:\\SUB\\MOVED.BMP"), 0);  // into another folder
  EXPECT_EQ(get(in_root("Sub/MOVED.BMP")), "pic");
  ASSERT_EQ(rename("SUB", "FOLDER"), 0);
  EXPECT_TRUE(exists("FOLDER\\MOVED.BMP"));

  struct Case {
    const char* from;
    const char* to;
    int rc;
  } cases[] = {
      {"MISSING.BMP", "X.BMP", 2},
      {"FOLDER\\MOVED.BMP", "TAKEN.BMP", 5},
      {"FOLDER\\MOVED.BMP", "NODIR\\X.BMP", 3},
      {"FOLDER\\MOVED.BMP", "D:\\X.BMP", 17},
      {"FOLDER", "FOLDER\\INNER", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(rename(c.from, c.to), c.rc) << c.from << " -> " << c.to;
  EXPECT_EQ(get(in_root("taken.bmp")), "other");
  EXPECT_TRUE(exists("FOLDER\\MOVED.BMP"));

  EXPECT_EQ(erase("taken.BMP"), 0);
  EXPECT_FALSE(fs::exists(in_root("taken.bmp")));
  EXPECT_EQ(erase("TAKEN.BMP"), 2);
  EXPECT_EQ(erase("FOLDER"), 5);
  EXPECT_EQ(erase("NODIR\\X"), 3);
  fs::remove_all(d);
}

TEST_F(DosFiles, MakeAndRemoveDirectories) {
  ASSERT_EQ(make_directory("pics"), 0);
  EXPECT_TRUE(fs::is_directory(in_root("PICS")));
  ASSERT_EQ(make_directory("C:\\PICS\\RX\\"), 0);  // trailing backslash accepted
  EXPECT_TRUE(fs::is_directory(in_root("PICS/RX")));
  EXPECT_EQ(make_directory("PICS"), 5);
  EXPECT_EQ(make_directory("NODIR\\X"), 3);
  EXPECT_EQ(remove_directory("PICS"), 5);  // not empty
  ASSERT_EQ(change_directory("PICS\\RX"), 0);
  EXPECT_EQ(remove_directory("\\PICS\\RX"), 16);  // the current directory
  EXPECT_EQ(remove_directory("\\PICS"), 16);      // above it
  ASSERT_EQ(change_directory("\\"), 0);
  EXPECT_EQ(remove_directory("PICS\\RX"), 0);
  EXPECT_EQ(remove_directory("PICS\\RX"), 3);
  EXPECT_EQ(remove_directory("C:\\"), 16);
  EXPECT_EQ(remove_directory("PICS"), 0);
  EXPECT_FALSE(fs::exists(in_root("PICS")));
}

// Summer-time zone given as a rule, so that no zone files are needed.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneSetting() {
    had_ ? ::setenv("TZ", saved_.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(DosFiles, FileTimeRoundTripIsExactToTwoSeconds) {
  ZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {{2023, 7, 14, 13, 45, 31}, {1980, 1, 1, 0, 0, 0}, {2024, 2, 29, 23, 59, 58},
               {2099, 12, 31, 12, 0, 1}};
  for (const auto& c : cases) {
    int h = -1;
    ASSERT_EQ(create("STAMP.BMP", h), 0);
    uint32_t packed = pack_time(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_EQ(set_file_time(h, packed), 0);
    uint32_t back = 0;
    ASSERT_EQ(get_file_time(h, back), 0);
    EXPECT_EQ(back, packed) << c.y << "-" << c.mo << "-" << c.d;
    int y, mo, d, hh, mi, s;
    unpack_time(back, y, mo, d, hh, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, hh, mi, s}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s / 2 * 2}));
    // The host file carries it as its local modification time, from the close on.
    ASSERT_EQ(close(h), 0);
    struct stat st {};
    ASSERT_EQ(::stat(in_root("STAMP.BMP").c_str(), &st), 0);
    struct tm lt {};
    ::localtime_r(&st.st_mtime, &lt);
    EXPECT_EQ((std::vector<int>{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                lt.tm_min, lt.tm_sec}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s / 2 * 2}));
  }
  EXPECT_EQ(set_file_time(99, 0), 6);
}

TEST(DosPackedTime, LayoutAndRange) {
  // 2023-07-14 13:45:30: date word (43 << 9) | (7 << 5) | 14, time word (13 << 11) | (45 << 5) | 15.
  EXPECT_EQ(pack_time(2023, 7, 14, 13, 45, 31), (((43u << 9) | (7u << 5) | 14u) << 16) |
                                                    ((13u << 11) | (45u << 5) | 15u));
  // Host times outside 1980..2107 stick to the ends of the range.
  EXPECT_EQ(pack_time(1970, 6, 1, 12, 0, 0), pack_time(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(pack_time(2200, 1, 1, 0, 0, 0), pack_time(2107, 12, 31, 23, 59, 58));
}

TEST_F(DosFiles, FreeSpaceOfMappedAndUnmappedDrives) {
  struct statvfs v {};
  ASSERT_EQ(::statvfs(root.c_str(), &v), 0);
  const double host = static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize);
  // Other processes write to the same disk meanwhile: allow a little drift.
  EXPECT_NEAR(static_cast<double>(disk_free(3)), host, host * 0.01 + 1e6);
  EXPECT_NEAR(static_cast<double>(disk_free(0)), host, host * 0.01 + 1e6);
  EXPECT_GT(disk_free(3), 0);
  EXPECT_EQ(disk_free(4), -1);   // D: not mapped
  EXPECT_EQ(disk_free(27), -1);  // no such drive
  map_drive('D', outside);
  EXPECT_GT(disk_free(4), 0);
  map_drive('D', "");
  EXPECT_EQ(disk_free(4), -1);
}

}  // namespace
}  // namespace dos_test
