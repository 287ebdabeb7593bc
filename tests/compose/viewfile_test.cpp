// View files on the composing test PC: a damaged file drawn within its
// cell, and the generation's two early ends (a script gone from the
// transmit directory, Esc) with the view files they leave.
#include "compose/compose_fixture.h"

#include "compose/viewfile.h"
#include "files/filelist.h"

namespace vorda::test {
namespace {

class ViewFiles : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    config.viewdir = "VIEW\\";
    config.Grafmode = 0;
    fs::create_directories(dir / "VIEW");
    register_driver("TEST.BGI");
  }
  // The file list as it left name_list: names 1 .. n.
  void listed(const std::vector<std::string>& names) {
    for (auto& e : saving.name_list) e = std::string(10, ' ');
    for (size_t i = 0; i < names.size(); ++i) saving.name_list[i + 1] = names[i];
    file_list_state.count = names.size();
  }
};

TEST_F(ViewFiles, ADamagedFileIsDrawnWithinItsCellAndBlackWhereItEnds) {
  fill_screen(0x1111);
  // Its words claim a block of the whole screen; 100 pixels follow.
  std::vector<uint8_t> bytes = {0x7F, 0x02, 0xDF, 0x01};
  for (int i = 0; i < 100; ++i) {
    bytes.push_back(0x00);
    bytes.push_back(0x7C);
  }
  put_file("VIEW/BAD.ST!", bytes);
  EXPECT_TRUE(read_view_file("VIEW\\BAD.ST!", 100, 50, 12));
  EXPECT_EQ(px(100, 50), 0x7C00);
  EXPECT_EQ(px(100 + 99 % 53, 50 + 99 / 53), 0x7C00);
  EXPECT_EQ(px(100 + 100 % 53, 50 + 100 / 53), 0);
  EXPECT_EQ(px(152, 89), 0);
  EXPECT_EQ(lit_box(100, 50, 152, 89, 0x1111).x1, 100);
  EXPECT_EQ(count(0, 0, 639, 479, 0x1111), 640 * 480 - 53 * 40);
  EXPECT_FALSE(read_view_file("VIEW\\NONE.ST!", 0, 0, 12));
}

TEST_F(ViewFiles, AScriptGoneFromTheDirectoryEndsTheGeneration) {
  write_host_text(dir / "TX/AAA.STX", "1;255;20;0;0;AAA\r\n");
  write_host_text(dir / "TX/CCC.STX", "1;255;20;0;0;CCC\r\n");
  listed({"AAA.STX", "BBB.STX", "CCC.STX"});
  type("a");
  generate_view_files(1);
  EXPECT_EQ(file("VIEW/AAA.ST!").size(), 4244u);
  EXPECT_FALSE(fs::exists(dir / "VIEW/CCC.ST!"));
  EXPECT_EQ(core.key_scan, scan::F1);
  EXPECT_EQ(file_list_state.selection, "BBB.STX");
}

TEST_F(ViewFiles, EscEndsAfterTheCurrentScriptWithoutItsViewFile) {
  // The first script draws a picture, which clears the abort flag as it
  // starts; the Esc read before it still ends the generation.
  put_bmp("TXPIC/P.BMP", 16, 8, 4, [](int, int) { return 0x7FFF; });
  write_host_text(dir / "TX/AAA.STX", "#0;0;0;TXPIC\\P.BMP\r\n");
  write_host_text(dir / "TX/BBB.STX", "1;255;20;0;0;BBB\r\n");
  listed({"AAA.STX", "BBB.STX"});
  type("a\x1b");
  generate_view_files(1);
  EXPECT_FALSE(fs::exists(dir / "VIEW/AAA.ST!"));
  EXPECT_FALSE(fs::exists(dir / "VIEW/BBB.ST!"));
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_scan, scan::F1);
}

TEST_F(ViewFiles, APictureCancelledInAnIncludedFileWritesNoViewFile) {
  // The picture line after the include clears the abort flag as it starts
  // drawing; the cancel must have ended the script before it.
  put_bmp("RX/BIG.BMP", 24, 320, 240, [](int x, int y) { return static_cast<uint16_t>(x ^ y); });
  put_bmp("RX/A.BMP", 16, 8, 4, [](int, int) { return uint16_t{0x7C00}; });
  put_script("INC.TXT", {"#0;0;0;RX\\BIG.BMP%50"});
  put_script("TX/AAA.STX", {"@L;INC.TXT", "#400;300;0;RX\\A.BMP"});
  listed({"AAA.STX"});
  script({"\"a\"", "Esc"}, 0, 0.00005);
  generate_view_files(1);
  EXPECT_FALSE(fs::exists(dir / "VIEW/AAA.ST!"));
  EXPECT_EQ(count(400, 300, 407, 303, 0x7C00), 0);
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_scan, scan::F1);
}

}  // namespace
}  // namespace vorda::test
