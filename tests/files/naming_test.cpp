// Naming rules of the picture saves: numbers, directories, the record
// shift, the schedule and the cache line.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/state.h"
#include "files/saving.h"

namespace vorda {
namespace {

TakenNumbers taken_by(std::initializer_list<const char*> names, size_t call_length) {
  TakenNumbers t;
  for (const char* n : names) mark_taken(n, call_length, t);
  return t;
}

TEST(Numbering, FirstFreeNumberAfterTheCall) {
  // Two digits: ABC00 and ABC02 leave 01.
  TakenNumbers t = taken_by({"ABC00.BMP", "ABC02.BMP"}, 3);
  EXPECT_EQ(first_free_number(t, 2, 250), 1);
  EXPECT_EQ(number_text(1, 2), "01");
  // Three digits (modes 7 and 8): AB with no files gives 000.
  EXPECT_EQ(number_text(first_free_number(TakenNumbers{}, 3, 250), 3), "000");
  EXPECT_EQ(number_text(first_free_number(TakenNumbers{}, 2, 250), 2), "00");
  // A three-digit name does not take the two-digit number of its first digits' ...
  t = taken_by({"AB000.BMP"}, 2);
  EXPECT_EQ(first_free_number(t, 3, 250), 1);
  // ... but it does hold "00" right after the call, as the listing compares.
  EXPECT_EQ(first_free_number(t, 2, 250), 1);
  // Names without digits after the call take nothing.
  t = taken_by({"ABC.BMP", "ABCX1.BMP", "ABC5.BMP"}, 3);
  EXPECT_EQ(first_free_number(t, 2, 250), 0);
}

TEST(Numbering, HundredAndUpHaveThreeDigitsInEveryMode) {
  TakenNumbers t;
  for (int k = 0; k < 100; ++k) mark_taken("K" + number_text(k, 2) + ".BMP", 1, t);
  int k = first_free_number(t, 2, 250);
  EXPECT_EQ(k, 100);
  EXPECT_EQ(number_text(k, 2), "100");
  mark_taken("K100.BMP", 1, t);
  mark_taken("K101.BMP", 1, t);
  EXPECT_EQ(first_free_number(t, 2, 250), 102);
  // Limits of the automatic names: none free up to the last usable number.
  TakenNumbers snaps;
  for (int i = 0; i <= 98; ++i) mark_taken("-SNAP-" + number_text(i, 2) + ".BMP", 6, snaps);
  EXPECT_EQ(first_free_number(snaps, 2, 98), -1);
  TakenNumbers one = taken_by({"-SNAP-05.BMP"}, 6);
  EXPECT_EQ(first_free_number(one, 2, 98), 0);
}

TEST(Numbering, ValidDosNames) {
  for (const char* ok : {"ABC01.BMP", "MYPICTUR.BMP", "-SNAP-00.BMP", "-MSAT287.BMP", "X.BMP", "AB",
                         "\x92\x9D\x8F.BMP"})
    EXPECT_TRUE(valid_file_name(ok)) << ok;
  for (const char* bad : {"MYPICTURE.BMP", "ABCDEF100.BMP", "PIC.BMP.OLD", "A.BMPX", ".BMP", "",
                          "..\\X.BMP", "C:X.BMP", "A\\B.BMP", "A/B.BMP", "A*.BMP", "A?.BMP",
                          "A B.BMP", "A[1].BMP"})
    EXPECT_FALSE(valid_file_name(bad)) << bad;
}

TEST(Directories, ModeDirectoryForEachFileContext) {
  config.reset();
  config.fax_bw_modtage = "FAXBW\\";
  config.fax_farve_modtage = "FAXCOL\\";
  config.sstv_bw_modtage = "SSTVBW\\";
  config.sstv_farve_modtage = "SSTVCOL\\";
  config.geostationary = "GEO\\";
  config.orbitalfiler = "ORBIT\\";
  config.fax_bw_txt = "TFAXBW\\";
  config.fax_farve_txt = "TFAXCOL\\";
  config.sstv_bw_txt = "TSSTVBW\\";
  config.sstv_farve_txt = "TSSTVCOL\\";
  config.TX_billedfiler = "TXPIC\\";
  struct Row {
    uint8_t mode;
    const char* receive;
    const char* transmit;
  } rows[] = {
      {0, "", ""},
      {1, "FAXBW\\", "TFAXBW\\"},         {6, "FAXBW\\", "TFAXBW\\"},
      {7, "GEO\\", "TFAXBW\\"},           {8, "ORBIT\\", "TFAXBW\\"},
      {9, "ORBIT\\", ""},                 {14, "ORBIT\\", ""},
      {15, "SSTVBW\\", "TSSTVBW\\"},      {16, "SSTVBW\\", "TSSTVBW\\"},
      {17, "FAXCOL\\", "TFAXCOL\\"},      {22, "FAXCOL\\", "TFAXCOL\\"},
      {23, "ORBIT\\", "TFAXCOL\\"},       {24, "ORBIT\\", "TFAXCOL\\"},
      {25, "SSTVCOL\\", "TSSTVCOL\\"},    {30, "SSTVCOL\\", "TSSTVCOL\\"},
      {31, "ORBIT\\", ""},                {32, "ORBIT\\", ""},
      {33, "SSTVCOL\\", "TSSTVCOL\\"},    {48, "SSTVCOL\\", "TSSTVCOL\\"},
      {49, "ORBIT\\", ""},
  };
  for (const auto& r : rows) {
    for (uint8_t ctx : {0, 5}) EXPECT_EQ(directory_for_mode(r.mode, ctx, false), r.receive) << int(r.mode);
    for (uint8_t ctx : {1, 150, 233, 255}) EXPECT_EQ(directory_for_mode(r.mode, ctx, false), r.transmit) << int(r.mode);
  }
  // The transmit-pictures override belongs to the receive side only.
  EXPECT_EQ(directory_for_mode(27, 5, true), "TXPIC\\");
  EXPECT_EQ(directory_for_mode(3, 0, true), "TXPIC\\");
  EXPECT_EQ(directory_for_mode(27, 1, true), "TSSTVCOL\\");

  // The entry points read the program state: mode_directory the current
  // mode with the override, tx_mode_directory the second mode without it.
  core.reset();
  core.mode = 3;
  core.second_mode = 27;
  core.file_context = 5;
  core.tx_pictures_override = true;
  EXPECT_EQ(mode_directory(), "TXPIC\\");
  EXPECT_EQ(tx_mode_directory(), "SSTVCOL\\");
  core.file_context = 1;
  EXPECT_EQ(mode_directory(), "TFAXBW\\");
  EXPECT_EQ(tx_mode_directory(), "TSSTVCOL\\");

  // The automatic saves have a table of their own.
  EXPECT_EQ(auto_save_directory(3), "FAXBW\\");
  EXPECT_EQ(auto_save_directory(7), "GEO\\");
  EXPECT_EQ(auto_save_directory(8), "ORBIT\\");
  EXPECT_EQ(auto_save_directory(16), "SSTVBW\\");
  EXPECT_EQ(auto_save_directory(20), "FAXCOL\\");
  EXPECT_EQ(auto_save_directory(27), "SSTVCOL\\");
  EXPECT_EQ(auto_save_directory(40), "SSTVCOL\\");
  EXPECT_EQ(auto_save_directory(25), "");
  EXPECT_EQ(auto_save_directory(10), "");
  config.reset();
  core.reset();
}

TEST(FreeSpace, ShownWithThousandsPoints) {
  EXPECT_EQ(free_space_text(12345), "12.345");
  EXPECT_EQ(free_space_text(123), "123");
  EXPECT_EQ(free_space_text(1000), "1.000");
  EXPECT_EQ(free_space_text(1234567), "1.234.567");
  EXPECT_EQ(free_space_text(653600), "653.600");
  EXPECT_EQ(free_space_text(2147483647), "2147.483.647");
  EXPECT_EQ(free_space_text(-1), "-1");
}

TEST(LastSavedRecord, ShiftKeepsThirtyLines) {
  std::vector<std::string> old{"CALL1"};
  for (int i = 0; i < 29; ++i) old.push_back("C:\\P" + std::to_string(i) + ".BMP");
  auto rec = shifted_record(old, "NEWCALL", "C:\\NEW.BMP");
  ASSERT_EQ(rec.size(), 30u);
  EXPECT_EQ(rec[0], "NEWCALL");
  EXPECT_EQ(rec[1], "C:\\NEW.BMP");
  EXPECT_EQ(rec[2], "C:\\P0.BMP");   // old line 2
  EXPECT_EQ(rec[29], "C:\\P27.BMP"); // old line 29; old line 30 drops out
  // A short old record just grows.
  rec = shifted_record({"A", "B"}, "C", "D");
  EXPECT_EQ(rec, (std::vector<std::string>{"C", "D", "B"}));
  rec = shifted_record({}, "C", "D");
  EXPECT_EQ(rec, (std::vector<std::string>{"C", "D"}));
}

TEST(Schedule, EntriesFromLines) {
  auto e = schedule_entries({"1200 NOAA", "0930", "", " 1100", "#comment", "##30 every", "2359xxxxxxxx"});
  ASSERT_EQ(e.size(), 3u + 24u);
  EXPECT_EQ(e.front(), "0030 ever");  // "##" + characters 3..9
  EXPECT_EQ(e[1], "0130 ever");
  // Sorted by the first four characters; the rest of the 9 is kept.
  EXPECT_EQ(std::find(e.begin(), e.end(), "0930") - e.begin(), 9);
  EXPECT_EQ(e.back(), "2359xxxxx");
  EXPECT_NE(std::find(e.begin(), e.end(), "1200 NOAA"), e.end());
  EXPECT_EQ(std::find(e.begin(), e.end(), " 1100"), e.end());

  // At most 250 entries.
  std::vector<std::string> many(20, "##00");
  EXPECT_EQ(schedule_entries(many).size(), 250u);
}

TEST(Schedule, WindowsTwoToFiveMinutesAfterTheEntry) {
  struct Case {
    const char* entry;
    int now;
    bool inside;
  } cases[] = {
      {"1200", 1201, false}, {"1200", 1202, true}, {"1200", 1205, true}, {"1200", 1206, false},
      {"1158", 1200, true},  {"1158", 1203, true}, {"1158", 1159, false}, {"1158", 1204, false},
      // ##58 lines: minute 58 of hour 23 opens 00:00 to 00:03.
      {"2358", 0, true},     {"2358", 3, true},    {"2358", 4, false},   {"2358", 2359, false},
      // A window running over midnight counts on both sides.
      {"2355", 2357, true},  {"2355", 2359, true}, {"2355", 0, true},    {"2355", 1, false},
      {"2355", 2356, false},
      {"12x0", 1202, false}, {"", 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entry_window_contains(c.entry, c.now), c.inside) << c.entry << " at " << c.now;
  // "##58" stands for minute 58 of every hour: minutes 0..3 of each hour.
  auto e = schedule_entries({"##58"});
  for (int h = 0; h < 24; ++h) {
    for (int m : {0, 3, 4, 57}) {
      bool any = false;
      for (const auto& s : e) any = any || entry_window_contains(s, 100 * h + m);
      EXPECT_EQ(any, m <= 3) << h << ":" << m;
    }
  }
}

TEST(Smartdrv, CacheNameFromTheLine) {
  EXPECT_EQ(smartdrv_name_of("C:\\DOS\\SMARTDRV.EXE /X"), "C:\\DOS\\SMARTDRV.EXE");
  EXPECT_EQ(smartdrv_name_of("LH C:\\WINDOWS\\SMARTDRV 2048"), "C:\\WINDOWS\\SMARTDRV.EXE");
  EXPECT_EQ(smartdrv_name_of("SMARTDRV"), "SMARTDRV.EXE");
  EXPECT_EQ(smartdrv_name_of("SMARTDRV C:\\TEMP"), "SMARTDRV.EXE");
  EXPECT_EQ(smartdrv_name_of("PATH C:\\DOS"), "");
}

}  // namespace
}  // namespace vorda
