// A headless run on the virtual PC, as the host starts the programs: the
// configuration read from C:\VORDA53.CFG, a picture drawn in the B/W SSTV
// mode, save_picture with the keys of a key-script file, and the screen
// written as a screenshot when the run ends.
#include "files_fixture.h"

#include "core/helpers.h"
#include "host/host.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

constexpr int64_t kClockStart = 1709648860;  // 2024-03-05 14:27:40 on the battery clock

int picture_program() {
  pc::set_wall_clock_start(kClockStart);
  read_config();
  register_driver(config.bgidriver);
  open_graphics();
  core.mode = core.second_mode = 15;
  core.display_direction = 1;
  core.file_context = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) graph::put_pixel(x, y, pattern_pixel(x, y));
  save_picture(0, 0, 640, 479);
  read_key();  // the picture stays up until a key
  return 0;
}

class SaveRun : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    fs::create_directories(dir / "BWSSTV");
    fs::copy_file(fs::path(STATION_SOURCE_DIR) / "drivers" / "VGA32K.B4", dir / "VGA32K.BGI");
    Config c = setup_defaults();
    c.bgidriver = "VGA32K";
    c.Grafmode = 4;
    c.call = "OZ9TST";
    c.sstv_bw_modtage = "c:\\bwsstv\\";  // the reader upper-cases it
    write_host_file(dir / "VORDA53.CFG", encode_config(c));
    write_host_text(dir / "BWSSTV" / "DL1ABC00.BMP", "x");
  }

  int run(const std::string& keys) {
    write_host_text(dir / "KEYS.TXT", keys);
    host::Options o;
    o.program = "VORDA53";
    o.headless = true;
    o.keys_file = (dir / "KEYS.TXT").string();
    o.drives = {{'C', dir.string()}};
    o.screenshot = (dir / "SHOT.BMP").string();
    return host::run(o, nullptr, picture_program);
  }

  // The screenshot (a standard BMP: its height field counts every row)
  // drawn onto the screen for a look at it.
  std::vector<uint16_t> screenshot() {
    graph::clear_device();
    show_bmp(0, -1, bmp_copy, "SHOT.BMP", 0);
    return graph::visible_pixels();
  }
};

TEST_F(SaveRun, TheRunEndsAtThePromptWithThePictureInTheTemporaryFile) {
  ASSERT_EQ(run("# the call, and no Enter: the run ends at the prompt\n1.0 \"dl1abc\"\n"), 0);
  auto shot = screenshot();
  EXPECT_TRUE(shows_text(shot, 320, 480 - 45, "Bytes free on disk: "));
  EXPECT_TRUE(shows_text(shot, 320, 480 - 35, "Enter filename or Call without EXT:"));
  EXPECT_TRUE(shows_text(shot, 320, 480 - 15, "Input filename (Call) Max.6 Chr: dl1abc"));
  EXPECT_EQ(file("BWSSTV/IMAGE.IMG").size(), 614454u);
  EXPECT_FALSE(fs::exists(dir / "BWSSTV" / "DL1ABC01.BMP"));
}

TEST_F(SaveRun, ATypedCallGivesTheNextNumberStampedByTheBatteryClock) {
  ASSERT_EQ(run("1.0 \"dl1abc\"\n+0.2 Enter\n+1.0 Esc\n"), 0);
  auto b = file("BWSSTV/DL1ABC01.BMP");
  ASSERT_EQ(b.size(), 614454u);
  EXPECT_EQ(le32(b, 22), 479u);
  EXPECT_FALSE(fs::exists(dir / "BWSSTV" / "IMAGE.IMG"));
  // Rows above the status lines hold the picture (bottom row first); the
  // lines from 460 carried the "Please wait" message while it was saved.
  int wrong = 0;
  for (int i = 20; i < 480; ++i)
    for (int x = 0; x < 640; ++x) wrong += le16(b, 54 + size_t(i) * 1280 + 2 * size_t(x)) != pattern_pixel(x, 479 - i);
  EXPECT_EQ(wrong, 0);

  pc::dos::SearchRec rec;
  ASSERT_EQ(pc::dos::find_first("C:\\BWSSTV\\DL1ABC01.BMP", pc::dos::kAnyFile, rec), 0);
  EXPECT_EQ(rec.time, pc::dos::pack_time(2024, 3, 5, 14, 27, 0));

  // After the save the prompt is gone and the picture is back, but for the
  // right-hand strip and the status lines the cleanup blanks.
  auto shot = screenshot();
  EXPECT_FALSE(shows_text(shot, 320, 480 - 35, "Enter filename or Call without EXT:"));
  int kept = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 630; ++x) kept += shot[size_t(y) * 640 + size_t(x)] == pattern_pixel(x, y);
  EXPECT_EQ(kept, 400 * 630);
}

}  // namespace
}  // namespace vorda::test
