// The setting screens of the setup program.
#include <algorithm>
#include <string>

#include "core/modes.h"
#include "core/state.h"
#include "pc/dos.h"
#include "pc/shipped.h"
#include "pc/textscreen.h"
#include "setup/setup.h"

namespace vorset {

namespace tx = pc::text;
namespace scan = vorda::scan;

namespace {

// Runs the text-mode setting screens and writes the answers straight into setup.cfg, so what a
// screen has accepted normally stays when it is left early. Questions are asked with read_line
// where a plain line is enough and with EditString where special keys must end a field; the key
// fields in setup then tell which key it was. The tone and timer table is edited cell by cell,
// with move_cell choosing the next cell, while the other screens go through their fields in order.
// The videocard screen puts its settings back when left at the type question, and otherwise ends
// by installing the chosen driver.
constexpr char kEsc = 27;

// Only a line that is nothing but q counts, so a path or text that merely begins with Q is still
// taken as an answer.
bool is_quit(const std::string& line) { return line == "q" || line == "Q"; }

std::string scans(std::initializer_list<uint8_t> codes) {
  std::string s;
  for (uint8_t c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// High byte first, always four digits: 0x3F8 gives "03F8".
std::string hex4(uint16_t v) {
  return hexstr(static_cast<uint8_t>(v >> 8)) + hexstr(static_cast<uint8_t>(v & 0xFF));
}

// Both ends are included, so clear_rows(24, 24) clears one row.
void clear_rows(int from, int to) {
  for (int y = from; y <= to; ++y) {
    tx::gotoxy(1, y);
    tx::clreol();
  }
}

// Writes at (x, y) without clearing the rest of the row.
void put(int x, int y, const std::string& text) {
  tx::gotoxy(x, y);
  tx::write(text);
}

// The number shown with the cursor moved back over it, so that typing
// replaces it.
void show_for_typing(int x, int y, const std::string& prompt, const std::string& value) {
  display(x, y, prompt + value);
  tx::write(bss(static_cast<int>(value.size())));
}

// ---------------------------------------------------------------- screen 1

int cell_column(int column) { return column == 5 ? 53 : 7 * column + 18; }

// An empty cell shows as five underscores, or as one space in the single-character source column.
// Numbers are padded to five places so that a shorter one wipes out the digits of the one before.
std::string cell_text(int column, int16_t v) {
  if (column == 5) return v == vorda::kEmptyCell ? std::string(" ") : std::to_string(v);
  return v == vorda::kEmptyCell ? std::string("_____") : right(std::to_string(v), 5);
}

// Cell 5 of a row holds the number of one of the four source texts. Any other number, the empty
// mark included, gives an empty name.
std::string source_name(int16_t number) {
  const vorda::Config& c = setup.cfg;
  switch (number) {
    case 1: return c.sourcetxt1;
    case 2: return c.sourcetxt2;
    case 3: return c.sourcetxt3;
    case 4: return c.sourcetxt4;
    default: return {};
  }
}

void draw_source_name(int row) {
  tx::gotoxy(56, row + 8);
  std::string name = source_name(setup.cfg.delay(5, row));
  // Padded to ten characters so that a short name covers the rest of a longer one drawn there
  // before.
  tx::write(name + std::string(name.size() < 10 ? 10 - name.size() : 0, ' '));
}

// Table row 1 stands on screen row 9 and row 16 on screen row 24. Changing column 5 also changes
// the name beside it, so the name is drawn again with the cell.
void draw_cell(int row, int column) {
  tx::textcolor(tx::White);
  put(cell_column(column), row + 8, cell_text(column, setup.cfg.delay(column, row)));
  if (column == 5) draw_source_name(row);
}

void draw_table_row(int row) {
  tx::gotoxy(1, row + 8);
  tx::clreol();
  tx::textcolor(row % 2 == 1 ? tx::LightGreen : tx::LightCyan);
  tx::write(delay_text[row - 1]);
  // Column 6 is left out because the source name takes up its place on the screen; skipped keeps
  // the cursor out of it too.
  for (int column : {1, 2, 3, 4, 5, 7, 8}) draw_cell(row, column);
  tx::textcolor(tx::White);
}

void draw_table_headings() {
  tx::textcolor(tx::LightMagenta);
  put(25, 6, "<--- START/STOP TONES --->");
  put(25, 7, "<----B/W--->  <---COLOR-->");
  put(25, 8, "START   STOP  START   STOP");
  tx::textcolor(tx::LightRed);
  put(52, 6, "<--SOURCE-->     <--TIMER-->");
  put(52, 7, "<--SELECT-->     <--OFFSET->");
  put(52, 8, "NO TEXT           RX     TX");
  tx::textcolor(tx::White);
}

// The geostationary row gives its cells other meanings; while the cursor
// is there the headings say so.
void draw_geo_headings() {
  // Screen rows 15 and 16 are spared: they show table rows 7 and 8, the two that these headings
  // explain.
  clear_rows(5, 14);
  clear_rows(17, 24);
  tx::textcolor(tx::Yellow + tx::Blink);
  display(0, 6, "G E O S T A T I O N A R Y");
  tx::textcolor(tx::LightMagenta);
  const char* left[] = {"       BEEP ", "       PICT.", "       START",
                        "       STOP ", "       0:OFF", "       1:ON "};
  for (int i = 0; i < 6; ++i) put(25, 8 + i, left[i]);
  const char* middle[] = {"AUTO-  MIL-", "SAVE   LING", "0:OFF  0:OFF", "1:ON   1:ON"};
  for (int i = 0; i < 4; ++i) put(39, 10 + i, middle[i]);
  tx::textcolor(tx::LightRed);
  const char* source[] = {"SOURCE", "SELECT", "NO TEXT"};
  for (int i = 0; i < 3; ++i) put(53, 11 + i, source[i]);
  const char* timer[] = {"RX      ", "TIMER     ", "OFFSET    "};
  for (int i = 0; i < 3; ++i) put(65, 11 + i, timer[i]);
  const char* autosave[] = {"TIMER", "AUTO", "SAVE", "0: OFF", "1:ON"};
  for (int i = 0; i < 5; ++i) put(73, 9 + i, autosave[i]);
  tx::textcolor(tx::White);
}

// Column 6 is never a stop, even when all cells are shown. An empty cell can be reached only with
// show_all set, since otherwise the cursor jumps over it.
bool skipped(const vorda::Config& cfg, bool show_all, int row, int column) {
  return column == 6 || (!show_all && cfg.delay(column, row) == vorda::kEmptyCell);
}

// Walks in reading order, from column 8 to column 1 of the next row. After (16, 8) it returns
// false with row already at 17, so row and column must not be used for a cell then.
bool step_forward(int& row, int& column) {
  if (++column > 8) {
    column = 1;
    if (++row > 16) return false;
  }
  return true;
}

// The mirror of step_forward: before (1, 1) it returns false with row at 0.
bool step_back(int& row, int& column) {
  if (--column < 1) {
    column = 8;
    if (--row < 1) return false;
  }
  return true;
}

// Stays put when the present cell can be used. It gives up as soon as step_forward runs off the
// table, before skipped could look up a cell in row 17.
bool forward_to_cell(const vorda::Config& cfg, bool show_all, int& row, int& column) {
  while (skipped(cfg, show_all, row, column))
    if (!step_forward(row, column)) return false;
  return true;
}

}  // namespace

// Moves row and column to the next usable cell in the wanted direction. False means that no such
// cell was found, and the editing loop then leaves the screen; after a failed next, home or down,
// row and column may lie outside the table.
bool move_cell(const vorda::Config& cfg, bool show_all, CellMove move, int& row, int& column) {
  switch (move) {
    case CellMove::next:
      if (!step_forward(row, column)) return false;
      return forward_to_cell(cfg, show_all, row, column);
    case CellMove::home:
      row = 1;
      column = 1;
      return forward_to_cell(cfg, show_all, row, column);
    case CellMove::end: {
      // Searches back on copies, so row and column change only once a usable cell is found.
      int r = 16, c = 8;
      while (skipped(cfg, show_all, r, c))
        if (!step_back(r, c)) return false;
      row = r;
      column = c;
      return true;
    }
    case CellMove::down:
      if (row < 16) {
        // Starts in the same column one row down and searches forward from there: from (3, 2) with
        // (4, 2) empty and (4, 3) filled it lands on (4, 3). On the last row the cursor stays
        // where it is.
        ++row;
        return forward_to_cell(cfg, show_all, row, column);
      }
      return true;
    case CellMove::up: {
      int r = row, c = column;
      // Goes back cell by cell rather than a whole row: from (4, 3) it lands on (4, 2) if that is
      // usable. The step comes before the test, as the present cell is usable and would end the
      // search at once.
      do {
        if (!step_back(r, c)) return true;  // nothing before: stay
      } while (skipped(cfg, show_all, r, c));
      row = r;
      column = c;
      return true;
    }
  }
  return true;
}

// Redraws the whole screen from setup.cfg, which makes it also the way back from the geostationary
// headings and the way to bring out the empty cells after #.
void indtast_speed_menu() {
  tx::clrscr();
  tx::textcolor(tx::LightGreen);
  put(1, 2, "EXIT press <Q>");
  put(1, 3, "Next menu press <N>");
  put(1, 4, "Goto start felt press <Home>");
  put(1, 5, "Goto end felt press <End>");
  put(57, 2, "Show all felts press <#>");
  put(62, 3, std::string("Cursor up press <") + '\x18' + ">");
  put(60, 4, std::string("Cursor down press <") + '\x19' + ">");
  tx::textcolor(tx::White);
  draw_table_headings();
  for (int row = 1; row <= 16; ++row) draw_table_row(row);
}

// Expects the table to be on the screen already: it draws headings only when the cursor enters or
// leaves rows 7 and 8, and single cells as they change. Each pass edits one cell, stores it and
// then moves on.
void indtast_speed() {
  vorda::Config& c = setup.cfg;
  int row = 1, column = 1;
  // With every cell empty and show_all off there is nothing to stand on, so the screen ends at
  // once.
  if (!forward_to_cell(c, setup.show_all, row, column)) return;
  bool geo_shown = false;
  const std::string exit_chars = std::string("nNqQ*#") + kEsc;
  const std::string exit_scans = scans({scan::Home, scan::Up, scan::End, scan::Down});
  for (;;) {
    const bool geo = row == 7 || row == 8;
    if (geo != geo_shown) {
      if (geo) {
        draw_geo_headings();
      } else {
        indtast_speed_menu();
      }
      geo_shown = geo;
    }
    // A source number is one digit; the tone and timer cells take five characters, enough for
    // 32767.
    const int width = column == 5 ? 1 : 5;
    std::string text =
        EditString(cell_column(column), row + 8, width, 0, "", "", exit_chars, exit_scans);
    const uint8_t ch = setup.key_ch;
    // These keys leave before anything is stored, so text typed in the present cell is dropped.
    if (ch == kEsc || ch == 'n' || ch == 'N' || ch == 'q' || ch == 'Q') return;
    if (ch == '*') {
      c.delay(column, row) = vorda::kEmptyCell;
      draw_cell(row, column);
    } else if (ch == '#') {
      setup.show_all = true;
      // Under the geostationary headings only table rows 7 and 8 are visible, so only they are
      // redrawn; the other rows get their empty cells when the full menu comes back.
      if (geo_shown) {
        draw_table_row(7);
        draw_table_row(8);
      } else {
        indtast_speed_menu();
      }
    } else {
      // Ending the field without typing keeps the old value. Text that decimal_number refuses,
      // such as 99999 against the limit of 32767, stores 0.
      if (!text.empty()) {
        int32_t v = 0;
        decimal_number(text, v, -32768, 32767);
        c.delay(column, row) = static_cast<int16_t>(v);
      }
      draw_cell(row, column);
    }
    // Enter, * and # all go on to the next cell; only the four extended keys choose another
    // direction.
    CellMove move = CellMove::next;
    if (ch == 0) {
      switch (setup.key_scan) {
        case scan::Home: move = CellMove::home; break;
        case scan::End: move = CellMove::end; break;
        case scan::Up: move = CellMove::up; break;
        case scan::Down: move = CellMove::down; break;
        default: break;
      }
    }
    if (!move_cell(c, setup.show_all, move, row, column)) return;
  }
}

// ---------------------------------------------------------------- screen 2

void indtast_bus_speed() {
  hoved();
  display(0, 4, "Computer clock frequency in MHz?");
  tx::gotoxy(1, 10);
  // The three backspaces put the cursor on the first place of the three-wide number, so that
  // typing goes over the old value.
  tx::write("Enter computer clock frequency in MHz: " +
            right(std::to_string(setup.cfg.bus_speed), 3) + bss(3));
  std::string line = read_line();
  // Leaving with q or plain Enter keeps the stored frequency.
  if (is_quit(line) || line.empty()) return;
  int32_t v = 0;
  decimal_number(line, v, 0, 65535);
  setup.cfg.bus_speed = static_cast<uint16_t>(v);
}

// ---------------------------------------------------------------- screen 3

namespace {

// Decides whether the baud, IRQ and bandwidth questions are asked at all.
bool serial_base(uint16_t base) {
  return base == 0x3F8 || base == 0x2F8 || base == 0x3E8 || base == 0x2E8;
}

// One serial setting: asked until the typed text is one the hint names.
// adjust turns the typed value into the stored one. False when q left.
template <typename Adjust>
bool ask_serial(int row, const std::string& prompt, const std::string& hint, int32_t current,
                Adjust adjust, int32_t& stored) {
  for (;;) {
    display(1, row, prompt + std::to_string(current));
    display(1, 24, hint);
    // The current value stays in view until a key is pressed; only then is the field cleared from
    // column 42, and read_line takes the key.
    wait_for_key();
    tx::gotoxy(42, row);
    tx::clreol();
    std::string line = read_line();
    if (is_quit(line)) return false;
    // Starting from the current value makes plain Enter mean "keep it", though adjust is still
    // applied.
    int32_t v = current;
    if (!line.empty()) decimal_number(line, v, 0, 65535);
    current = adjust(v);
    // Set on every pass, also when the answer is refused: after 1200 baud has been raised to 9600
    // and asked again, q leaves 9600 in stored. If q comes first, stored is untouched, so the
    // caller must fill it beforehand.
    stored = current;
    const std::string typed = line.empty() ? std::to_string(current) : line;
    // The hint doubles as the list of accepted answers: the typed text must occur in it, so
    // rewording a hint changes what is accepted. What was typed is tested, not the adjusted value:
    // 1200 is asked again although adjust made it 9600.
    if (hint.find(typed) != std::string::npos) {
      tx::gotoxy(42, row);
      tx::clreol();
      tx::write(std::to_string(current));
      return true;
    }
  }
}

}  // namespace

void indtast_port() {
  vorda::Config& c = setup.cfg;
  hoved();
  display(0, 3, "Select interface type and I/O port address?");
  const std::string rule(79, '\xCD');
  display(1, 4, rule);
  display(1, 5, "Select modem type:");
  const char* choices[] = {"1: VORDA interface for parallel port",
                           "2: ViewPort modem for parallel port",
                           "3: Simple HAMCOM interface for COM-port",
                           "4: ", "5:", "6:", "7:", "8:"};
  for (int i = 0; i < 8; ++i) display(1, 6 + i, choices[i]);
  display(1, 14, "With a sound card any interface above works (all are emulated); default 1, 0378");

  for (;;) {
    // Shows the type now in force, which plain Enter accepts if it is one of the three.
    show_for_typing(1, 15, "Enter no. ....................: ", std::to_string(c.modemtype));
    std::string line = read_line();
    if (is_quit(line)) return;
    int32_t v = c.modemtype;
    // A refused number must not go further, since decimal_number has already set v to 0.
    if (!line.empty() && !decimal_number(line, v, 0, 255)) continue;
    // Only the three listed interfaces are offered; anything else is asked again.
    if (v >= 1 && v <= 3) {
      c.modemtype = static_cast<uint8_t>(v);
      break;
    }
  }

  display(1, 16, rule);
  display(1, 17, "Select adress for I/O port i HEX format: " + hex4(c.Base));
  display(1, 18, "Adress for LPT ports: 03BC  0378  0278");
  display(1, 19, "Adress for COM ports: 03F8  02F8  03E8  02E8 ");
  display(1, 21, "Enter port adress in HEX: " + hex4(c.Base) + bss(4));
  wait_for_key();
  // Six spaces wipe the shown address and six backspaces return to its start, before the waiting
  // key is read and echoed there.
  tx::write("      " + bss(6));
  std::string line = read_line();
  if (is_quit(line)) return;
  if (!line.empty()) {
    // hex_number takes only text with a leading $, and the user may type the address with or
    // without it.
    if (line[0] != '$') line = "$" + line;
    int32_t v = 0;
    hex_number(line, v);
    // Refused text leaves v at 0, so the address becomes 0000. That is no serial address, and the
    // questions below are then skipped.
    c.Base = static_cast<uint16_t>(v);
  }
  put(42, 17, hex4(c.Base));
  clear_rows(18, 25);

  // A parallel port needs no more settings, so the screen ends here for it.
  if (!serial_base(c.Base) || (c.modemtype != 3 && c.modemtype != 4)) return;
  // v holds the old value in case ask_serial returns on q without setting it; the assignment after
  // the call is then harmless.
  int32_t v = c.baud;
  bool go_on = ask_serial(18, "Select baud speed. Min. speed 9600 baud: ",
                          "Baud is: 9600, 19200, 38400 and 57600", c.baud,
                          [](int32_t x) { return std::max<int32_t>(x, 9600); }, v);
  c.baud = static_cast<uint16_t>(v);
  if (!go_on) return;
  v = c.IRQ_nr;
  // Numbers above 255 become 0 because the setting is stored in one byte.
  go_on = ask_serial(19, "Select COM-port IRQ no.................: ",
                     "Legal IRQ is: 3, 4, 5, 7, 10, 11, 12, 13, 14, 15", c.IRQ_nr,
                     [](int32_t x) { return x > 255 ? 0 : x; }, v);
  c.IRQ_nr = static_cast<uint8_t>(v);
  if (!go_on || c.modemtype != 3) return;
  v = c.baandbredde;
  // Values outside 1 to 4 turn into the default: 7 becomes 3, but as 7 is not in the hint the
  // question comes again, now showing 3.
  ask_serial(20, "Select audio bandwidth ................: ",
             "Audiobandwidth: 1:2400Hz, 2:2000Hz, 3:1600Hz, 4:1200Hz (DEFAULT = 3)",
             c.baandbredde, [](int32_t x) { return (x < 1 || x > 4) ? 3 : x; }, v);
  c.baandbredde = static_cast<uint8_t>(v);
}

// ---------------------------------------------------------------- screen 4

void indtast_path() {
  vorda::Config& c = setup.cfg;
  struct Field {
    const char* label;
    std::string* value;
  };
  // Each entry points into setup.cfg, so an accepted path takes effect there at once. The order is
  // also the screen order, entry i standing on row 9 + i; a new entry needs the array size and
  // both loop limits changed.
  const Field fields[14] = {
      {"FAX B/W transmittingtext.........: ", &c.fax_bw_txt},
      {"FAX color transmittingtext.......: ", &c.fax_farve_txt},
      {"SSTV B/W transmittingtext........: ", &c.sstv_bw_txt},
      {"SSTV color transmittingtext......: ", &c.sstv_farve_txt},
      {"FAX B/W received pictures........: ", &c.fax_bw_modtage},
      {"FAX color received pictures......: ", &c.fax_farve_modtage},
      {"SSTV B/W received pictures.......: ", &c.sstv_bw_modtage},
      {"SSTV color received pictures.....: ", &c.sstv_farve_modtage},
      {"SSTV view files .................: ", &c.viewdir},
      {"TX pictures files................: ", &c.TX_billedfiler},
      {"Geostationary received pictures..: ", &c.geostationary},
      {"Orbitale weathers recieved pict..: ", &c.orbitalfiler},
      {"Movingpictures sequence directory: ", &c.movingfiler},
      {"MAP pictures for weatherfax......: ", &c.MAP_billedfiler}};
  hoved();
  display(0, 3, "Enter  Drive and Path for your files.");
  display(0, 4, "F.ex.  D:\\PIC\\");
  display(0, 5, "Remember max. 25 character and the last character must be \\");
  display(0, 6, "Enter  *  for default drive and path ");
  display(0, 7, "Press <End> key for EXIT");
  for (int i = 0; i < 14; ++i) display(1, 9 + i, fields[i].label + *fields[i].value);

  const std::string exit_scans = scans({scan::Up, scan::End, scan::Down});
  int i = 0;
  while (i < 14) {
    std::string text =
        EditString(36, 9 + i, 41, 0, "", "", std::string(1, kEsc), exit_scans);
    // Tested before anything is stored, so End drops what was typed in this field and keeps the
    // earlier ones.
    if (setup.key_ch == 0 && setup.key_scan == scan::End) return;
    // Esc leaves from any field: the rest of the screen keeps its values.
    if (setup.key_ch == kEsc || is_quit(text)) return;
    text = LoCaseToUpcase(text);
    // Adds the closing backslash that the screen asks for: "d:\pic" is stored as "D:\PIC\". Empty
    // text is left alone and so keeps the old path.
    if (!text.empty() && text.back() != '\\') text += '\\';
    if (!text.empty()) *fields[i].value = text;
    // Must come after the store: a typed * has just been saved as a path, and clearing it here is
    // what selects the default.
    if (text.find('*') != std::string::npos) fields[i].value->clear();
    lavdir(text);
    display(1, 9 + i, fields[i].label + *fields[i].value);
    // Up goes back one field and stops at the first; any other key that gets here goes on, and
    // passing the last field ends the screen.
    if (setup.key_ch == 0 && setup.key_scan == scan::Up)
      i = std::max(0, i - 1);
    else
      ++i;
  }
}

// ---------------------------------------------------------------- screen 5

void indtast_call() {
  vorda::Config& c = setup.cfg;
  hoved();
  std::string call = EditString(10, 8, 10, static_cast<int>(c.call.size()),
                                "Enter your call ......: ", c.call, "", scans({scan::End}));
  // End leaves before the call is stored, so the old call and all CW settings stay.
  if (setup.key_ch == 0 && setup.key_scan == scan::End) return;
  c.call = call;
  // The CW texts are built around the call, so without one both flags are switched off and no more
  // is asked.
  if (c.call.empty()) {
    c.cw_start_flag = 0;
    c.CW_stop_flag = 0;
    return;
  }
  const std::string q = "\"";
  // Shared by both CW questions. Plain Enter keeps the flag, and the limit of 255 keeps a number
  // within the byte it is stored in.
  auto ask_flag = [&](int row, uint8_t& flag) {
    show_for_typing(10, row, "Select no: ", std::to_string(flag));
    std::string line = read_line();
    if (line.empty()) return;
    int32_t v = 0;
    decimal_number(line, v, 0, 255);
    flag = static_cast<uint8_t>(v);
  };
  display(5, 20, "0: No CW transmit in start of picture");
  display(5, 21, "1: Transmit " + q + "DE " + c.call + q + " in start of picture");
  display(5, 22, "2: Transmit " + q + "QSO partner CALL DE " + c.call + " in start of picture");
  ask_flag(10, c.cw_start_flag);
  // The same three rows are written over with the choices for the end of the picture before the
  // second question.
  display(5, 20, "0: No CW transmit with end of picture transmission");
  display(5, 21, "1: Transmit " + q + "DE " + c.call + " with end of picture transmission");
  display(5, 22, "2: Transmit " + q + "QSO partner CALL DE " + c.call +
                     " with end of picture transmission");
  ask_flag(12, c.CW_stop_flag);
  // The tone matters only if CW is sent at the start or the end, so with both flags 0 it is not
  // asked for.
  if (c.cw_start_flag != 0 || c.CW_stop_flag != 0) {
    display(0, 20, "Enter frequency for CW signal in Hz");
    show_for_typing(10, 14, "Enter frequency: ", std::to_string(c.cwtone));
    std::string line = read_line();
    if (!line.empty()) {
      int32_t v = 0;
      decimal_number(line, v, 0, 65535);
      c.cwtone = static_cast<uint16_t>(v);
    }
  }
}

// ---------------------------------------------------------------- screen 6

namespace {
std::string on_off(uint8_t v) { return v != 0 ? "ON " : "OFF"; }
}  // namespace

void indtast_default() {
  vorda::Config& c = setup.cfg;
  hoved();
  // The cursor stays hidden until TendMarkor below. A return added between the two would leave it
  // hidden.
  SlukMarkor();
  tx::textcolor(tx::White);
  display(0, 2, "D E F A U L T   S T A R T I N G   S E T T I N G");
  struct Switch {
    const char* label;
    uint8_t* value;
    const char* explanation;
    const char* choice;
  };
  const Switch switches[5] = {
      {"Contest mode   ON/OFF ............: ", &c.contestflag, "",
       "Choice contestmode with <Space> key"},
      {"Saving pictures before transmit...: ", &c.screensave,
       "Save received picture before transmitting", "Choice mode with <Space> key"},
      {"RX autostart, mode detect & moving: ", &c.autostartflag,
       "Auto receiving start, mode detect and moving of pictures",
       "Choice mode with <Space> key"},
      {"Autosave SSTV pictures .......... : ", &c.autosave,
       "Autosave SSTV pictures under default name -SNAP-xx", "Choice mode with <Space> key"},
      {"Move last RX-picture to TX-window : ", &c.RX_pic_move,
       "Automatic show last recieved picture in transmitting windows",
       "Choice mode with <Space> key"}};
  std::string* sources[4] = {&c.sourcetxt1, &c.sourcetxt2, &c.sourcetxt3, &c.sourcetxt4};
  auto source_label = [](int i) {
    return "Source destination text " + std::to_string(i + 1) + " ........: ";
  };
  // The label is 36 characters long and starts in column 10, which is why the answers on this
  // screen are written at column 46.
  const std::string start_label = "Starting up mode..................: ";
  display(10, 5, start_label + right(std::to_string(c.startMenu), 3));
  for (int i = 0; i < 5; ++i) display(10, 6 + i, switches[i].label + on_off(*switches[i].value));
  for (int i = 0; i < 4; ++i) display(10, 17 + i, source_label(i) + *sources[i]);

  for (;;) {
    // The start mode's row of the tone/timer table, when it has one.
    if (const int row = vorda::timer_row_for_mode(c.startMenu); row != 0)
      display(0, 24, delay_text[row - 1]);
    else
      clear_rows(24, 24);
    tx::gotoxy(46, 5);
    tx::write("   " + bss(3));
    std::string line = read_line();
    // All spaces go, also those between digits, so "1 2" reads as 12 and a line of spaces counts
    // as plain Enter, which keeps the mode.
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    if (line.empty()) break;
    int32_t v = 0;
    // Only 1 to 48 ends the question; otherwise the stored mode is shown again and asked for anew.
    if (decimal_number(line, v, 1, 48)) {
      c.startMenu = static_cast<uint8_t>(v);
      break;
    }
    display(10, 5, start_label + right(std::to_string(c.startMenu), 3));
  }
  display(10, 5, start_label + right(std::to_string(c.startMenu), 3));

  for (const Switch& s : switches) {
    display(0, 23, s.explanation);
    display(0, 24, s.choice);
    display(0, 25, "Accept press <Enter> key");
    // The row follows from the place of s in the array: the third switch has index 2 and stands on
    // row 8. This needs the loop to go by reference, as a copy would have an unrelated address.
    const int row = 6 + static_cast<int>(&s - switches);
    for (;;) {
      LaesTast();
      if (setup.key_ch == 13) break;
      // Space flips the setting in setup.cfg straight away, so there is no way to cancel; Enter
      // only goes on to the next switch, and other keys do nothing.
      if (setup.key_ch == ' ') {
        *s.value = *s.value != 0 ? 0 : 1;
        put(46, row, on_off(*s.value));
      }
    }
  }

  TendMarkor();
  clear_rows(23, 25);
  display(0, 24, "Enter your text for source destinations text");
  display(0, 25, "T.ex.:  HF, VHF, UHF or SHF");
  const std::string exit_scans = scans({scan::Up, scan::End, scan::Down});
  int i = 0;
  while (i < 4) {
    std::string text = EditString(10, 17 + i, 10, 0, source_label(i), "", "", exit_scans);
    // Leaves the loop and not the function, so that the contest file below is still created when
    // needed.
    if (setup.key_ch == 0 && setup.key_scan == scan::End) break;
    if (is_quit(text)) break;
    text = LoCaseToUpcase(text);
    // Plain Enter keeps the old text; a text cannot be emptied here.
    if (!text.empty()) *sources[i] = text;
    display(10, 17 + i, source_label(i) + *sources[i]);
    if (setup.key_ch == 0 && setup.key_scan == scan::Up)
      i = std::max(0, i - 1);
    else
      ++i;
  }

  clear_rows(25, 25);
  display(0, 24, "PLEASE WAIT");
  // Contest mode needs its file to exist. One that is already there is left as it is; a new one is
  // created and closed empty, and a failure of either step goes to runtime_error.
  if (c.contestflag != 0 && !pc::dos::exists(vorda::kContestFileName)) {
    int handle = -1;
    int rc = pc::dos::create(vorda::kContestFileName, handle);
    if (rc != 0) pc::dos::runtime_error(rc);
    rc = pc::dos::close(handle);
    if (rc != 0) pc::dos::runtime_error(rc);
  }
}

// ---------------------------------------------------------------- screen 7

void indtast_videocard_and_BGIdriver() {
  vorda::Config& c = setup.cfg;
  hoved();
  display(0, 3, "SET VIDEO TYPE AND DRIVER");
  put(12, 16, "Special videocard setting ad 100 to type");
  setup.driver_list = find_driver_files();
  if (setup.driver_list.empty()) {
    // Nothing to choose from would leave the question without an answer:
    // the drivers shipped with the program are brought in, and said so.
    int copied = 0;
    for (const auto& name : pc::shipped::driver_names()) {
      const int rc = pc::shipped::copy_driver(name, name);
      if (rc != 0) pc::dos::runtime_error(rc);
      ++copied;
    }
    // The folder is searched again, so the list shows what is really there after the copying.
    setup.driver_list = find_driver_files();
    put(10, 15, copied > 0 ? "Copied the driver files shipped with the program into this folder"
                           : "No driver files here: copy the shipped drivers (*.B4) into this folder");
  }
  const std::vector<std::string>& list = setup.driver_list;
  // Ten names to a column, columns 20 apart: number 12 stands at column 30, row 7.
  for (size_t i = 0; i < list.size(); ++i)
    put(10 + 20 * static_cast<int>(i / 10), 5 + static_cast<int>(i % 10),
        right(std::to_string(i), 3) + ": " + list[i]);

  // The loop below stores the type before it knows whether a driver belongs to it, so the values
  // on entry are kept for leaving with Esc or q.
  const vorda::Config on_entry = c;
  uint8_t* registers[4] = {&c.int_init_reg_ah, &c.int_init_reg_al, &c.int_init_reg_bh,
                           &c.int_init_reg_bl};
  const char* register_names[4] = {"AH", "AL", "BH", "BL"};
  size_t chosen = 0;
  for (;;) {
    const std::string current = std::to_string(c.graftype);
    std::string text =
        EditString(12, 18, 3, static_cast<int>(current.size()), "Videocard type..............: ",
                   current, std::string("qQ") + kEsc, "");
    // With no driver file listed no number could ever be accepted: Esc or
    // q leaves, and leaves the video settings as they were.
    if (setup.key_ch == kEsc || setup.key_ch == 'q' || setup.key_ch == 'Q') {
      c.graftype = on_entry.graftype;
      c.int_init_reg_ah = on_entry.int_init_reg_ah;
      c.int_init_reg_al = on_entry.int_init_reg_al;
      c.int_init_reg_bh = on_entry.int_init_reg_bh;
      c.int_init_reg_bl = on_entry.int_init_reg_bl;
      return;
    }
    int32_t v = c.graftype;
    if (!text.empty() && !decimal_number(text, v, 0, 255)) continue;
    // Stored even if the number turns out to have no driver; it is then offered as the starting
    // text of the next round.
    c.graftype = static_cast<uint8_t>(v);
    // Adding 100 asks for the four register values and then picks the same driver: 103 sets the
    // registers and uses driver 3.
    if (v >= 100) {
      for (int k = 0; k < 4; ++k) {
        std::string reg = EditString(
            10, 20 + k, 3, 2,
            std::string("Enter value for ") + register_names[k] + " registers in HEX format: ",
            hexstr(*registers[k]), "qQ", scans({scan::End}));
        if (setup.key_ch == 'q' || setup.key_ch == 'Q' ||
            (setup.key_ch == 0 && setup.key_scan == scan::End))
          return;
        if (reg.empty()) continue;
        if (reg[0] != '$') reg = "$" + reg;
        int32_t r = 0;
        // Three places allow more than a byte holds, so 1FF, like text that is not hex, becomes 0.
        if (!hex_number(reg, r) || r > 0xFF) r = 0;
        *registers[k] = static_cast<uint8_t>(r);
      }
    }
    const int32_t n = v >= 100 ? v - 100 : v;
    // The only way on to the code below, which makes chosen a valid index there. A number past the
    // end of the list is asked for again.
    if (n < static_cast<int32_t>(list.size())) {
      chosen = static_cast<size_t>(n);
      break;
    }
  }

  // A reference into setup.driver_list, so the list must not be rebuilt while file is in use.
  const std::string& file = list[chosen];
  setup.fresh_driver = false;  // the chosen one is copied here
  // With no dot in the name, substr takes the whole name and the extension stays empty.
  const size_t dot = file.find('.');
  c.bgidriver = file.substr(0, dot);
  setup.driver_extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  move_BGI_fil(file, c.bgidriver + ".BGI");
  setup.driver_file_name = file;
  const std::string& ext = setup.driver_extension;
  // The graphics mode is the digit in second place of the extension: B4 gives 4. An extension
  // without a digit there, such as BGI, gives 0.
  c.Grafmode = (ext.size() >= 2 && ext[1] >= '0' && ext[1] <= '9')
                   ? static_cast<uint8_t>(ext[1] - '0')
                   : 0;
}

}  // namespace vorset
