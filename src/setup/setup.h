// VORSET53: the text-mode program that edits the station settings and
// writes VORDA53.CFG.
//
// All state lives in one program-wide struct; the screens read and change
// its settings and set the changes-pending flag through the menu.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"

namespace vorset {

inline constexpr const char* kOldConfigName = "VORDA53.DAT";
inline constexpr size_t kMaxDrivers = 30;
inline constexpr const char* kTitleProgram = "VORDA53";
// The graphics driver a new station starts with: the shipped 32768-colour one.
inline constexpr const char* kFreshDriver = "VGA32K";
inline constexpr const char* kFreshDriverFile = "VGA32K.B4";

struct SetupState {
  vorda::Config cfg = vorda::setup_defaults();
  bool changes_pending = false;
  std::vector<std::string> driver_list;  // NAME.EXT of the driver files found, sorted
  std::string driver_file_name;          // shown by the graphics test
  std::string driver_extension;          // "B4"
  std::string answer;                    // the last typed line
  // Last key from LaesTast or EditString.
  uint8_t key_ch = 0;
  uint8_t key_scan = 0;
  bool key_extended = false;
  bool show_all = false;  // the table screen shows and edits empty cells too
  // A new station's driver (kFreshDriver) is still to be copied to NAME.BGI.
  bool fresh_driver = false;
  // A new station's folder is still to get the user guide that "?" shows.
  bool fresh_guides = false;
  int maxx = 639, maxy = 479;
  uint32_t max_colour = 0;

  void reset() { *this = SetupState{}; }
};
extern SetupState setup;

// The sixteen row labels of the tone/timer table.
extern const char* const delay_text[16];

// --- helpers ---
// The line editor; returns the edited text, the key that ended it is in
// setup.key_ch / key_scan.
std::string EditString(int x, int y, int width, int cursor, const std::string& prompt,
                       const std::string& initial, const std::string& exit_chars,
                       const std::string& exit_scans);
// x > 0: at (x, y) after clearing to the end of the line; x = 0: row y
// cleared and the text centred.
void display(int x, int y, const std::string& text);
void LaesTast();
std::string LoCaseToUpcase(const std::string& text);
void SlukMarkor();
void TendMarkor();
std::string hexstr(uint8_t value);
std::string bss(int n);
// A typed line at the cursor, echoed as the DOS console does; Enter ends it.
std::string read_line();
// Waits until a key is waiting, without reading it.
void wait_for_key();
// Decimal and "$" hexadecimal conversion of a typed text: false when it is
// not a number of that kind in range; value is then 0.
bool decimal_number(const std::string& text, int32_t& value, int32_t low, int32_t high);
bool hex_number(const std::string& text, int32_t& value);
// Right-aligned in `width` characters.
std::string right(const std::string& text, size_t width);

// --- file handling ---
void slet();
// The settings of a station that has no configuration file yet, on top of
// slet's: a station that receives every mode from a sound card or a
// recording as it is saved. The emulated VORDA interface on LPT1 (0378),
// input 1 for every mode and the AM input 3 for the two satellite rows, the
// fax start and stop tones of HF practice (300 and 450 Hz, IOC 576) and the
// geostationary start tone, and the shipped 32768-colour driver (mode 4).
// A stored file is never changed by this.
void fresh_station(vorda::Config& cfg);
// Copies the fresh station's driver to NAME.BGI, as the video screen does
// with a chosen one, unless the drive has it already. False, with a line on
// the screen, when no shipped driver file can be found.
bool install_fresh_driver();
// True when a configuration file was read.
bool load_opsaetning();
void save();
// 'Y' or 'N' after asking (or 'N' at once when nothing is pending).
char slut_oversigt();
void hoved();
// Creates the directories of a path; returns the names actually created.
std::vector<std::string> lavdir(const std::string& path);
void move_BGI_fil(const std::string& source, const std::string& target);
// The graphics driver files of the current directory, sorted.
std::vector<std::string> find_driver_files();

// --- the screens ---
void indtast_speed_menu();
void indtast_speed();
void indtast_bus_speed();
void indtast_port();
void indtast_path();
void indtast_call();
void indtast_default();
void indtast_videocard_and_BGIdriver();
void videotest();
bool g_init(int driver, int mode);
void g_exit();
void menu();

// The tone/timer table's cursor rules, without the screen: the next cell
// after leaving (row, column) with the given ending. Returns false when the
// cursor runs past the last cell (the screen ends).
enum class CellMove { next, home, end, up, down };
bool move_cell(const vorda::Config& cfg, bool show_all, CellMove move, int& row, int& column);

// The whole program after the host has built the virtual PC.
int vorset53_main();

}  // namespace vorset
