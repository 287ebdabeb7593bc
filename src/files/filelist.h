// The file list: the one picker for stored pictures and transmit scripts.
// A text screen of up to 288 names in pages of 96 (four columns of 24),
// with a cursor kept from one call to the next, a key menu that depends on
// who asks (core.file_context), and the management functions: erase (with
// the script's view file and, when asked, the pictures the script names),
// rename (with the view file), the BMP conversions, and the shortcuts that
// turn the chosen picture into a two-line transmit script.
//
// Files whose name holds the station's callsign are never erased, nor the
// pictures of a script whose path holds it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr size_t kListedFiles = 288;   // names the list can hold
inline constexpr int kListPage = 96;          // names on one page
inline constexpr int kListRows = 24;          // rows of one column
inline constexpr int kListColumns[4] = {1, 16, 31, 46};
// Scan codes the list leaves with: an entry chosen (Enter), a script to edit (F9, F10).
inline constexpr uint8_t kListSelected = 67, kListEdit = 68;

// The script text table as the composer keeps it: lines 1..15 (entry 0 is
// not used). The list writes it for F9, F10, "*" and the shortcuts; the
// caller hands in the composer's table.
using ScriptTable = std::array<std::string, 16>;
// A script file into the table: the table emptied, then lines 1, 2, … each
// cut to 50 characters, until the file ends or 15 lines are read. False
// (table untouched) when the file does not exist.
bool read_script_table(const std::string& dos_name, ScriptTable& table);

struct FileListState {
  // Set by the caller before the call and put back on return.
  std::string pattern = "*.*";
  // The transmit screens' unattended repeats: the entry under the cursor
  // is taken at once.
  bool auto_select = false;

  // Cursor, kept between calls: entry 1..96 within the page and the page
  // offset 0, 96 or 192.
  int entry = 1;
  int page = 0;

  // What the last call handed back.
  std::string selection;              // "" none or new, "*" last saved picture, "#" shortcut
  std::array<std::string, 2> shortcut; // the two script lines of "*" and the picture shortcuts
  size_t count = 0;                   // names in name_list[1 .. count]
  std::string directory;              // the directory the names were read from

  void reset() { *this = FileListState{}; }
};
extern FileListState file_list_state;

// The screen position of the cursor.
int list_column(int entry);  // 1, 16, 31 or 46
int list_row(int entry);     // 1..24
// The name_list index under the cursor (what the catalog browser and the
// view-file generation start from).
int list_cursor_index();

// The list. mode: the current mode for the picture tools, the second mode
// number for the transmit screens (it picks the menu). Returns with the
// selection in file_list_state and the last key in core:
//   ASCII 0 scan 67  Enter: the entry under the cursor
//   ASCII 0 scan 68  F10 (the table holds the script) or F9 (new: empty selection and table)
//   'Q'              q, Q or Esc: nothing chosen, abort flag set
//   'V'              Alt+V (the catalog from the cursor), and always in context 255
//   'G'              Alt+G: generate view files
//   'l', 'L'         left keeping the selection
//   '*'              the last saved picture
void file_list(uint8_t mode, ScriptTable& script_text);

// Fills name_list from directory + pattern: entry 0 blank, the names
// sorted at 1 .. count (at most 288, only names whose first character is
// "-" .. 0x9D and whose "." stands third or later; no folders). more is
// set when a further name had no room.
size_t list_names(const std::string& directory, const std::string& pattern, bool* more = nullptr);
// A listed name as the page writes it (15 columns).
std::string list_display_name(const std::string& name);

// The view file of a file: its last character replaced by "!" (X.STX → X.ST!).
std::string view_file_name(const std::string& name);
// The files a script's picture lines name (lines holding "#" and no "*":
// the path after the third ";", without the options after .BMP or .GIF).
std::vector<std::string> script_picture_paths(const std::string& script_path);
// Whether a name or path holds the station callsign (never for an empty one).
bool holds_callsign(const std::string& name);

// The text-mode erase and rename dialogs of the list, for name in directory.
// Each returns whether the file went (or was renamed).
bool erase_file(const std::string& directory, const std::string& name);
bool rename_file(const std::string& directory, const std::string& name);

// The graphics-mode erase dialog of the catalog browser, in the lower right
// quarter, for name in directory.
struct EraseResult {
  bool file = false;  // the file was deleted
  bool view = false;  // its view file was deleted
};
EraseResult erase_transmit_picture(const std::string& directory, const std::string& name);

// The message when a directory holds more names than the list.
void too_many_files(const std::string& directory);

}  // namespace vorda
