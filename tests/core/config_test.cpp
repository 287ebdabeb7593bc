// VORDA53.CFG reader and writer, the main program's reading rules, and VORDA53.CST.
#include <functional>
#include <random>

#include "core_fixture.h"

namespace core_test {
namespace {

using vorda::Config;
namespace off = vorda::cfg_offset;

std::vector<uint8_t> blank_file() { return std::vector<uint8_t>(vorda::kConfigFileSize, 0); }

void put_word(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v & 0xFF);
}
void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

// Every field placed by hand at its offset, so that a reader and writer that
// agree with each other but not with the file layout are caught.
TEST(ConfigLayout, EveryFieldIsReadFromItsOffset) {
  struct Word { size_t at; std::function<uint16_t(const Config&)> get; };
  struct Byte { size_t at; std::function<uint8_t(const Config&)> get; };
  struct Text { size_t at; size_t width; std::function<std::string(const Config&)> get; };
  const std::vector<Word> words = {
      {off::bus_speed, [](const Config& c) { return c.bus_speed; }},
      {off::baud, [](const Config& c) { return c.baud; }},
      {off::Base, [](const Config& c) { return c.Base; }},
      {off::oploesn_x, [](const Config& c) { return c.oploesn_x; }},
      {off::oploesn_y, [](const Config& c) { return c.oploesn_y; }},
      {off::cwtone, [](const Config& c) { return c.cwtone; }},
  };
  const std::vector<Byte> bytes = {
      {off::IRQ_nr, [](const Config& c) { return c.IRQ_nr; }},
      {off::baandbredde, [](const Config& c) { return c.baandbredde; }},
      {off::printer_type, [](const Config& c) { return c.printer_type; }},
      {off::pr_port, [](const Config& c) { return c.pr_port; }},
      {off::Grafmode, [](const Config& c) { return c.Grafmode; }},
      {off::port_nr, [](const Config& c) { return c.port_nr; }},
      {off::bit, [](const Config& c) { return c.bit; }},
      {off::graftype, [](const Config& c) { return c.graftype; }},
      {off::int_init_reg_ah, [](const Config& c) { return c.int_init_reg_ah; }},
      {off::int_init_reg_al, [](const Config& c) { return c.int_init_reg_al; }},
      {off::int_init_reg_bh, [](const Config& c) { return c.int_init_reg_bh; }},
      {off::int_init_reg_bl, [](const Config& c) { return c.int_init_reg_bl; }},
      {off::cw_start_flag, [](const Config& c) { return c.cw_start_flag; }},
      {off::CW_stop_flag, [](const Config& c) { return c.CW_stop_flag; }},
      {off::autosync, [](const Config& c) { return c.autosync; }},
      {off::disablefra, [](const Config& c) { return c.disablefra; }},
      {off::disabletil, [](const Config& c) { return c.disabletil; }},
      {off::startMenu, [](const Config& c) { return c.startMenu; }},
      {off::contestflag, [](const Config& c) { return c.contestflag; }},
      {off::screensave, [](const Config& c) { return c.screensave; }},
      {off::autostartflag, [](const Config& c) { return c.autostartflag; }},
      {off::modemtype, [](const Config& c) { return c.modemtype; }},
      {off::autosave, [](const Config& c) { return c.autosave; }},
      {off::RX_pic_move, [](const Config& c) { return c.RX_pic_move; }},
  };
  const std::vector<Text> texts = {
      {off::bgidriver, 25, [](const Config& c) { return c.bgidriver; }},
      {off::viewdir, 25, [](const Config& c) { return c.viewdir; }},
      {off::fax_bw_txt, 25, [](const Config& c) { return c.fax_bw_txt; }},
      {off::fax_farve_txt, 25, [](const Config& c) { return c.fax_farve_txt; }},
      {off::sstv_bw_txt, 25, [](const Config& c) { return c.sstv_bw_txt; }},
      {off::sstv_farve_txt, 25, [](const Config& c) { return c.sstv_farve_txt; }},
      {off::fax_bw_modtage, 25, [](const Config& c) { return c.fax_bw_modtage; }},
      {off::fax_farve_modtage, 25, [](const Config& c) { return c.fax_farve_modtage; }},
      {off::sstv_bw_modtage, 25, [](const Config& c) { return c.sstv_bw_modtage; }},
      {off::sstv_farve_modtage, 25, [](const Config& c) { return c.sstv_farve_modtage; }},
      {off::call, 10, [](const Config& c) { return c.call; }},
      {off::TX_billedfiler, 25, [](const Config& c) { return c.TX_billedfiler; }},
      {off::sourcetxt1, 10, [](const Config& c) { return c.sourcetxt1; }},
      {off::sourcetxt2, 10, [](const Config& c) { return c.sourcetxt2; }},
      {off::sourcetxt3, 10, [](const Config& c) { return c.sourcetxt3; }},
      {off::sourcetxt4, 10, [](const Config& c) { return c.sourcetxt4; }},
      {off::MAP_billedfiler, 25, [](const Config& c) { return c.MAP_billedfiler; }},
      {off::geostationary, 25, [](const Config& c) { return c.geostationary; }},
      {off::orbitalfiler, 25, [](const Config& c) { return c.orbitalfiler; }},
      {off::movingfiler, 25, [](const Config& c) { return c.movingfiler; }},
  };
  std::vector<uint8_t> file = blank_file();
  auto word_value = [](size_t at) { return static_cast<uint16_t>(0x8000 + at * 3); };
  auto byte_value = [](size_t at) { return static_cast<uint8_t>(at % 251 + 1); };
  // Each text fills its whole field, ending in its offset, so a field read
  // one byte off or with the wrong width shows.
  auto text_value = [](size_t at, size_t width) {
    std::string digits = std::to_string(at);
    return std::string(width - digits.size(), 'a' + static_cast<char>(at % 26)) + digits;
  };
  for (const auto& w : words) put_word(file, w.at, word_value(w.at));
  for (const auto& b : bytes) file[b.at] = byte_value(b.at);
  for (const auto& t : texts) put_text(file, t.at, text_value(t.at, t.width));

  Config c;
  ASSERT_TRUE(vorda::decode_config(file, c));
  for (const auto& w : words) EXPECT_EQ(w.get(c), word_value(w.at)) << "word at " << w.at;
  for (const auto& b : bytes) EXPECT_EQ(b.get(c), byte_value(b.at)) << "byte at " << b.at;
  for (const auto& t : texts) EXPECT_EQ(t.get(c), text_value(t.at, t.width)) << "text at " << t.at;
}

TEST(ConfigLayout, ToneTimerTableIsColumnMajorAndSigned) {
  std::vector<uint8_t> file = blank_file();
  for (int col = 1; col <= 8; ++col)
    for (int row = 1; row <= 16; ++row) {
      int16_t v = static_cast<int16_t>(col == 7 ? -(col * 100 + row) : col * 100 + row);
      put_word(file, off::delayarray + static_cast<size_t>(((col - 1) * 16 + (row - 1)) * 2),
               static_cast<uint16_t>(v));
    }
  Config c;
  ASSERT_TRUE(vorda::decode_config(file, c));
  for (int col = 1; col <= 8; ++col)
    for (int row = 1; row <= 16; ++row)
      EXPECT_EQ(c.delay(col, row), col == 7 ? -(col * 100 + row) : col * 100 + row)
          << "column " << col << " row " << row;
}

TEST(ConfigLayout, ZeroBytesInsideATextAreSkipped) {
  std::vector<uint8_t> file = blank_file();
  const uint8_t driver[] = {'s', 0, 'v', 0, 0, 'g', 'a'};
  std::copy(std::begin(driver), std::end(driver), file.begin() + off::bgidriver);
  Config c;
  ASSERT_TRUE(vorda::decode_config(file, c));
  EXPECT_EQ(c.bgidriver, "svga");
  vorda::apply_reading_rules(c);
  EXPECT_EQ(c.bgidriver, "SVGA");
}

// A file of the given length made from the setup program's defaults.
std::vector<uint8_t> defaults_file(size_t length) {
  std::vector<uint8_t> b = vorda::encode_config(vorda::setup_defaults());
  b.resize(length, 0);
  return b;
}

TEST(ConfigLayout, FileLengths) {
  Config full, exact, longer, cut;
  EXPECT_TRUE(vorda::decode_config(defaults_file(1024), full));
  EXPECT_TRUE(vorda::decode_config(defaults_file(717), exact));
  EXPECT_TRUE(vorda::decode_config(defaults_file(3000), longer));
  EXPECT_FALSE(vorda::decode_config(defaults_file(716), cut));
  EXPECT_EQ(vorda::encode_config(exact), vorda::encode_config(full));
  EXPECT_EQ(vorda::encode_config(longer), vorda::encode_config(full));
}

TEST(ConfigWriter, SetupDefaultsAsBytes) {
  const std::vector<uint8_t> b = vorda::encode_config(vorda::setup_defaults());
  ASSERT_EQ(b.size(), 1024u);
  std::vector<uint8_t> expected = blank_file();
  put_word(expected, off::bus_speed, 10);
  expected[off::printer_type] = 1;
  expected[off::pr_port] = 1;
  expected[off::Grafmode] = 4;
  expected[off::port_nr] = 1;
  expected[off::int_init_reg_al] = 46;
  put_word(expected, off::oploesn_x, 640);
  put_word(expected, off::oploesn_y, 480);
  put_word(expected, off::cwtone, 800);
  EXPECT_EQ(b, expected);
}

TEST(ConfigWriter, RoundTripIsByteForByte) {
  // Any bytes at all in the numeric fields, and texts without zero bytes
  // (the only ones a reader can give back unchanged), in every field.
  std::mt19937 rng(5);
  std::vector<uint8_t> file = blank_file();
  for (size_t i = 0; i < vorda::kConfigUsedBytes; ++i)
    file[i] = static_cast<uint8_t>(1 + rng() % 255);
  // Texts shorter than their field keep their zero padding.
  for (size_t i = off::viewdir + 7; i < off::viewdir + 25; ++i) file[i] = 0;
  for (size_t i = off::call + 3; i < off::call + 10; ++i) file[i] = 0;
  Config c;
  ASSERT_TRUE(vorda::decode_config(file, c));
  EXPECT_EQ(vorda::encode_config(c), file);
}

TEST(ConfigWriter, LongTextsAreCutToTheirFields) {
  Config c = vorda::setup_defaults();
  c.fax_bw_txt = std::string(30, 'P');
  c.call = "OZ1ABCDEFGHIJ";
  c.sourcetxt4 = "LONG SOURCE NAME";
  const std::vector<uint8_t> b = vorda::encode_config(c);
  Config back;
  ASSERT_TRUE(vorda::decode_config(b, back));
  EXPECT_EQ(back.fax_bw_txt, std::string(25, 'P'));
  EXPECT_EQ(back.fax_farve_txt, "");  // the next field stays clean
  EXPECT_EQ(back.call, "OZ1ABCDEFG");
  EXPECT_EQ(back.sourcetxt4, "LONG SOURC");
  EXPECT_EQ(back.MAP_billedfiler, "");
}

struct RulesCase {
  const char* name;
  std::function<void(Config&)> file;  // what the file holds
  std::function<void(const Config&, bool configured)> check;
};

TEST(ConfigRules, MainProgramReadingRules) {
  const std::vector<RulesCase> cases = {
      {"setup defaults, Morse flags set but no callsign",
       [](Config& c) { c.cw_start_flag = 1; c.CW_stop_flag = 2; },
       [](const Config& c, bool configured) {
         EXPECT_EQ(c.call, "by QR7ZU");
         EXPECT_FALSE(configured);
         EXPECT_EQ(c.cw_start_flag, 0);
         EXPECT_EQ(c.CW_stop_flag, 0);
       }},
      {"callsign and Morse flags",
       [](Config& c) { c.call = "oz1abc"; c.cw_start_flag = 1; c.CW_stop_flag = 2; },
       [](const Config& c, bool configured) {
         EXPECT_EQ(c.call, "oz1abc");  // the callsign keeps its case
         EXPECT_TRUE(configured);
         EXPECT_EQ(c.cw_start_flag, 1);
         EXPECT_EQ(c.CW_stop_flag, 2);
       }},
      {"viewdir star", [](Config& c) { c.viewdir = "*"; },
       [](const Config& c, bool) { EXPECT_EQ(c.viewdir, ""); }},
      {"viewdir with a star inside", [](Config& c) { c.viewdir = "d:\\v*\\"; },
       [](const Config& c, bool) { EXPECT_EQ(c.viewdir, ""); }},
      {"source names all zero", [](Config& c) { c.call = "OZ1ABC"; },
       [](const Config& c, bool) {
         EXPECT_EQ(c.sourcetxt1, "1");
         EXPECT_EQ(c.sourcetxt2, "2");
         EXPECT_EQ(c.sourcetxt3, "3");
         EXPECT_EQ(c.sourcetxt4, "4");
         EXPECT_EQ(c.call, "OZ1ABC");
       }},
      {"upper-cased and kept fields",
       [](Config& c) {
         c.viewdir = "d:\\view\\";
         c.fax_bw_txt = "d:\\fax\\";
         c.sstv_farve_modtage = "e:\\rx\x86\\";  // å in code page 865
         c.TX_billedfiler = "d:\\tx\\";
         c.sourcetxt2 = "vhf";
         c.MAP_billedfiler = "d:\\map\\";
         c.geostationary = "d:\\geo\\";
         c.movingfiler = "d:\\mov\\";
       },
       [](const Config& c, bool) {
         EXPECT_EQ(c.viewdir, "D:\\VIEW\\");
         EXPECT_EQ(c.fax_bw_txt, "D:\\FAX\\");
         EXPECT_EQ(c.sstv_farve_modtage, "E:\\RX\x8f\\");
         EXPECT_EQ(c.TX_billedfiler, "d:\\tx\\");
         EXPECT_EQ(c.sourcetxt2, "vhf");
         EXPECT_EQ(c.MAP_billedfiler, "d:\\map\\");
         EXPECT_EQ(c.geostationary, "d:\\geo\\");
         EXPECT_EQ(c.movingfiler, "d:\\mov\\");
       }},
  };
  for (const RulesCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    Config held = vorda::setup_defaults();
    rc.file(held);
    Config c;
    ASSERT_TRUE(vorda::decode_config(vorda::encode_config(held), c));
    const bool configured = vorda::apply_reading_rules(c);
    rc.check(c, configured);
  }
}

class ReadConfig : public CoreTest {};

TEST_F(ReadConfig, MissingFileAsksForSetupAndStops) {
  const pc::ticks_t start = pc::now();
  EXPECT_EQ(halt_code([] { vorda::read_config(); }), 0);
  EXPECT_NE(pc::text::screen_text().find("Please run setup first !!!!"), std::string::npos);
  EXPECT_GE(pc::now() - start, pc::seconds_to_ticks(4.0));
}

TEST_F(ReadConfig, DelayUnitAndDerivedState) {
  struct Case { uint16_t bus_speed; uint8_t rx_pic_move; uint16_t delay_unit; uint16_t page; };
  for (const Case& k : {Case{10, 0, 4, 144}, Case{0, 1, 1, 72}, Case{33, 0, 12, 144}}) {
    Config c = vorda::setup_defaults();
    c.bus_speed = k.bus_speed;
    c.RX_pic_move = k.rx_pic_move;
    c.call = "OZ1ABC";
    write_file("VORDA53.CFG", vorda::encode_config(c));
    vorda::read_config();
    EXPECT_EQ(vorda::core.delay_unit, k.delay_unit) << k.bus_speed;
    EXPECT_EQ(vorda::core.catalog_page_size, k.page);
    EXPECT_TRUE(vorda::core.callsign_configured);
    EXPECT_EQ(vorda::config.call, "OZ1ABC");
  }
}

TEST_F(ReadConfig, ShortFileIsARunTimeErrorAndNothingElse) {
  write_file("VORDA53.CFG", defaults_file(716));
  vorda::config.call = "BEFORE";
  EXPECT_EQ(halt_code([] { vorda::read_config(); }), 100);
  const std::string screen_text = pc::text::screen_text();
  EXPECT_NE(screen_text.find("Runtime error 100"), std::string::npos);
  EXPECT_EQ(screen_text.find("Please run setup"), std::string::npos);
  EXPECT_EQ(vorda::config.call, "BEFORE");
  EXPECT_FALSE(pc::graph::active());
}

TEST_F(ReadConfig, ContestModeReadsAndRewritesTheCounter) {
  Config c = vorda::setup_defaults();
  c.contestflag = 1;
  write_file("VORDA53.CFG", vorda::encode_config(c));
  write_text("VORDA53.CST", "41\r\n");
  vorda::read_config();
  EXPECT_EQ(vorda::core.contest_number, 41);
  EXPECT_EQ(read_text("VORDA53.CST"), "41\r\n");
}

class ContestFile : public CoreTest {};

TEST_F(ContestFile, MissingEmptyPlusMinus) {
  struct Case { const char* content; uint8_t key; int32_t number; const char* written; };
  const Case cases[] = {
      {nullptr, 0, 0, "0\r\n"},      {"", 0, 0, "0\r\n"},       {"7\r\n", '+', 8, "8\r\n"},
      {"7\r\n", '-', 6, "6\r\n"},    {"0", '-', -1, "-1\r\n"},  {"12\r\n99\r\n", '+', 13, "13\r\n"},
      {"abc\r\n", '+', 1, "1\r\n"},  {" 5 \r\n", 0, 5, "5\r\n"}, {"3", 'x', 3, "3\r\n"},
      // At the ends of the range the counter stays, and what is written reads back.
      {"2147483647", '+', 2147483647, "2147483647\r\n"},
      {"-2147483647", '-', -2147483647, "-2147483647\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.content ? k.content : "(missing)");
    fs::remove(root / "VORDA53.CST");
    if (k.content) write_text("VORDA53.CST", k.content);
    vorda::core.key_ch = k.key;
    vorda::adjust_contest_number();
    EXPECT_EQ(vorda::core.contest_number, k.number);
    EXPECT_EQ(read_text("VORDA53.CST"), k.written);
  }
}

}  // namespace
}  // namespace core_test
