// The mode keys and the mode menu: they switch the mode, so they silence
// the tone generator and program the line clock of the new mode.
#include "input/mode_keys.h"

#include <cstdio>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

namespace {

// A colour SSTV mode key: the mode and its transmit hint.
struct ColourKey {
  uint8_t scan;
  uint8_t mode;
  uint16_t hint;
};
// Each mode listed here must have an entry that mode_row finds, because mode_key_common
// dereferences its result without a check.
constexpr ColourKey kColourKeys[] = {
    {scan::F7, 27, 7},      {scan::F8, 28, 8},  {scan::CtrlF5, 30, 17},
    {scan::CtrlF6, 29, 26}, {scan::CtrlF8, 26, 28},
};

// Pads with spaces on the left, so 7 in width 3 gives two spaces and the digit; a longer number
// widens the text and is not cut.
std::string right_aligned(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}

// Reads a line as DOS's line input does: typed characters are echoed over
// what stands there (the current mode number stays visible until then),
// Backspace takes the last one back, Enter ends.
std::string read_line_at(int column, int row) {
  constexpr size_t kLongest = 10;
  std::string line;
  pc::text::gotoxy(column, row);
  for (;;) {
    const uint8_t c = read_key_pair();
    if (c == 13) return line;
    if (c == 8) {
      // On an empty line Backspace does nothing, which keeps the cursor from moving left of the
      // start column.
      if (!line.empty()) {
        line.pop_back();
        // After the pop, size() is the offset of the removed character: with "27" typed from
        // column 43 it is 1, so column 44 is blanked and the cursor returns there.
        pc::text::gotoxy(column + static_cast<int>(line.size()), row);
        pc::text::write(" ");
        pc::text::gotoxy(column + static_cast<int>(line.size()), row);
      }
    } else if (c >= 32 && line.size() < kLongest) {
      line.push_back(static_cast<char>(c));
      pc::text::write_char(c);
    }
  }
}

}  // namespace

void program_line_clock(uint16_t reload) {
  modes.reload_in_use = reload;
  set_line_clock(reload);
}

void program_receive_line_clock() { program_line_clock(receive_reload()); }

void restore_dos_clock() {
  // The clock comes first because set_line_clock zeroes the BIOS tick count; the time is set
  // afterwards, from the fields read_clock fills.
  program_line_clock(0xFFFF);
  read_clock();
  const int t = pc::dos::set_time(core.clock_hour, core.clock_minute, core.clock_second, 0);
  const int d = pc::dos::set_date(core.clock_year, core.clock_month, core.clock_day);
  core.dos_clock_restored = t == 0 && d == 0;
}

bool dos_clock_restored() { return core.dos_clock_restored; }

void select_mode_menu() {
  if (is_beyond_mode_menu(core.mode)) return;
  const uint8_t old = core.mode;
  close_graphics();
  pc::text::clrscr();
  pc::text::gotoxy(36, 1);
  pc::text::write("SELECT MODE");
  pc::text::textcolor(pc::text::LightGray);
  pc::text::gotoxy(12, 2);
  pc::text::write("BLACK/WHITE MODE");
  pc::text::textcolor(pc::text::Green);
  pc::text::gotoxy(51, 2);
  pc::text::write("COLOR MODE");
  // Each column counts its own rows, since some r appear on one side only: the left takes ten
  // entries (rows 4 to 13), the right eighteen (rows 4 to 21).
  int left_row = 4, right_row = 4;
  for (int r = 1; r <= 20; ++r) {
    if (r <= 8 || r == 15 || r == 16) {
      pc::text::textcolor(pc::text::LightGray);
      pc::text::gotoxy(10, left_row++);
      pc::text::write(right_aligned(r, 3) + ": " + mode_label(r));
    }
    if (r != 15 && r != 16) {
      pc::text::textcolor(pc::text::Cyan);
      pc::text::gotoxy(50, right_row++);
      pc::text::write(right_aligned(r + 16, 3) + ": " + mode_label(r));
    }
  }
  pc::text::textcolor(pc::text::White);
  pc::text::gotoxy(30, 24);
  // The prompt is 13 characters long, so the number starts at column 43, where read_line_at puts
  // its cursor.
  pc::text::write("Select mode: " + std::to_string(core.mode));
  int value = 0;
  do {
    std::string line = read_line_at(43, 24);
    // The number on screen is not part of the line: only typed characters count, and a bare Enter
    // stands for the current mode.
    value = line.empty() ? core.mode : decimal_value(line);
  } while (value == 0 || value > 35 || value < 0);
  core.mode = menu_mode_for_value(value);
  core.second_mode = core.mode;
  set_mode_parameters(core.mode);
  // Programming the clock zeroes the tick count and starts a new phase, so choosing the same mode
  // again leaves the running clock alone.
  if (core.mode != old) program_receive_line_clock();
  pc::text::textcolor(pc::text::White);
  open_graphics();
}

namespace {

// Works on the last key in core. The colour table may change the mode; with flag 1 a real change
// also reprograms the line clock and clears the right half of the screen. Quiet leaves second_mode
// alone and drops the Alt-F7 and Alt-F8 beeps.
void mode_key_common(uint8_t flag, bool quiet) {
  const uint8_t s = core.key_scan;
  // Scan codes 59 to 68 are F1 to F10, and 84 to 113 the same keys with Shift, Ctrl or Alt. They
  // count only while key_ch is 0, the mark of an extended key.
  const bool handled = s == scan::AltZ || (s >= 59 && s <= 68) || (s >= 84 && s <= 113) ||
                       s == scan::F12;
  if (!handled || core.key_ch != 0) return;
  const uint8_t old = core.mode;
  tone_off();
  for (const ColourKey& k : kColourKeys) {
    if (k.scan != s) continue;
    core.mode = k.mode;
    if (!quiet) core.second_mode = k.mode;
    core.sstv_slot = 1;
    modes.base_reload_rx = mode_row(k.mode)->base_reload;
    modes.base_reload_tx = mode_row(k.mode)->base_reload;
    core.display_direction = 202;
    core.tx_format_hint = k.hint;
    core.key_scan = 0;
    core.key_ch = kKeyRedraw;
    core.sstv_cell_x = 0;
    core.sstv_cell_y = 0;
    break;
  }
  if (!quiet && (s == scan::AltF7 || s == scan::AltF8)) beeps(3);
  if (s == scan::AltF9) {
    beeps(3);
    core.key_scan = 0;
  }
  // Pressing the key of the mode already in use ends up here with nothing changed, so clock and
  // picture carry on.
  if (core.mode != old && flag == 1) {
    set_mode_parameters(core.mode);
    program_receive_line_clock();
    core.sstv_slot = 1;
    core.pixel_column = 0;
    core.pixel_row = 0;
    set_colour_sstv_receive();
    // Only the top half is cleared when RX_pic_move is set, and quiet overrides that: at 480 lines
    // the depth is 240 or 480.
    const int depth = (!quiet && config.RX_pic_move != 0) ? H() / 2 : H();
    set_fill_colour(kBlack);
    pc::graph::bar(W() / 2, 0, W(), depth);
  }
  set_mode_parameters(core.mode);
}

}  // namespace

void mode_key(uint8_t flag) { mode_key_common(flag, false); }
void mode_key_quiet(uint8_t flag) { mode_key_common(flag, true); }

void tune_colour_sstv() {
  if (core.key_ch == 0) {
    switch (core.key_scan) {
      case scan::Alt1: --modes.trim1; break;
      case scan::Alt2: ++modes.trim1; break;
      case scan::Alt3: --modes.trim2; break;
      case scan::Alt4: ++modes.trim2; break;
      case scan::Alt5: modes.pixel_divisor = static_cast<uint16_t>(modes.pixel_divisor - 10); break;
      case scan::Alt6: modes.pixel_divisor = static_cast<uint16_t>(modes.pixel_divisor + 10); break;
      default: break;
    }
  }
  set_fill_colour(kBlack);
  // Graphics text does not erase what lies beneath it, so the old figures are blanked first.
  pc::graph::bar(400, 470, 639, 479);
  set_draw_colour(kWhite);
  pc::graph::out_text_xy(404, 471,
                         "1:" + right_aligned(modes.trim1, 3) + "  4:" +
                             right_aligned(modes.trim2, 3) + "  Faktor:" +
                             right_aligned(modes.pixel_divisor, 6));
  // Set on every call, even when no trim key matched; with key_ch no longer 0, a further call
  // without a new key redraws the values but does not step them again.
  core.key_ch = 'S';
}

}  // namespace vorda
