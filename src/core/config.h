// The station settings of VORDA53.CFG.
//
// The file is a flat 1024-byte record: 16-bit numbers high byte first, single
// bytes, the tone/timer table column by column, and fixed-width text fields
// padded with zero bytes. The setup program writes it, both programs read it
// with the same byte reader below; only the main program then applies its
// own rules (upper-casing, defaults for an empty callsign, and so on).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr const char* kConfigFileName = "VORDA53.CFG";
inline constexpr const char* kContestFileName = "VORDA53.CST";
inline constexpr size_t kConfigFileSize = 1024;
inline constexpr size_t kConfigUsedBytes = 717;  // everything after is padding
inline constexpr int16_t kEmptyCell = 32767;     // a table cell marked empty

// Byte offsets of the fields in the file.
namespace cfg_offset {
inline constexpr size_t bus_speed = 0, baud = 2, IRQ_nr = 4, baandbredde = 5, delayarray = 6,
                        Base = 262, bgidriver = 264, viewdir = 289, printer_type = 314,
                        pr_port = 315, Grafmode = 316, port_nr = 317, bit = 318, graftype = 319,
                        int_init_reg_ah = 320, int_init_reg_al = 321, int_init_reg_bh = 322,
                        int_init_reg_bl = 323, oploesn_x = 324, oploesn_y = 326,
                        fax_bw_txt = 328, fax_farve_txt = 353, sstv_bw_txt = 378,
                        sstv_farve_txt = 403, fax_bw_modtage = 428, fax_farve_modtage = 453,
                        sstv_bw_modtage = 478, sstv_farve_modtage = 503, call = 528,
                        cw_start_flag = 538, CW_stop_flag = 539, autosync = 540,
                        disablefra = 541, disabletil = 542, startMenu = 543, cwtone = 544,
                        contestflag = 546, screensave = 547, autostartflag = 548,
                        modemtype = 549, TX_billedfiler = 550, sourcetxt1 = 575,
                        sourcetxt2 = 585, sourcetxt3 = 595, sourcetxt4 = 605,
                        MAP_billedfiler = 615, autosave = 640, RX_pic_move = 641,
                        geostationary = 642, orbitalfiler = 667, movingfiler = 692;
}  // namespace cfg_offset

inline constexpr size_t kPathWidth = 25;  // directories and the driver name
inline constexpr size_t kNameWidth = 10;  // callsign and source names

struct Config {
  uint16_t bus_speed = 0;
  uint16_t baud = 0;
  uint8_t IRQ_nr = 0;
  uint8_t baandbredde = 0;
  // The tone/timer table: 8 columns × 16 rows, stored column by column.
  // delayarray[column - 1][row - 1]; use delay() for the 1-based form.
  int16_t delayarray[8][16] = {};
  uint16_t Base = 0;
  std::string bgidriver;
  std::string viewdir;
  uint8_t printer_type = 0;
  uint8_t pr_port = 0;
  uint8_t Grafmode = 0;
  uint8_t port_nr = 0;
  uint8_t bit = 0;
  uint8_t graftype = 0;
  uint8_t int_init_reg_ah = 0;
  uint8_t int_init_reg_al = 0;
  uint8_t int_init_reg_bh = 0;
  uint8_t int_init_reg_bl = 0;
  uint16_t oploesn_x = 0;
  uint16_t oploesn_y = 0;
  std::string fax_bw_txt;
  std::string fax_farve_txt;
  std::string sstv_bw_txt;
  std::string sstv_farve_txt;
  std::string fax_bw_modtage;
  std::string fax_farve_modtage;
  std::string sstv_bw_modtage;
  std::string sstv_farve_modtage;
  std::string call;
  uint8_t cw_start_flag = 0;
  uint8_t CW_stop_flag = 0;
  uint8_t autosync = 0;
  uint8_t disablefra = 0;
  uint8_t disabletil = 0;
  uint8_t startMenu = 0;
  uint16_t cwtone = 0;
  uint8_t contestflag = 0;
  uint8_t screensave = 0;
  uint8_t autostartflag = 0;
  uint8_t modemtype = 0;
  std::string TX_billedfiler;
  std::string sourcetxt1;
  std::string sourcetxt2;
  std::string sourcetxt3;
  std::string sourcetxt4;
  std::string MAP_billedfiler;
  uint8_t autosave = 0;
  uint8_t RX_pic_move = 0;
  std::string geostationary;
  std::string orbitalfiler;
  std::string movingfiler;

  // column 1..8, row 1..16
  int16_t& delay(int column, int row) { return delayarray[column - 1][row - 1]; }
  int16_t delay(int column, int row) const { return delayarray[column - 1][row - 1]; }

  // The initial state of the main program before the file is read.
  void reset() { *this = Config{}; cwtone = 800; }
};

// The settings of this run (main program).
extern Config config;

// The setup program's defaults (before a file is read): bus_speed 10,
// Grafmode 4, cwtone 800, printer_type/pr_port/port_nr 1, int_init_reg_al 46,
// oploesn_x 640, oploesn_y 480, everything else 0 or empty.
Config setup_defaults();

// Decodes the file's bytes exactly as stored: text fields from their
// non-zero bytes, nothing upper-cased, no defaults. False when the bytes end
// before offset 717 (out is then left partly filled).
bool decode_config(const uint8_t* bytes, size_t size, Config& out);
inline bool decode_config(const std::vector<uint8_t>& bytes, Config& out) {
  return decode_config(bytes.data(), bytes.size(), out);
}

// The 1024 bytes of the file for these settings; texts longer than their
// field are cut (paths 25 characters, callsign and source names 10).
std::vector<uint8_t> encode_config(const Config& settings);

// The main program's reading rules on top of decode_config: the driver name,
// viewdir and the eight picture directories upper-cased, a viewdir holding
// "*" emptied, empty source names become "1".."4", an empty callsign becomes
// "by QR7ZU" with both Morse flags cleared. Returns the callsign-configured flag.
bool apply_reading_rules(Config& settings);

// Reads a configuration file through the DOS services without the main
// program's rules (for the setup program). False when the file does not
// exist; a file that cannot be read or ends before offset 717 ends the
// program with the run-time error report.
bool load_config_file(const std::string& dos_name, Config& out);

// Writes the 1024-byte file through the DOS services; a failure ends the
// program with the run-time error report.
void save_config_file(const std::string& dos_name, const Config& settings);

// The main program's start-up read of VORDA53.CFG into `config` and the
// derived state (delay unit, callsign flag, contest number, catalog page
// size). A missing file shows "Please run setup first !!!!" and ends the
// program with exit code 0.
void read_config();

// VORDA53.CST: reads the number (missing file or a first line that is not a
// number: 0), steps it by the last key ("+" up, "-" down), writes it back and
// keeps it in core.contest_number.
void adjust_contest_number();

// The decimal value of a text as the contest file and the menus read it:
// leading and trailing blanks ignored; anything else that is not a number gives 0.
int32_t decimal_value(const std::string& text);

}  // namespace vorda
