// Saving the screen: typed names and numbers, automatic names, the files
// written, the last-saved record, the schedule and the cache line.
#include "core/random.h"
#include "files_fixture.h"

#include <algorithm>
#include <set>

namespace vorda::test {
namespace {

namespace graph = pc::graph;
namespace dos = pc::dos;

// Seconds since 1970 of a local date and time, as the machine's wall clock counts.
int64_t local_seconds(int y, int mo, int d, int h, int mi, int s) {
  y -= mo <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + doe - 719468) * 86400 + h * 3600 + mi * 60 + s;
}

class Saving : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    pc::set_wall_clock_start(local_seconds(2024, 3, 5, 14, 27, 40));
    core.display_direction = 1;
    core.file_context = 0;
    core.mode = 27;
  }

  uint32_t dos_time_of(const std::string& name) {
    dos::SearchRec rec;
    EXPECT_EQ(dos::find_first(name, dos::kAnyFile, rec), 0) << name;
    return rec.time;
  }

  // The names of the folder on the host, sorted.
  std::vector<std::string> files_in(const fs::path& p) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Saving, FullScreenIsA614454ByteFileThatDrawsBackPixelForPixel) {
  fill_screen_pattern();
  core.file_context = 150;  // quiet: no "Please wait" over the bottom of the picture
  script({"\"AB\"", "Enter"});
  save_picture(0, 0, 640, 479);

  auto b = file("AB00.BMP");
  ASSERT_EQ(b.size(), 614454u);  // 54 + 480 rows × 1280
  EXPECT_EQ(le32(b, 2), 54u + 1280u * 479u);
  EXPECT_EQ(le32(b, 18), 640u);
  EXPECT_EQ(le32(b, 22), 479u);
  EXPECT_EQ(le16(b, 28), 16);
  // Bottom row first, the screen values unchanged.
  for (int i : {0, 1, 240, 479})
    for (int x : {0, 1, 333, 639})
      ASSERT_EQ(le16(b, 54 + size_t(i) * 1280 + 2 * size_t(x)), pattern_pixel(x, 479 - i)) << i << "," << x;
  EXPECT_FALSE(fs::exists(dir / "IMAGE.IMG"));
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, scan::AltI);

  // Back at (0, 0): lines 0..479 exactly, every pixel as it was.
  graph::clear_device();
  show_bmp(0, 0, bmp_copy, "AB00.BMP", 0);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) wrong += graph::get_pixel(x, y) != pattern_pixel(x, y);
  EXPECT_EQ(wrong, 0);

  // The name, the record of a colour SSTV mode, the stamp and the key.
  EXPECT_EQ(saving.last_saved_call, "AB00");
  EXPECT_EQ(saving.last_saved_path, "AB00.BMP");
  EXPECT_EQ(dos_time_of("AB00.BMP"), dos::pack_time(2024, 3, 5, 14, 27, 0));
}

TEST_F(Saving, WidthIsCutToMultiplesOfFourAndRotatedPicturesReadUpward) {
  fill_screen_pattern();
  script({"\"W\"", "Enter"});
  save_picture(0, 100, 639, 199);
  auto b = file("W00.BMP");
  EXPECT_EQ(le32(b, 18), 636u);
  EXPECT_EQ(le32(b, 22), 99u);
  ASSERT_EQ(b.size(), 54u + 100u * 1272u);
  EXPECT_EQ(le16(b, 54), pattern_pixel(0, 199));

  // Rotated layout: the rectangle counts upward from line H − 30.
  fill_screen_pattern();
  core.display_direction = 2;
  script({"\"R\"", "Enter"});
  save_picture(8, 10, 48, 19);
  b = file("R00.BMP");
  ASSERT_EQ(b.size(), 54u + 10u * 80u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(le16(b, 54 + size_t(i) * 80), pattern_pixel(8, 450 - 10 - i)) << i;
}

TEST_F(Saving, NumberedAndTypedNames) {
  struct Case {
    const char* what;
    uint8_t mode;
    std::vector<std::string> existing;
    std::vector<std::string> keys;
    std::string made;
  } cases[] = {
      {"gap in two digits", 27, {"ABC00.BMP", "ABC02.BMP"}, {"\"abc\"", "Enter"}, "ABC01.BMP"},
      {"three digits in mode 7", 7, {}, {"\"AB\"", "Enter"}, "AB000.BMP"},
      {"two digits in mode 27", 27, {}, {"\"AB\"", "Enter"}, "AB00.BMP"},
      {"three digits in mode 8", 8, {"AB000.BMP"}, {"\"AB\"", "Enter"}, "AB001.BMP"},
      {"fax mode", 3, {"X00.BMP"}, {"\"x\"", "Enter"}, "X01.BMP"},
      {"Esc gives the number alone", 27, {}, {"\"AB\"", "Esc"}, "00.BMP"},
      {"more than six is a name", 27, {}, {"\"pictur1\"", "Enter"}, "PICTUR1.BMP"},
      {"a name keeps .BMP", 27, {}, {"\"pic1.bmp\"", "Enter"}, "PIC1.BMP"},
      {"eight characters", 27, {}, {"\"mypictur\"", "Enter"}, "MYPICTUR.BMP"},
      // A base name DOS cannot hold is refused and the prompt comes again.
      {"nine characters", 27, {}, {"\"mypicture\"", "Enter", "\"second\"", "Enter"}, "SECOND00.BMP"},
      {"two dots", 27, {}, {"\"pic.bmp.old\"", "Enter", "\"P\"", "Enter"}, "P00.BMP"},
      {"six and three digits in mode 7", 7, {}, {"\"ABCDEF\"", "Enter", "\"ABCDE\"", "Enter"}, "ABCDE000.BMP"},
      {"a path", 27, {}, {"\"..\\\\UP1234\"", "Enter", "\"Q\"", "Enter"}, "Q00.BMP"},
      {"a drive", 27, {}, {"\"C:X\"", "Enter", "\"Q\"", "Enter"}, "Q00.BMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& n : files_in(dir))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".BMP") fs::remove(dir / n);
    for (const auto& n : c.existing) write_host_text(dir / n, "x");
    core.mode = c.mode;
    script(c.keys);
    save_picture(0, 0, 8, 3);
    EXPECT_TRUE(fs::exists(dir / c.made));
    EXPECT_EQ(files_in(dir).size(), c.existing.size() + 2) << "only the new picture besides TEST.BGI";
    EXPECT_TRUE(pc::key_script_done());
  }
}

TEST_F(Saving, HundredAndUpAndTheSixCharacterLimit) {
  for (int k = 0; k < 100; ++k) write_host_text(dir / ("K" + number_text(k, 2) + ".BMP"), "x");
  script({"\"K\"", "Enter"});
  save_picture(0, 0, 8, 3);
  EXPECT_TRUE(fs::exists(dir / "K100.BMP"));
  // A six-character call at number 100 would need nine characters.
  for (int k = 0; k < 100; ++k) write_host_text(dir / ("DL1ABC" + number_text(k, 2) + ".BMP"), "x");
  script({"\"DL1ABC\"", "Enter", "\"DL1AB\"", "Enter"});
  save_picture(0, 0, 8, 3);
  EXPECT_TRUE(fs::exists(dir / "DL1AB00.BMP"));
  // DOS would have cut DL1ABC100 to DL1ABC10, an existing picture.
  EXPECT_EQ(file("DL1ABC10.BMP"), std::vector<uint8_t>{'x'});
  EXPECT_EQ(files_in(dir).size(), 1u + 100u + 1u + 100u + 1u);
}

TEST_F(Saving, ExistingFullNameAsksBeforeReplacing) {
  fill_screen(0x1111);
  write_host_text(dir / "PICTURE1.BMP", "old");
  auto snaps = snap_at({0.52});
  // N asks again; the second time Y replaces.
  script({"\"picture1\"", "Enter", "n", "\"picture1\"", "Enter", "y"}, 0.1, 0.05);
  save_picture(0, 0, 8, 3);
  EXPECT_EQ(file("PICTURE1.BMP").size(), 54u + 4u * 16u);
  ASSERT_EQ(snaps->shots.size(), 1u);
  // Its last two rows share the lines with the remains of "Bytes free on disk".
  EXPECT_TRUE(shows_text(snaps->shots[0], 320, 480 - 45, "FILE EXIST!!!   REPLACE FILE   Y/N   N", 6));
  EXPECT_TRUE(pc::key_script_done());
}

TEST_F(Saving, PromptsOnTheScreen) {
  auto snaps = snap_at({0.16});
  script({"\"AB\"", "Enter"}, 0.1, 0.1);  // A at 0.1, B at 0.2, Enter at 0.3
  core.mode = 7;
  save_picture(0, 0, 8, 3);
  ASSERT_EQ(snaps->shots.size(), 1u);
  const auto& shot = snaps->shots[0];
  EXPECT_TRUE(shows_text(shot, 320, 480 - 45, "Bytes free on disk: "));
  EXPECT_TRUE(shows_text(shot, 320, 480 - 35, "Enter filename or Call without EXT:"));
  EXPECT_TRUE(shows_text(shot, 320, 480 - 15, "Input filename (Call) Max.5 Chr: A"));
  // The prompt area is put back afterwards.
  EXPECT_FALSE(shows_text(graph::visible_pixels(), 320, 480 - 35, "Enter filename or Call without EXT:"));

  core.mode = 27;
  snaps = snap_at({1.05});
  script({"\"CD\"", "Enter"}, 1.0, 0.1);
  save_picture(0, 0, 8, 3);
  ASSERT_EQ(snaps->shots.size(), 1u);
  EXPECT_TRUE(shows_text(snaps->shots[0], 320, 480 - 15, "Input filename (Call) Max.6 Chr: C"));

  // A refused name says why above the prompt: typed 2.0..3.0, Enter 3.1, E at 3.2.
  snaps = snap_at({3.15});
  script({"\"toolongname\"", "Enter", "\"E\"", "Enter"}, 2.0, 0.1);
  save_picture(0, 0, 8, 3);
  ASSERT_EQ(snaps->shots.size(), 1u);
  EXPECT_TRUE(shows_text(snaps->shots[0], 320, 480 - 55, "NAME NOT POSSIBLE: MAX. 8+3, NO PATH"));
  EXPECT_TRUE(shows_text(snaps->shots[0], 320, 480 - 35, "Enter filename or Call without EXT:"));
  EXPECT_TRUE(fs::exists(dir / "E00.BMP"));
}

TEST_F(Saving, NoRoomOrInvalidDriveWritesNothing) {
  config.sstv_farve_modtage = "Q:\\";  // a drive that is not mapped
  auto snaps = snap_at({2.0});
  save_picture(0, 0, 8, 3);  // waits 10 seconds: no key in the script
  ASSERT_EQ(snaps->shots.size(), 1u);
  EXPECT_TRUE(shows_text(snaps->shots[0], 350, 460, "Insufficient disk space !!!"));
  EXPECT_EQ(core.key_scan, scan::AltI);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"TEST.BGI"}));

  snaps = snap_at({pc::now_seconds() + 2.0});
  auto_save(0, 0, 8, 3, kSnapshot, "");
  ASSERT_EQ(snaps->shots.size(), 1u);
  EXPECT_TRUE(shows_text(snaps->shots[0], 350, 460, "Disk Error"));
  EXPECT_FALSE(core.autosave_done);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"TEST.BGI"}));

  EXPECT_EQ(free_space("Q:\\PICS\\"), -1);
  EXPECT_GT(free_space("c:\\"), 0);
  EXPECT_GT(free_space(""), 0);
}

TEST_F(Saving, TransmitPictureSaveTakesTheFullNameInItsDirectory) {
  fs::create_directories(dir / "TXPIC");
  config.TX_billedfiler = "TXPIC\\";
  core.file_context = 233;
  script({"\"ab\"", "Enter"});
  save_picture(0, 0, 8, 3);
  EXPECT_TRUE(fs::exists(dir / "TXPIC" / "AB.BMP"));
  EXPECT_FALSE(fs::exists(dir / "TXPIC" / "IMAGE.IMG"));
  EXPECT_EQ(saving.last_saved_path, "");
  EXPECT_EQ(saving.last_saved_call, "");
}

TEST_F(Saving, SletIsNeverTheLastSavedPath) {
  saving.last_saved_path = "OLD00.BMP";
  script({"\"slet\"", "Enter"});
  save_picture(0, 0, 8, 3);
  EXPECT_TRUE(fs::exists(dir / "SLET00.BMP"));
  EXPECT_EQ(saving.last_saved_path, "OLD00.BMP");
  record_last_saved();
  auto text = [&] {
    auto b = file("VORDA.LSF");
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(text(), "SLET00\r\nOLD00.BMP\r\n");
  // A path marked for deletion leaves the history as it is.
  saving.last_saved_call = "NEW";
  saving.last_saved_path = "C:\\SLETTE\\A00.BMP";
  record_last_saved();
  EXPECT_EQ(text(), "SLET00\r\nOLD00.BMP\r\n");
}

TEST_F(Saving, AutomaticNames) {
  fill_screen_pattern();
  struct Case {
    uint8_t mode;
    uint8_t kind;
    std::vector<std::string> existing;
    std::string made;
  } cases[] = {
      {3, kGraySave, {}, "-FAX000.BMP"},
      {8, kGraySave, {"-ORBI000.BMP"}, "-ORBI001.BMP"},
      {7, kGraySave, {}, "-MSAT000.BMP"},
      {27, kSnapshot, {"-SNAP-05.BMP"}, "-SNAP-00.BMP"},
      {3, kSnapshot, {}, "-FAX000.BMP"},
      {16, kSnapshot, {"-SNAP-00.BMP"}, "-SNAP-01.BMP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made);
    for (const auto& n : files_in(dir))
      if (n != "TEST.BGI") fs::remove(dir / n);
    for (const auto& n : c.existing) write_host_text(dir / n, "x");
    core.mode = c.mode;
    core.autosave_done = false;
    core.key_scan = 0;
    script({});
    auto_save(0, 0, 640, 479, c.kind, "");
    EXPECT_TRUE(fs::exists(dir / c.made));
    EXPECT_FALSE(fs::exists(dir / "IMAGE.IMG"));
    EXPECT_TRUE(core.autosave_done);
    EXPECT_EQ(core.key_scan, scan::AltI);
  }
  EXPECT_EQ(saving.last_saved_call, "-SNAP-00");  // set in modes 7 and 25 and up only
}

TEST_F(Saving, GrayAutosaveFileAndItsStatusLine) {
  fill_screen_pattern();
  core.mode = 7;
  auto_save(0, 0, 640, 479, kGraySave, "");
  auto b = file("-MSAT000.BMP");
  ASSERT_EQ(b.size(), 1078u + 480u * 640u);
  EXPECT_EQ(le32(b, 10), 1078u);
  EXPECT_EQ(le16(b, 28), 8);
  EXPECT_EQ(le32(b, 22), 479u);
  EXPECT_EQ(le32(b, 34), 640u * 479u);
  auto pal = gray_autosave_palette();
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), b.begin() + 54));
  for (int x : {0, 5, 639})
    EXPECT_EQ(b[1078 + size_t(x)], (pattern_pixel(x, 479) & 0x1F) * 2) << x;
  EXPECT_EQ(b[1078 + 479u * 640u + 7], (pattern_pixel(7, 0) & 0x1F) * 2);
  EXPECT_EQ(saving.last_saved_call, "-MSAT000");
  int tw = graph::text_width("-MSAT000");
  EXPECT_TRUE(shows_text(graph::visible_pixels(), 640 - 8 - tw, 21, "-MSAT000"));
}

TEST_F(Saving, NoNumberLeftKeepsThePictureInTheTemporaryFile) {
  for (int k = 0; k <= 98; ++k) write_host_text(dir / ("-SNAP-" + number_text(k, 2) + ".BMP"), "x");
  auto snaps = snap_at({0.6});
  script({"Space"}, 1.0);
  auto_save(0, 0, 8, 3, kSnapshot, "");
  ASSERT_EQ(snaps->shots.size(), 1u);
  EXPECT_TRUE(shows_text(snaps->shots[0], 400, 440, "NOT MORE SPACE TO GENERATE"));
  EXPECT_TRUE(shows_text(snaps->shots[0], 400, 460, "OR RENAME YOUR -SNAP- FILE"));
  EXPECT_TRUE(shows_text(snaps->shots[0], 400, 470, "CONTINUE THEN PRESS PRESS KEY"));
  EXPECT_EQ(file("IMAGE.IMG").size(), 54u + 4u * 16u);
  EXPECT_FALSE(core.autosave_done);
  EXPECT_TRUE(pc::key_script_done());
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(Saving, DirectSaveToAPathMakesNoNameAndNoRecord) {
  core.mode = 40;
  auto_save(0, 0, 16, 1, kDirectSave2, "EFFECT.BMP");
  EXPECT_EQ(file("EFFECT.BMP").size(), 54u + 2u * 32u);
  EXPECT_TRUE(core.autosave_done);
  EXPECT_FALSE(fs::exists(dir / "VORDA.LSF"));
  EXPECT_EQ(saving.last_saved_path, "");
}

TEST_F(Saving, LastSavedRecordKeepsThirtyLines) {
  core.mode = 27;
  for (int i = 0; i < 35; ++i) {
    saving.last_saved_call = "CALL" + std::to_string(i);
    saving.last_saved_path = "C:\\PICS\\P" + std::to_string(i) + ".BMP";
    record_last_saved();
  }
  auto lsf = file("VORDA.LSF");
  std::string text(lsf.begin(), lsf.end());
  std::string want = "CALL34\r\n";
  for (int i = 34; i >= 6; --i) want += "C:\\PICS\\P" + std::to_string(i) + ".BMP\r\n";
  EXPECT_EQ(text, want);

  // The same path again changes nothing; nor does a mode below 25.
  saving.last_saved_call = "OTHER";
  record_last_saved();
  core.mode = 3;
  saving.last_saved_path = "NEW.BMP";
  record_last_saved();
  lsf = file("VORDA.LSF");
  EXPECT_EQ(std::string(lsf.begin(), lsf.end()), want);
  EXPECT_FALSE(fs::exists(dir / "VORDA"));

  // Entries for the replay: line n + 1, the last line when shorter.
  std::string e = "unchanged";
  read_last_saved_entry(1, e);
  EXPECT_EQ(e, "C:\\PICS\\P34.BMP");
  read_last_saved_entry(29, e);
  EXPECT_EQ(e, "C:\\PICS\\P6.BMP");
  read_last_saved_entry(40, e);
  EXPECT_EQ(e, "C:\\PICS\\P6.BMP");

  // Start-up: the first two lines; the screen image flag from SCRIMAGE.IMG.
  saving.reset();
  core.screen_image_exists = false;
  load_last_saved();
  EXPECT_EQ(saving.last_saved_call, "CALL34");
  EXPECT_EQ(saving.last_saved_path, "C:\\PICS\\P34.BMP");
  EXPECT_FALSE(core.screen_image_exists);
  write_host_text(dir / "SCRIMAGE.IMG", std::string(38404, '\0'));
  load_last_saved();
  EXPECT_TRUE(core.screen_image_exists);

  fs::remove(dir / "VORDA.LSF");
  e = "unchanged";
  read_last_saved_entry(1, e);
  EXPECT_EQ(e, "unchanged");
}

TEST_F(Saving, ScheduleFromTheFile) {
  EXPECT_FALSE(in_schedule_window());
  EXPECT_EQ(next_schedule_entry(), "NO LOGFILE");
  write_host_text(dir / "VORDALOG.TXT", "1425 METEOSAT D2\r\n# note\r\n1500 C03\r\n##58\r\n");
  // 14:27:40 on the battery clock: inside the window of 14:25 (14:27..14:30).
  EXPECT_TRUE(in_schedule_window());
  EXPECT_EQ(next_schedule_entry(), "1458");
  size_t n = 0;
  ASSERT_TRUE(read_schedule(&n));
  EXPECT_EQ(n, 26u);
  EXPECT_EQ(saving.name_list[0], "0058");
  EXPECT_EQ(saving.name_list[14], "1425 METE");

  pc::set_wall_clock_start(local_seconds(2024, 3, 5, 23, 59, 0));
  write_host_text(dir / "VORDALOG.TXT", "1200\r\n");
  EXPECT_FALSE(in_schedule_window());
  EXPECT_EQ(next_schedule_entry(), "NO LOGFILE");
}

TEST_F(Saving, CacheLineOfAutoexec) {
  detect_smartdrv();
  EXPECT_FALSE(saving.smartdrv_in_use);
  write_host_text(dir / "AUTOEXEC.BAT", "@echo off\r\nlh c:\\dos\\smartdrv.exe 2048\r\npath c:\\dos\r\n");
  detect_smartdrv();
  EXPECT_TRUE(saving.smartdrv_in_use);
  EXPECT_EQ(saving.smartdrv_name, "C:\\DOS\\SMARTDRV.EXE");
}

TEST_F(Saving, RandomReceivedPicture) {
  fs::create_directories(dir / "RX");
  config.sstv_farve_modtage = "RX\\";
  EXPECT_EQ(random_received_picture(), "");
  for (const char* n : {"A1.BMP", "-SNAP-00.BMP", "B.BMP", "!X.BMP", "NOTBMP.TXT", "ZZ9.BMP"})
    write_host_text(dir / "RX" / n, "x");
  std::set<std::string> seen;
  seed_random(12345);
  for (int i = 0; i < 200; ++i) seen.insert(random_received_picture());
  EXPECT_EQ(seen, (std::set<std::string>{"RX\\A1.BMP", "RX\\-SNAP-00.BMP", "RX\\ZZ9.BMP"}));
}

}  // namespace
}  // namespace vorda::test

namespace vorda::test {
namespace {

// SCRIMAGE.IMG as the colour SSTV screen leaves it: 8 bands (4 for the
// upper half) of the left 320 columns, each an image record of H/8 rows.
TEST_F(Saving, ScreenImageRecords) {
  fill_screen_pattern();
  for (bool half : {false, true}) {
    SCOPED_TRACE(half);
    save_screen_image(half);
    auto b = file("SCRIMAGE.IMG");
    const size_t bands = half ? 4 : 8, record = 640 * 60 + 4;
    ASSERT_EQ(record, 38404u);
    ASSERT_EQ(b.size(), bands * record);
    for (size_t k = 0; k < bands; ++k) {
      const size_t at = k * record;
      EXPECT_EQ(le16(b, at), 319);
      EXPECT_EQ(le16(b, at + 2), 59);
      for (int row : {0, 59})
        for (int x : {0, 200, 319})
          EXPECT_EQ(le16(b, at + 4 + 640 * size_t(row) + 2 * size_t(x)), pattern_pixel(x, 60 * int(k) + row));
    }
  }
  core.screen_image_exists = false;
  load_last_saved();
  EXPECT_TRUE(core.screen_image_exists);
}

}  // namespace
}  // namespace vorda::test
