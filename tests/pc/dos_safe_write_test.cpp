// Files are replaced whole or not at all: a writing handle works on a new
// file that takes the old one's place only when it is closed.
#include <signal.h>
#include <sys/resource.h>

#include <vector>

#include "dos_fixture.h"
#include "pc/clock.h"

namespace dos_test {
namespace {

class DosSafeWrite : public DosFolder {
 protected:
  // Host entries of the root, hidden ones included.
  std::vector<std::string> host_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> dos_names() const {
    std::vector<std::string> names;
    SearchRec rec;
    for (int rc = find_first("*.*", kAnyFile, rec); rc == 0; rc = find_next(rec))
      names.push_back(rec.name);
    return names;
  }
  static int write_text(int h, const std::string& text) {
    uint32_t done = 0;
    return write(h, text.data(), static_cast<uint32_t>(text.size()), done);
  }
};

TEST_F(DosSafeWrite, TheOldFileStandsUntilTheNewOneIsClosed) {
  put(in_root("VORDA53.CFG"), "old settings");
  int h = -1;
  ASSERT_EQ(create("VORDA53.CFG", h), 0);
  ASSERT_EQ(write_text(h, "new"), 0);
  // Meanwhile the folder shows the old file and nothing else.
  EXPECT_EQ(get(in_root("VORDA53.CFG")), "old settings");
  EXPECT_EQ(dos_names(), (std::vector<std::string>{"VORDA53.CFG"}));
  int r = -1;
  ASSERT_EQ(open("VORDA53.CFG", OpenMode::read, r), 0);
  char buf[32] = {};
  uint32_t done = 0;
  ASSERT_EQ(read(r, buf, sizeof buf, done), 0);
  EXPECT_EQ(std::string(buf, done), "old settings");
  close(r);
  ASSERT_EQ(close(h), 0);
  EXPECT_EQ(get(in_root("VORDA53.CFG")), "new");
  EXPECT_EQ(host_names(), (std::vector<std::string>{"VORDA53.CFG"}));

  // A new file appears only at its close.
  ASSERT_EQ(create("IMAGE.IMG", h), 0);
  EXPECT_FALSE(exists("IMAGE.IMG"));
  ASSERT_EQ(close(h), 0);
  EXPECT_TRUE(exists("IMAGE.IMG"));
}

TEST_F(DosSafeWrite, ChangesAndAppendsWorkOnACopy) {
  put(in_root("LOG.TXT"), "line 1\r\n");
  ::chmod(in_root("LOG.TXT").c_str(), 0640);
  int h = -1;
  uint32_t pos = 0, size = 0;
  for (OpenMode mode : {OpenMode::write, OpenMode::read_write}) {
    ASSERT_EQ(open("LOG.TXT", mode, h), 0);
    ASSERT_EQ(file_size(h, size), 0);
    EXPECT_EQ(size, get(in_root("LOG.TXT")).size()) << "the copy holds the old content";
    ASSERT_EQ(seek(h, 0, SeekFrom::end, pos), 0);
    ASSERT_EQ(write_text(h, mode == OpenMode::write ? "line 2\r\n" : "line 3\r\n"), 0);
    ASSERT_EQ(close(h), 0);
  }
  EXPECT_EQ(get(in_root("LOG.TXT")), "line 1\r\nline 2\r\nline 3\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(in_root("LOG.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the old file's rights";

  // Through a link inside the drive the target is replaced; the link stays one.
  fs::create_directories(in_root("PICS"));
  put(in_root("PICS/REAL.TXT"), "real");
  fs::create_symlink("PICS/REAL.TXT", in_root("LINK.TXT"));
  ASSERT_EQ(create("LINK.TXT", h), 0);
  ASSERT_EQ(write_text(h, "through the link"), 0);
  ASSERT_EQ(close(h), 0);
  EXPECT_TRUE(fs::is_symlink(in_root("LINK.TXT")));
  EXPECT_EQ(get(in_root("PICS/REAL.TXT")), "through the link");
}

TEST_F(DosSafeWrite, AFailureOnTheWayLeavesTheOldFileAndNoNewOne) {
  put(in_root("VORDA53.CFG"), std::string(1024, 'o'));
  int h = -1;
  ASSERT_EQ(create("VORDA53.CFG", h), 0);
  ASSERT_EQ(write_text(h, std::string(600, 'n')), 0);
  // The program-wide rule ends the program on a file error.
  EXPECT_THROW(runtime_error(101), pc::Halt);
  EXPECT_EQ(get(in_root("VORDA53.CFG")), std::string(1024, 'o'));
  EXPECT_EQ(host_names(), (std::vector<std::string>{"VORDA53.CFG"}));
  EXPECT_EQ(close(h), 6) << "the handle is gone with the run-time error";

  // A file-size limit mid-way (a full disk acts alike): the write fails with
  // the disk write error, and the old file is whole after the error report.
  auto write_past_the_limit = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int w = -1;
    if (create("VORDA53.CFG", w) != 0) std::_Exit(10);
    const int rc = write_text(w, std::string(1024, 'n'));
    try {
      runtime_error(rc);
    } catch (const pc::Halt& halt) {
      std::_Exit(halt.code);
    }
    std::_Exit(11);
  };
  EXPECT_EXIT(write_past_the_limit(), ::testing::ExitedWithCode(101), "Runtime error 101");
  EXPECT_EQ(get(in_root("VORDA53.CFG")), std::string(1024, 'o'));
  EXPECT_EQ(host_names(), (std::vector<std::string>{"VORDA53.CFG"}));

  // A handle may be let go of without keeping what it wrote.
  ASSERT_EQ(create("VORDA53.CFG", h), 0);
  ASSERT_EQ(write_text(h, "half"), 0);
  EXPECT_EQ(discard(h), 0);
  EXPECT_EQ(get(in_root("VORDA53.CFG")), std::string(1024, 'o'));

  // A reset (the end of a run) with a file still being written drops it.
  ASSERT_EQ(create("HALF.BMP", h), 0);
  ASSERT_EQ(write_text(h, "half a picture"), 0);
  pc::dos::reset();
  pc::dos::map_drive('C', root);
  EXPECT_FALSE(exists("HALF.BMP"));
  EXPECT_EQ(host_names(), (std::vector<std::string>{"VORDA53.CFG"}));
}

}  // namespace
}  // namespace dos_test
