// The transmit loops: from the file list to the composed picture and its
// transmit screen, until the operator leaves with Q.
#include "compose/catalog.h"
#include "compose/editor.h"
#include "compose/interpreter.h"
#include "compose/script.h"
#include "compose/viewfile.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/dos.h"
#include "transmit/screens.h"

namespace vorda {

namespace {

constexpr uint8_t kEsc = 27;

bool f1_pending() { return core.key_scan == scan::F1 && (core.key_ch == 0 || core.key_ch == '-'); }
// F10 from a screen, F10 or F9 from the file list (both leave it with scan 68).
bool edit_pending() { return core.key_ch == 0 && core.key_scan == kListEdit; }

void set_key(uint8_t ch, uint8_t scan_code) {
  core.key_ch = ch;
  core.key_scan = scan_code;
}

// 31 and 32 have no screen of the colour numbers: they send as 15 and 16.
bool bw_sstv_number(uint8_t m) { return m == 15 || m == 16 || m == 31 || m == 32; }

// The screens the loop opens itself; the colour ones are opened by the
// composer when the picture is done.
void open_bw_screen(bool fax) {
  const uint8_t m = core.second_mode;
  if (fax) {
    if (is_bw_fax(m) && !f1_pending()) bw_fax_screen();
  } else if (bw_sstv_number(m)) {
    bw_sstv_screen();
  }
}

void compose_and_show(bool fax, const std::string& name) {
  open_graphics();
  transmit.script_name = name;
  // A script that is not there composes nothing, and the composer then
  // opens no colour screen either. The screen opens all the same, as the
  // B/W ones do, rather than leaving a blank screen waiting for a key.
  const bool there =
      name == "*" || name == "#" || pc::dos::exists(tx_mode_directory() + cut_to(name, kScriptLineLength));
  compose_script(name);
  if (!there) open_colour_transmit_screen();
  open_bw_screen(fax);
}

// The file list, and the catalog or the view-file generation when the list
// asks for them; a chosen script is composed and its screen opened. Leaving
// the list or the catalog with Esc or Q cancels: the loop ends there (the
// list of F10 and Alt+F10 leads straight to the catalog every time, so
// going back to it would never let the operator out).
void choose_from_list(bool fax) {
  file_list_state.pattern = core.key_ch == '-' ? "*.*" : "*.STX";
  file_list(core.second_mode, compose.script_text);
  bool cancelled = core.key_ch == 'Q';
  if (core.key_ch == 'V') {
    // The thumbnails from the list's cursor; Enter there chooses as the
    // list's Enter does, F10 edits.
    open_graphics();
    catalog_browser(static_cast<uint16_t>(list_cursor_index()));
    cancelled = core.key_ch == 0 && core.key_scan == scan::F1;
  } else if (core.key_ch == 'G') {
    // Fax scripts have no view files: back to the list.
    if (fax) {
      set_key(0, scan::F1);
    } else {
      generate_view_files(static_cast<uint16_t>(list_cursor_index()));
    }
  }
  if (cancelled) {
    set_key('Q', 0);
    core.file_context = 0;
  } else if (core.key_ch == '*') {
    compose_and_show(fax, "*");
  } else if (core.key_ch == 0 && core.key_scan == kListSelected) {
    // "#" is the list's own two-line script for a chosen picture, already
    // in the script table. A picture of the transmit pictures' folder comes
    // back under its own name, the line that places it in the table: that
    // line is what goes out, the name is no script of the transmit folder.
    std::string& chosen = file_list_state.selection;
    const std::string placed = cut_to("#0;0;0;" + config.TX_billedfiler + chosen, kScriptLineLength);
    if (!chosen.empty() && compose.script_text[1] == placed) chosen = "#";
    compose_and_show(fax, chosen);
  }
}

void edit(bool fax) {
  edit_script();
  transmit.script_name = file_list_state.selection;
  if (fax) {
    open_bw_screen(true);
  } else if (core.key_ch == 0 && core.key_scan == scan::F9) {
    open_bw_screen(false);
  }
}

// The composer opens the colour screens when a picture is done, also at
// the end of an edit, before the loop hears back: the name they show is
// the list's selection, which a save in the editor may just have set (it
// is the name composed on every other way to a picture).
void named_colour_fax_screen() {
  transmit.script_name = file_list_state.selection;
  colour_fax_screen();
}
void named_colour_sstv_screen() {
  transmit.script_name = file_list_state.selection;
  colour_sstv_screen();
}

void transmit_loop(bool fax) {
  compose_screens.open_colour_fax_screen = named_colour_fax_screen;
  compose_screens.open_colour_sstv_screen = named_colour_sstv_screen;
  set_line_clock(65535);
  for (;;) {
    tone_off();
    if (!f1_pending() && !edit_pending()) read_key();
    if (f1_pending()) choose_from_list(fax);
    if (edit_pending()) edit(fax);
    if (core.key_ch == kEsc) {
      set_key('Q', 0);
      core.file_context = 0;
    }
    const uint8_t s = core.key_scan;
    if ((core.key_ch == 'Q' || core.key_ch == 'q') && s != scan::F1 && s != scan::F9 && s != scan::F10)
      break;
  }
  tone_off();
  // The contest keys' unattended choice is this loop's: left for the next
  // one, its list would choose (and the B/W screen send) without the
  // operator.
  file_list_state.auto_select = false;
  // Whichever way the loop ends, reception goes on with the receive timing
  // of the mode, also when no screen was opened to give it back.
  set_line_clock(receive_reload());
  if (!fax) {
    // The receive screen starts a new picture at the top.
    core.pixel_column = 0;
    core.pixel_row = 0;
    core.sstv_slot = 1;
    core.sstv_cell_x = core.sstv_cell_y = 0;
    set_key('S', 0);
  }
}

}  // namespace

void sstv_transmit_loop() { transmit_loop(false); }
void fax_transmit_loop() { transmit_loop(true); }

}  // namespace vorda
