// The script editor: the 15 lines of the script text table edited on the
// text screen, with short forms that complete to full script lines, eight
// help screens (Alt+H), save (F2 or Alt+S) and "end edit and display" (F9;
// F8 first empties the lines from the cursor on), which composes the
// picture with the lines just edited.
//
// The transmit loops open it: with the script the file list (F10) or the
// catalog browser (F10) has read into the table, or with an empty table and
// selection for a new script (the list's F9). The script's name is the
// file list's selection.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

inline constexpr int kEditorFieldWidth = 40;      // a line of up to 40 characters
inline constexpr int kEditorLongFieldWidth = 50;  // a line that is already longer
inline constexpr int kEditorHelpScreens = 8;

struct EditorState {
  // Ins: kept from one call of the editor to the next.
  bool insert = false;
  // Where the editing stands; each call starts at line 1 with help screen I.
  int help = 0;    // 0..7: screens I..VIII
  int line = 1;    // 1..15
  int column = 0;  // cursor within the line
  void reset() { *this = EditorState{}; }
};
extern EditorState editor;

// How the line editor ended.
enum class LineExit : uint8_t {
  next,          // Enter
  up,            // Up
  down,          // Down
  leave,         // F1, Esc, Alt+Q: leave without composing
  save,          // F2, Alt+S
  copy_above,    // F3
  picture_line,  // F4
  insert_line,   // F5
  delete_line,   // F6
  erase_rest,    // F8: lines from the cursor on emptied, then compose
  display,       // F9: compose
  more_help,     // Alt+H
};

// The editor. Returns with the last key F1 when left without composing;
// otherwise the picture was composed (and the colour transmit screen run),
// and the last key is what the run left: F9 in the B/W SSTV modes (15, 16
// and the 31 and 32 that send as them), so that the transmit loop opens
// their screen.
void edit_script();

// The line editor of one line at (column, row): keys edit `line` until one
// ends it; the cursor starts and ends in editor.column.
LineExit edit_script_line(std::string& line, int column, int row);

// The save dialog: the name typed on row 3, then the 15 lines written to
// tx_mode_directory() + the name.
void save_script();

// The field a line is edited in: 40 characters, 50 once the line is longer.
int script_field_width(const std::string& line);

// The editing rules of edit_script_line without the screen, one key at a
// time: the line never grows beyond its field.
struct ScriptLineEdit {
  std::string text;
  int h = 0;  // cursor 0 .. text length
  int width = kEditorFieldWidth;
  bool insert = false;
  // True (and the exit in `exit`) when the key ends the editing.
  bool key(uint8_t ascii, uint8_t scan, LineExit& exit);
};

// The short forms completed to full script lines; `redraw` is set when the
// completed line asks for every line to be shown again (the long save and
// include templates). f8: the line was left with F8.
std::string complete_script_line(const std::string& line, bool f8, bool* redraw = nullptr);

// Help screen k (0..7, screens I..VIII): the five rows of the key list
// (column 1, rows 21..25), the help panel (column 43 from row 3 on) and the
// examples drawn over the line area (whole rows from column 1, blanked to
// the bar), which stay until the lines are drawn again.
struct HelpItem {
  int row;
  std::string text;
};
struct HelpScreen {
  std::array<std::string, 5> keys;
  std::vector<std::string> panel;
  std::vector<HelpItem> examples;
};
const HelpScreen& help_screen(int k);
std::string help_title(int k);  // "SETTING CRITERION:  (Screen I)" ...

}  // namespace vorda
