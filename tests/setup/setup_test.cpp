// The setup program's file handling and helpers on a fresh virtual PC with a
// temporary folder as drive C:.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/textscreen.h"
#include "setup/setup.h"
#include "station/state_registry.h"

namespace {

namespace fs = std::filesystem;

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "setup_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = t;
    pc::reset_machine();
    pc::dos::map_drive('C', root.string());
    pc::dos::set_current_drive('C');
    vorda::reset_program_state();
    vorset::setup.reset();
  }
  void TearDown() override {
    pc::reset_machine();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream f(root / name, std::ios::binary);
    f << bytes;
  }
  std::string read_file(const std::string& name) {
    std::ifstream f(root / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  static std::string bytes_of(const vorda::Config& c) {
    std::vector<uint8_t> b = vorda::encode_config(c);
    return std::string(b.begin(), b.end());
  }
  fs::path root;
};

TEST_F(SetupTest, LoadRenamesTheOldFileAndEmptiesOnlyTheInputColumn) {
  vorda::Config c = vorda::setup_defaults();
  c.bgidriver = "VGA64K";
  c.call = "OZ1OLD";
  for (int column = 1; column <= 8; ++column) c.delay(column, 3) = vorda::kEmptyCell;
  c.delay(5, 4) = 2;
  write_file("VORDA53.DAT", bytes_of(c));

  EXPECT_TRUE(vorset::load_opsaetning());
  EXPECT_TRUE(fs::exists(root / "VORDA53.CFG"));
  EXPECT_FALSE(fs::exists(root / "VORDA53.DAT"));
  const vorda::Config& got = vorset::setup.cfg;
  EXPECT_EQ(got.call, "OZ1OLD");
  EXPECT_EQ(vorset::setup.driver_file_name, "VGA64K");
  EXPECT_EQ(got.delay(5, 3), 0);
  EXPECT_EQ(got.delay(5, 4), 2);
  for (int column : {1, 2, 3, 4, 6, 7, 8}) EXPECT_EQ(got.delay(column, 3), vorda::kEmptyCell);
}

TEST_F(SetupTest, LoadPrefersTheCurrentFileOverTheOldOne) {
  vorda::Config current = vorda::setup_defaults(), old = vorda::setup_defaults();
  current.call = "NEW";
  old.call = "OLD";
  write_file("VORDA53.CFG", bytes_of(current));
  write_file("VORDA53.DAT", bytes_of(old));
  EXPECT_TRUE(vorset::load_opsaetning());
  EXPECT_EQ(vorset::setup.cfg.call, "NEW");
  EXPECT_TRUE(fs::exists(root / "VORDA53.DAT"));
}

TEST_F(SetupTest, WithoutAFileTheDefaultsStand) {
  vorset::slet();
  EXPECT_FALSE(vorset::load_opsaetning());
  EXPECT_EQ(bytes_of(vorset::setup.cfg), bytes_of(vorda::setup_defaults()));
  EXPECT_FALSE(fs::exists(root / "VORDA53.CFG"));
}

TEST_F(SetupTest, SaveWritesTheSharedLayoutWithLongTextsCut) {
  vorda::Config& c = vorset::setup.cfg;
  c.fax_bw_modtage = "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\";  // 30 characters
  c.call = "OZ1ABCDEFGHIJ";
  c.delay(7, 2) = -5;
  c.Base = 0x2F8;
  vorset::save();
  const std::string file = read_file("VORDA53.CFG");
  ASSERT_EQ(file.size(), 1024u);
  EXPECT_EQ(file, bytes_of(c));
  vorda::Config back;
  ASSERT_TRUE(vorda::decode_config(std::vector<uint8_t>(file.begin(), file.end()), back));
  EXPECT_EQ(back.fax_bw_modtage, "C:\\ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(back.call, "OZ1ABCDEFG");
  EXPECT_EQ(back.delay(7, 2), -5);
  EXPECT_NE(pc::text::screen_text().find("SAVER SETUPDATA"), std::string::npos);
}

TEST_F(SetupTest, LavdirCreatesEachMissingLevelOnTheMappedDrive) {
  EXPECT_EQ(vorset::lavdir("C:\\PIC\\RX\\FAX\\"),
            (std::vector<std::string>{"C:\\PIC", "C:\\PIC\\RX", "C:\\PIC\\RX\\FAX"}));
  EXPECT_TRUE(fs::is_directory(root / "PIC" / "RX" / "FAX"));
  EXPECT_NE(pc::text::row_text(25).find("CREATED: C:\\PIC\\RX\\FAX"), std::string::npos);
  // Existing levels are passed over quietly; only the new one is reported.
  EXPECT_EQ(vorset::lavdir("C:\\PIC\\TX  "), (std::vector<std::string>{"C:\\PIC\\TX"}));
  EXPECT_EQ(vorset::lavdir("SUB\\DIR"), (std::vector<std::string>{"SUB", "SUB\\DIR"}));
  EXPECT_TRUE(fs::is_directory(root / "SUB" / "DIR"));
  for (const char* nothing : {"", "\\", "C:\\", "C:\\*\\", "*", "Q:\\PIC\\"})
    EXPECT_TRUE(vorset::lavdir(nothing).empty()) << nothing;
}

TEST_F(SetupTest, DriverCopyKeepsEveryByteAcrossBlockEdges) {
  for (size_t size : {0u, 1u, 2047u, 2048u, 2049u, 6144u, 7000u}) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 37 + size) & 0xFF);
    write_file("SRC.B4", data);
    vorset::move_BGI_fil("SRC.B4", "SRC.BGI");
    EXPECT_EQ(read_file("SRC.BGI"), data) << size;
  }
}

TEST_F(SetupTest, DriverListFiltersSortsAndStopsAtThirty) {
  for (const char* n : {"VGA64K.B4", "ATI.B2", "VGA64K.BGI", "PIC.BMP", "GO.BAT", "NOTE.TXT",
                        "X.BX", "MAP.BIN"})
    write_file(n, "x");
  EXPECT_EQ(vorset::find_driver_files(),
            (std::vector<std::string>{"ATI.B2", "MAP.BIN", "VGA64K.B4", "X.BX"}));
  for (int i = 0; i < 40; ++i) write_file("D" + std::to_string(i) + ".B1", "x");
  EXPECT_EQ(vorset::find_driver_files().size(), 30u);
}

// Row 2 has empty cells in columns 2..4; column 6 is never a stop.
TEST_F(SetupTest, TableCursorSkipsEmptyCellsUnlessAllAreShown) {
  vorda::Config c = vorda::setup_defaults();
  for (int column : {2, 3, 4}) c.delay(column, 2) = vorda::kEmptyCell;
  c.delay(1, 1) = vorda::kEmptyCell;
  c.delay(8, 16) = vorda::kEmptyCell;
  using vorset::CellMove;
  struct Case {
    bool show_all;
    CellMove move;
    int row, column;      // from
    bool stays_on;        // false: ran past the end
    int to_row, to_column;
  };
  const Case cases[] = {
      {false, CellMove::next, 1, 5, true, 1, 7},     // over column 6
      {false, CellMove::next, 1, 8, true, 2, 1},     // wraps to the next row
      {false, CellMove::next, 2, 1, true, 2, 5},     // over the empty cells
      {true, CellMove::next, 2, 1, true, 2, 2},
      {false, CellMove::next, 16, 7, false, 0, 0},   // the screen ends
      {false, CellMove::up, 2, 5, true, 2, 1},       // back over the empty cells
      {false, CellMove::up, 2, 1, true, 1, 8},
      {false, CellMove::up, 1, 7, true, 1, 5},
      {false, CellMove::up, 1, 2, true, 1, 2},       // nothing before: stays
      {false, CellMove::home, 9, 3, true, 1, 2},     // row 1 column 1 is empty
      {true, CellMove::home, 9, 3, true, 1, 1},
      {false, CellMove::end, 3, 3, true, 16, 7},
      {true, CellMove::end, 3, 3, true, 16, 8},
      {false, CellMove::down, 1, 3, true, 2, 5},     // lands on an empty cell: on to the next
      {false, CellMove::down, 16, 2, true, 16, 2},   // not beyond the last row
  };
  for (const Case& k : cases) {
    int row = k.row, column = k.column;
    const bool on = vorset::move_cell(c, k.show_all, k.move, row, column);
    EXPECT_EQ(on, k.stays_on) << k.row << "," << k.column << " move " << int(k.move);
    if (on && k.stays_on) {
      EXPECT_EQ(row, k.to_row) << k.row << "," << k.column << " move " << int(k.move);
      EXPECT_EQ(column, k.to_column) << k.row << "," << k.column << " move " << int(k.move);
    }
  }
}

TEST(SetupNumbers, ConversionsOfTypedText) {
  struct Dec {
    const char* text;
    bool ok;
    int32_t value;
  };
  for (const Dec& d : {Dec{"42", true, 42}, Dec{" 7 ", true, 7}, Dec{"-12", true, -12},
                       Dec{"", false, 0}, Dec{"4x", false, 0}, Dec{"99999", false, 0},
                       Dec{"-", false, 0}}) {
    int32_t v = -1;
    EXPECT_EQ(vorset::decimal_number(d.text, v, -32768, 32767), d.ok) << d.text;
    EXPECT_EQ(v, d.value) << d.text;
  }
  struct Hex {
    const char* text;
    bool ok;
    int32_t value;
  };
  for (const Hex& h : {Hex{"$3F8", true, 0x3F8}, Hex{"$02e8", true, 0x2E8}, Hex{"3F8", false, 0},
                       Hex{"$", false, 0}, Hex{"$G1", false, 0}, Hex{"$10000", false, 0}}) {
    int32_t v = -1;
    EXPECT_EQ(vorset::hex_number(h.text, v), h.ok) << h.text;
    EXPECT_EQ(v, h.value) << h.text;
  }
  EXPECT_EQ(vorset::hexstr(0x0A), "0A");
  EXPECT_EQ(vorset::hexstr(0xF3), "F3");
  EXPECT_EQ(vorset::LoCaseToUpcase(std::string("d:\\pic\x91\x9b\x86")), "D:\\PIC\x92\x9d\x8f");
}

}  // namespace
