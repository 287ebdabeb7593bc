#include "compose/editor.h"

#include <algorithm>

#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/dosio.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "input/tones.h"
#include "pc/textscreen.h"

namespace vorda {

EditorState editor;

namespace {

namespace text = pc::text;

constexpr uint8_t kBackspace = 8, kEnter = 13, kEsc = 27, kIgnored = 21;
constexpr uint8_t kScanAltQ = 16, kScanAltS = 31, kScanAltH = 35;
constexpr uint8_t kBar = 179;
constexpr int kBarColumn = 41, kBarLastRow = 20;
constexpr int kPanelColumn = 43, kPanelFirstRow = 3;
constexpr int kFirstLineRow = 6;  // line r stands on row r + 5
constexpr int kKeyListRow = 21;
constexpr int kNameColumn = 11, kNameRow = 3, kNameLength = 20;
constexpr int kMessageRow = 5;

const bool kDumpRegistered = [] {
  add_state_dump("editor", [] {
    return "editor.insert=" + std::to_string(int{editor.insert}) + "\neditor.help=" +
           std::to_string(editor.help) + "\neditor.line=" + std::to_string(editor.line) +
           "\neditor.column=" + std::to_string(editor.column) + "\n";
  });
  return true;
}();

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool starts(const std::string& s, const char* part) { return s.rfind(part, 0) == 0; }

void set_last_key(uint8_t ch, uint8_t scan_code) {
  core.key_ch = ch;
  core.key_scan = scan_code;
  core.key_extended = ch == 0;
}

void write_at(int column, int row, const std::string& s) {
  text::gotoxy(column, row);
  text::write(s);
}

ScriptTable& table() { return compose.script_text; }

// --- Drawing ------------------------------------------------------------------

// The panel row of the current help screen, or "".
std::string panel_row(int row) {
  const auto& panel = help_screen(editor.help).panel;
  const int i = row - kPanelFirstRow;
  return i >= 0 && i < static_cast<int>(panel.size()) ? panel[static_cast<size_t>(i)] : "";
}

// A line's field on its row: underscores over the field width, then the
// text. A 50-wide field covers the bar and the start of the help panel;
// once the line is short again both are put back.
void draw_field(const std::string& line, int column, int row) {
  const int width = script_field_width(line);
  write_at(column, row, std::string(static_cast<size_t>(width), '_'));
  write_at(column, row, line);
  if (width == kEditorFieldWidth && column + width == kBarColumn && row <= kBarLastRow) {
    write_at(kBarColumn, row, std::string(1, static_cast<char>(kBar)) +
                                  std::string(static_cast<size_t>(kEditorLongFieldWidth - kBarColumn), ' '));
    write_at(kPanelColumn, row, panel_row(row));
  }
}

void draw_line(int r) { draw_field(table()[static_cast<size_t>(r)], 1, r + kFirstLineRow - 1); }

void draw_lines() {
  for (int r = 1; r <= static_cast<int>(kScriptLines); ++r) draw_line(r);
}

void show_insert(bool on) { write_at(76, 1, on ? "INS" : "   "); }

// The key list, the panel and the examples of the current help screen.
void draw_help() {
  const HelpScreen& h = help_screen(editor.help);
  for (int row = 1; row <= text::kRows; ++row) {
    text::gotoxy(kPanelColumn, row);
    text::clreol();
  }
  write_at(kPanelColumn, 1, help_title(editor.help));
  show_insert(editor.insert);
  for (size_t i = 0; i < h.panel.size(); ++i) write_at(kPanelColumn, kPanelFirstRow + static_cast<int>(i), h.panel[i]);
  for (int i = 0; i < 5; ++i) {
    const int row = kKeyListRow + i;
    write_at(1, row, std::string(kBarColumn - 1, ' '));
    write_at(1, row, h.keys[static_cast<size_t>(i)]);
  }
  write_at(kPanelColumn, text::kRows, "aQ: EXIT");
  text::textcolor(text::LightGray + text::Blink);
  write_at(kPanelColumn + 19, text::kRows, "aH: More help");
  text::textcolor(text::LightGray);
  for (const HelpItem& e : h.examples) {
    std::string row = e.text;
    // Bytes, not characters: the box characters are one byte each here.
    row.resize(std::max<size_t>(row.size(), kBarColumn - 1), ' ');
    write_at(1, e.row, row);
  }
}

void show_selection() {
  write_at(1, kNameRow, "Filename: ");
  write_at(kNameColumn, kNameRow, std::string(kNameLength + 1, ' '));
  write_at(kNameColumn, kNameRow, file_list_state.selection);
}

void draw_screen() {
  text::textcolor(text::LightGray);
  text::textbackground(text::Black);
  text::clrscr();
  for (int row = 1; row <= kBarLastRow; ++row) write_at(kBarColumn, row, std::string(1, static_cast<char>(kBar)));
  write_at(15, 1, "EDIT TRANSMIT DATE");
  show_selection();
  write_at(1, 4, "Key commando:");
  draw_lines();
  draw_help();
}

// --- Composing ----------------------------------------------------------------

void end_edit_and_display() {
  open_graphics();
  compose.last_y = 0;
  if (config.RX_pic_move) show_screen_image(320, 239, 1);
  compose.cursor_x = compose.cursor_y = kTextMargin;
  set_last_key(0, 0);
  // A cancelled picture ends the lines; the screens see the abort flag
  // and react to it themselves.
  run_script_lines(true);
  // 31 and 32 send on the B/W SSTV screen too, which the loop opens.
  const uint8_t m = core.second_mode;
  if (m == 15 || m == 16 || m == 31 || m == 32)
    set_last_key(0, scan::F9);
  else
    open_colour_transmit_screen();
  compose.cursor_x = compose.cursor_y = kTextMargin;
  core.transmit_done = false;
}

}  // namespace

// --- The line editor ------------------------------------------------------------

int script_field_width(const std::string& line) {
  return static_cast<int>(line.size()) > kEditorFieldWidth ? kEditorLongFieldWidth : kEditorFieldWidth;
}

bool ScriptLineEdit::key(uint8_t ascii, uint8_t scan_code, LineExit& exit) {
  const int n = static_cast<int>(text.size());
  h = std::clamp(h, 0, n);
  auto ends = [&](LineExit e) {
    exit = e;
    return true;
  };
  if (ascii == kEsc) return ends(LineExit::leave);
  if (ascii == kEnter) return ends(LineExit::next);
  if (ascii == 0) {
    switch (scan_code) {
      case scan::F1: case kScanAltQ: return ends(LineExit::leave);
      case scan::F2: case kScanAltS: return ends(LineExit::save);
      case scan::Up: return ends(LineExit::up);
      case scan::Down: return ends(LineExit::down);
      case scan::F3: return ends(LineExit::copy_above);
      case scan::F4: return ends(LineExit::picture_line);
      case scan::F5: return ends(LineExit::insert_line);
      case scan::F6: return ends(LineExit::delete_line);
      case scan::F8: return ends(LineExit::erase_rest);
      case scan::F9: return ends(LineExit::display);
      case kScanAltH: return ends(LineExit::more_help);
      case scan::Ins: insert = !insert; break;
      case scan::Left: if (h > 0) --h; break;
      case scan::Right: if (h < n) ++h; break;
      case scan::Home: h = 0; break;
      case scan::End: h = n; break;
      case scan::Del: if (h < n) text.erase(static_cast<size_t>(h), 1); break;
      default: break;  // F7, F10 and the rest do nothing
    }
    return false;
  }
  if (ascii == kBackspace) {
    if (h == n && n > 0) {
      text.pop_back();
      --h;
    }
  } else if (ascii > 13 && ascii != kIgnored) {
    const char c = static_cast<char>(ascii);
    if (h == n) {
      if (n < width) {
        text.push_back(c);
        ++h;
      }
    } else if (insert) {
      // A full field takes nothing more rather than push its last character out.
      if (n < width) {
        text.insert(static_cast<size_t>(h), 1, c);
        ++h;
      }
    } else {
      text[static_cast<size_t>(h)] = c;
      ++h;
    }
  }
  return false;
}

LineExit edit_script_line(std::string& line, int column, int row) {
  ScriptLineEdit e;
  e.text = cut_to(line, kScriptLineLength);
  e.width = script_field_width(e.text);
  e.insert = editor.insert;
  e.h = std::clamp(editor.column, 0, static_cast<int>(e.text.size()));
  draw_field(e.text, column, row);
  show_insert(e.insert);
  LineExit exit = LineExit::next;
  for (;;) {
    text::gotoxy(column + e.h, row);
    read_key_pair();
    const bool was_insert = e.insert;
    if (e.key(line_key.ascii, line_key.scan, exit)) break;
    // The field keeps the width it opened with while the text shrinks.
    write_at(column, row, std::string(static_cast<size_t>(e.width), '_'));
    write_at(column, row, e.text);
    if (e.insert != was_insert) show_insert(e.insert);
  }
  // Picture and command lines are stored in capitals; text lines keep their case.
  if (has(e.text, "#") || has(e.text, "@")) e.text = upcase_text(e.text);
  line = e.text;
  editor.insert = e.insert;
  editor.column = e.h;
  draw_field(line, column, row);
  return exit;
}

// --- Completion ---------------------------------------------------------------

std::string complete_script_line(const std::string& line, bool f8, bool* redraw) {
  std::string s = line;
  auto bare = [&] { return !has(s, ";"); };
  bool all = false;
  // 1. A text: font 2, colour 255, no background box, placed automatically.
  if (bare() && !s.empty() && !has(s, "#") && !has(s, "@") && !has(s, "*") && !f8)
    s = "02;255;256;000;000;" + s;
  // 2. A picture file.
  if (bare() && !has(s, "@") && !has(s, "*") && starts(s, "#")) s = "#000;000;0;" + s.substr(1);
  // 3. A background.
  if (bare() && !has(s, "#") && starts(s, "@B"))
    s = has(s, "@BRGB") ? "005;000;000;320;239;@BRGB(100,100,100)" : "005;000;000;320;239;@B";
  if (starts(s, "@M")) s = "00,00;320,00;00,239;320,239;0,0;0,0@M";
  if (starts(s, "@S")) {
    s = "0,0;320,239;0@S;" + config.TX_billedfiler;
    all = true;
  }
  // The include template begins with "@L" itself: only the short form is
  // completed, or the path typed after it would be replaced on every exit.
  if (starts(s, "@L") && bare()) {
    s = "@L;" + tx_mode_directory();
    all = true;
  }
  if (starts(s, "@K")) s = "000,239;320,479;000,000;0@K";
  if (s == "@G") s = "160,360;160,120;100,00@G";
  // The effects' templates, the first number found in the order 3..16.
  static const char* const kEffects[] = {
      "000,000;320,239;030,03@G", "000,000;320,239;030,04@G", "000,000;320,239;030,05@G",
      "000,000;320,239;030,06@G", "000,000;320,239;003,07@G", "000,000;320,239;000,08@G",
      "000,000;320,239;000,09@G", "000,000;320,239;000,10@G", "030,060;000,010;010,11@G",
      "030,060;000,010;010,12@G", "030,060;000,010;010,13@G", "030,060;000,010;010,14@G",
      "000,000;320,239;070,15@G", "020,020;000,000;050,16@G"};
  for (int n = 3; n <= 16; ++n) {
    if (has(s, ("@G" + std::to_string(n)).c_str())) {
      s = kEffects[n - 3];
      break;
    }
  }
  // The last received pictures: "#*" names entry 1 of the last-saved list.
  if (bare() && !has(s, "@") && s.size() >= 2 && s[0] == '#' && s[1] == '*')
    s = "#000;000;0;" + s.substr(1, 5) + (has(s, "[") ? "" : "[1]");
  // "@C", "@X" and the other bare commands become text lines of their code.
  if (bare() && !has(s, "#") && starts(s, "@")) s = "02;255;256;000;000;" + s.substr(0, 2);
  if (redraw) *redraw = all;
  return cut_to(s, kScriptLineLength);
}

// --- Saving -------------------------------------------------------------------

void save_script() {
  FileListState& list = file_list_state;
  std::string preset = list.selection;
  for (;;) {
    const std::string typed = line_editor(kNameColumn, kNameRow, kNameLength, kNameLength, "", preset, "", "\x01");
    if (line_key.ascii == kEsc) {
      write_at(1, kMessageRow, std::string(kBarColumn - 1, ' '));
      show_selection();
      return;
    }
    const std::string name = upcase_text(typed);
    if (name.empty()) {
      beep(2500, 500);
      preset = list.selection;
      continue;
    }
    std::string selection = list.selection;
    if (name != selection) selection = has(name, ".") ? name : name + ".STX";
    // The name becomes a path on drive C:; one DOS could not store as
    // typed, or that leaves the transmit directory, is asked for again.
    if (!valid_file_name(selection)) {
      write_at(1, kMessageRow, kNameRefusedText);
      beep(2500, 500);
      preset = name;
      continue;
    }
    write_at(1, kMessageRow, std::string(kBarColumn - 1, ' '));
    list.selection = selection;
    const int handle = dosio::create_file(tx_mode_directory() + selection);
    for (size_t r = 1; r <= kScriptLines; ++r) dosio::write_text_line(handle, table()[r]);
    dosio::close_file(handle);
    write_at(kNameColumn, kNameRow, std::string(13, ' '));
    write_at(kNameColumn, kNameRow, selection);
    return;
  }
}

// --- The editor ---------------------------------------------------------------

void edit_script() {
  close_graphics();
  nosound();
  compose.picture_name.clear();
  editor.line = 1;
  editor.help = 0;
  ScriptTable& t = table();
  for (auto& l : t) l = cut_to(l, kScriptLineLength);
  editor.column = static_cast<int>(t[1].size());
  draw_screen();
  for (;;) {
    int& r = editor.line;
    const LineExit exit = edit_script_line(t[static_cast<size_t>(r)], 1, r + kFirstLineRow - 1);
    // The line is completed before the key acts, so that what is saved,
    // moved down or composed is the completed line.
    bool all = false;
    t[static_cast<size_t>(r)] = complete_script_line(t[static_cast<size_t>(r)], exit == LineExit::erase_rest, &all);
    if (all)
      draw_lines();
    else
      draw_line(r);
    auto next_line = [&] {
      if (r < static_cast<int>(kScriptLines)) {
        ++r;
      } else {
        r = 1;
        draw_lines();
      }
    };
    switch (exit) {
      case LineExit::next:
        editor.column = 0;
        next_line();
        break;
      case LineExit::down: next_line(); break;
      case LineExit::up: if (r > 1) --r; break;
      case LineExit::leave:
        text::clrscr();
        set_last_key(0, scan::F1);
        return;
      case LineExit::save: save_script(); break;
      case LineExit::copy_above:
        if (r > 1) t[static_cast<size_t>(r)] = t[static_cast<size_t>(r - 1)];
        draw_lines();
        break;
      case LineExit::picture_line:
        t[static_cast<size_t>(r)] = cut_to("#000;000;0;" + config.TX_billedfiler, kScriptLineLength);
        editor.column = static_cast<int>(t[static_cast<size_t>(r)].size());
        break;
      case LineExit::insert_line:
        // Only while the last line is free: no line is pushed out.
        if (t[kScriptLines].empty()) {
          for (size_t k = kScriptLines; k > static_cast<size_t>(r); --k) t[k] = t[k - 1];
          t[static_cast<size_t>(r)].clear();
          draw_lines();
        }
        break;
      case LineExit::delete_line:
        for (size_t k = static_cast<size_t>(r); k < kScriptLines; ++k) t[k] = t[k + 1];
        t[kScriptLines].clear();
        draw_lines();
        break;
      case LineExit::erase_rest:
        for (size_t k = static_cast<size_t>(r); k <= kScriptLines; ++k) t[k].clear();
        end_edit_and_display();
        return;
      case LineExit::display:
        end_edit_and_display();
        return;
      case LineExit::more_help:
        editor.help = (editor.help + 1) % kEditorHelpScreens;
        // The previous screen's examples go; the new one's cover the lines again.
        draw_lines();
        draw_help();
        break;
    }
  }
}

}  // namespace vorda
