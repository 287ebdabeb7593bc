// VORDA53.CFG and VORDA53.CST.
#include "core/config.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/lineinput.h"
#include "core/state.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/textscreen.h"

namespace vorda {

Config config = [] {
  Config c;
  c.reset();
  return c;
}();

// The old run-time's code for reading past the end of a file.
static constexpr int kReadPastEnd = 100;

Config setup_defaults() {
  Config c;
  c.bus_speed = 10;
  c.Grafmode = 4;
  c.cwtone = 800;
  c.printer_type = 1;
  c.pr_port = 1;
  c.port_nr = 1;
  c.int_init_reg_al = 46;
  c.oploesn_x = 640;
  c.oploesn_y = 480;
  return c;
}

namespace {

// A cursor over the file's bytes in the order both programs read them.
struct Reader {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  bool short_file = false;

  uint8_t byte() {
    if (at >= size) {
      short_file = true;
      return 0;
    }
    return p[at++];
  }
  uint16_t word() {
    uint16_t high = byte();
    return static_cast<uint16_t>((high << 8) | byte());
  }
  // Zero bytes are padding wherever they stand, not terminators.
  std::string text(size_t width) {
    std::string s;
    for (size_t i = 0; i < width; ++i) {
      uint8_t c = byte();
      if (c != 0) s.push_back(static_cast<char>(c));
    }
    return s;
  }
};

struct Writer {
  std::vector<uint8_t> out;
  void byte(uint8_t v) { out.push_back(v); }
  void word(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  void text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
};

// The reader and the writer list the fields in the same order; the round-trip
// test holds them together.
template <typename Settings>
void walk_fields(Reader& r, Settings& c) {
  c.bus_speed = r.word();
  c.baud = r.word();
  c.IRQ_nr = r.byte();
  c.baandbredde = r.byte();
  for (int col = 0; col < 8; ++col)
    for (int row = 0; row < 16; ++row) c.delayarray[col][row] = static_cast<int16_t>(r.word());
  c.Base = r.word();
  c.bgidriver = r.text(kPathWidth);
  c.viewdir = r.text(kPathWidth);
  c.printer_type = r.byte();
  c.pr_port = r.byte();
  c.Grafmode = r.byte();
  c.port_nr = r.byte();
  c.bit = r.byte();
  c.graftype = r.byte();
  c.int_init_reg_ah = r.byte();
  c.int_init_reg_al = r.byte();
  c.int_init_reg_bh = r.byte();
  c.int_init_reg_bl = r.byte();
  c.oploesn_x = r.word();
  c.oploesn_y = r.word();
  c.fax_bw_txt = r.text(kPathWidth);
  c.fax_farve_txt = r.text(kPathWidth);
  c.sstv_bw_txt = r.text(kPathWidth);
  c.sstv_farve_txt = r.text(kPathWidth);
  c.fax_bw_modtage = r.text(kPathWidth);
  c.fax_farve_modtage = r.text(kPathWidth);
  c.sstv_bw_modtage = r.text(kPathWidth);
  c.sstv_farve_modtage = r.text(kPathWidth);
  c.call = r.text(kNameWidth);
  c.cw_start_flag = r.byte();
  c.CW_stop_flag = r.byte();
  c.autosync = r.byte();
  c.disablefra = r.byte();
  c.disabletil = r.byte();
  c.startMenu = r.byte();
  c.cwtone = r.word();
  c.contestflag = r.byte();
  c.screensave = r.byte();
  c.autostartflag = r.byte();
  c.modemtype = r.byte();
  c.TX_billedfiler = r.text(kPathWidth);
  c.sourcetxt1 = r.text(kNameWidth);
  c.sourcetxt2 = r.text(kNameWidth);
  c.sourcetxt3 = r.text(kNameWidth);
  c.sourcetxt4 = r.text(kNameWidth);
  c.MAP_billedfiler = r.text(kPathWidth);
  c.autosave = r.byte();
  c.RX_pic_move = r.byte();
  c.geostationary = r.text(kPathWidth);
  c.orbitalfiler = r.text(kPathWidth);
  c.movingfiler = r.text(kPathWidth);
}

template <typename Settings>
void walk_fields(Writer& w, Settings& c) {
  w.word(c.bus_speed);
  w.word(c.baud);
  w.byte(c.IRQ_nr);
  w.byte(c.baandbredde);
  for (int col = 0; col < 8; ++col)
    for (int row = 0; row < 16; ++row) w.word(static_cast<uint16_t>(c.delayarray[col][row]));
  w.word(c.Base);
  w.text(c.bgidriver, kPathWidth);
  w.text(c.viewdir, kPathWidth);
  w.byte(c.printer_type);
  w.byte(c.pr_port);
  w.byte(c.Grafmode);
  w.byte(c.port_nr);
  w.byte(c.bit);
  w.byte(c.graftype);
  w.byte(c.int_init_reg_ah);
  w.byte(c.int_init_reg_al);
  w.byte(c.int_init_reg_bh);
  w.byte(c.int_init_reg_bl);
  w.word(c.oploesn_x);
  w.word(c.oploesn_y);
  w.text(c.fax_bw_txt, kPathWidth);
  w.text(c.fax_farve_txt, kPathWidth);
  w.text(c.sstv_bw_txt, kPathWidth);
  w.text(c.sstv_farve_txt, kPathWidth);
  w.text(c.fax_bw_modtage, kPathWidth);
  w.text(c.fax_farve_modtage, kPathWidth);
  w.text(c.sstv_bw_modtage, kPathWidth);
  w.text(c.sstv_farve_modtage, kPathWidth);
  w.text(c.call, kNameWidth);
  w.byte(c.cw_start_flag);
  w.byte(c.CW_stop_flag);
  w.byte(c.autosync);
  w.byte(c.disablefra);
  w.byte(c.disabletil);
  w.byte(c.startMenu);
  w.word(c.cwtone);
  w.byte(c.contestflag);
  w.byte(c.screensave);
  w.byte(c.autostartflag);
  w.byte(c.modemtype);
  w.text(c.TX_billedfiler, kPathWidth);
  w.text(c.sourcetxt1, kNameWidth);
  w.text(c.sourcetxt2, kNameWidth);
  w.text(c.sourcetxt3, kNameWidth);
  w.text(c.sourcetxt4, kNameWidth);
  w.text(c.MAP_billedfiler, kPathWidth);
  w.byte(c.autosave);
  w.byte(c.RX_pic_move);
  w.text(c.geostationary, kPathWidth);
  w.text(c.orbitalfiler, kPathWidth);
  w.text(c.movingfiler, kPathWidth);
}

// Reads a whole file through DOS; any failure ends the program as every
// file error does.
// Reads a file through DOS as far as its format goes (at most `limit`
// bytes): what lies beyond is ignored by every reader, so a file of any
// size costs no more than that. Any failure ends the program as every file
// error does.
std::vector<uint8_t> read_file_start(const std::string& name, size_t limit) {
  int handle = -1;
  int err = pc::dos::open(name, pc::dos::OpenMode::read, handle);
  if (err != 0) pc::dos::runtime_error(err);
  std::vector<uint8_t> bytes;
  uint8_t block[512];
  while (bytes.size() < limit) {
    uint32_t done = 0;
    const auto want = static_cast<uint32_t>(std::min(sizeof block, limit - bytes.size()));
    err = pc::dos::read(handle, block, want, done);
    if (err != 0) pc::dos::runtime_error(err);
    bytes.insert(bytes.end(), block, block + done);
    if (done < want) break;
  }
  err = pc::dos::close(handle);
  if (err != 0) pc::dos::runtime_error(err);
  return bytes;
}

void write_whole_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  int handle = -1;
  int err = pc::dos::create(name, handle);
  if (err != 0) pc::dos::runtime_error(err);
  uint32_t done = 0;
  err = pc::dos::write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  if (err != 0) pc::dos::runtime_error(err);
  // A short write is a full disk: the old run-time reported it as a write fault.
  if (done != bytes.size()) pc::dos::runtime_error(101);
  err = pc::dos::close(handle);
  if (err != 0) pc::dos::runtime_error(err);
}

}  // namespace

bool decode_config(const uint8_t* bytes, size_t size, Config& out) {
  Reader r{bytes, size};
  walk_fields(r, out);
  return !r.short_file;
}

std::vector<uint8_t> encode_config(const Config& settings) {
  Writer w;
  w.out.reserve(kConfigFileSize);
  walk_fields(w, settings);
  w.out.resize(kConfigFileSize, 0);
  return w.out;
}

bool apply_reading_rules(Config& c) {
  c.bgidriver = upcase_text(c.bgidriver);
  c.viewdir = upcase_text(c.viewdir);
  if (c.viewdir.find('*') != std::string::npos) c.viewdir.clear();
  for (std::string* dir : {&c.fax_bw_txt, &c.fax_farve_txt, &c.sstv_bw_txt, &c.sstv_farve_txt,
                           &c.fax_bw_modtage, &c.fax_farve_modtage, &c.sstv_bw_modtage,
                           &c.sstv_farve_modtage})
    *dir = upcase_text(*dir);
  if (c.sourcetxt1.empty()) c.sourcetxt1 = "1";
  if (c.sourcetxt2.empty()) c.sourcetxt2 = "2";
  if (c.sourcetxt3.empty()) c.sourcetxt3 = "3";
  if (c.sourcetxt4.empty()) c.sourcetxt4 = "4";
  if (c.call.empty()) {
    c.call = "by QR7ZU";
    c.cw_start_flag = 0;
    c.CW_stop_flag = 0;
    return false;
  }
  return true;
}

bool load_config_file(const std::string& dos_name, Config& out) {
  if (!pc::dos::exists(dos_name)) return false;
  std::vector<uint8_t> bytes = read_file_start(dos_name, kConfigFileSize);
  if (!decode_config(bytes, out)) pc::dos::runtime_error(kReadPastEnd);
  return true;
}

void save_config_file(const std::string& dos_name, const Config& settings) {
  write_whole_file(dos_name, encode_config(settings));
}

void read_config() {
  if (!pc::dos::exists(kConfigFileName)) {
    pc::text::clrscr();
    pc::text::write("Please run setup first !!!!");
    pc::text::write_char(7);
    pc::delay(4000);
    pc::halt(0);
  }
  Config c = config;
  load_config_file(kConfigFileName, c);
  core.callsign_configured = apply_reading_rules(c);
  config = c;
  core.delay_unit = static_cast<uint16_t>(config.bus_speed / 3 + 1);
  // The settling loops scale with the delay unit; the virtual CPU runs at the
  // configured bus speed so that each wait keeps its real length.
  pc::set_bus_speed_mhz(config.bus_speed);
  if (config.contestflag == 1) adjust_contest_number();
  core.catalog_page_size = config.RX_pic_move != 0 ? 72 : 144;
}

int32_t decimal_value(const std::string& text) {
  size_t i = 0, end = text.size();
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  if (i == end) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == end) return 0;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

void adjust_contest_number() {
  int32_t number = 0;
  if (pc::dos::exists(kContestFileName)) {
    // Only the first line counts; a number has a few digits.
    std::vector<uint8_t> bytes = read_file_start(kContestFileName, 256);
    std::string first;
    for (uint8_t b : bytes) {
      if (b == '\r' || b == '\n' || b == 26) break;
      first.push_back(static_cast<char>(b));
    }
    number = decimal_value(first);
  }
  // The counter stops at the ends of what the file can hold and be read back
  // from, instead of running over into the other sign.
  if (core.key_ch == '+' && number < INT32_MAX) ++number;
  if (core.key_ch == '-' && number > -INT32_MAX) --number;
  std::string line = std::to_string(number) + "\r\n";
  write_whole_file(kContestFileName, std::vector<uint8_t>(line.begin(), line.end()));
  core.contest_number = number;
}

}  // namespace vorda
