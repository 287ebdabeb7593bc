// The adjustment program's start, its menus and the base address.
#include <string>
#include <vector>

#include "adjust/adjust.h"
#include "adjust/base.h"
#include "adjust/fm.h"
#include "adjust/io.h"
#include "adjust/screens.h"
#include "core/lineinput.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/textscreen.h"

namespace voradj {

// The state the screens share: modem type, port base and the base as text. base and base_text
// describe the same address and must change together, since the first drives the port and the
// second is what the user sees.
AdjustState adjust;

namespace tx = pc::text;

namespace {

// Seven rows of block characters per letter, six columns wide.
struct Glyph {
  char letter;
  const char* rows[7];
};
// Holds just the letters of the two title words. A new title needs its missing letters added here,
// each row six characters wide so that the columns line up.
constexpr Glyph kGlyphs[] = {
    {'V', {"##  ##", "##  ##", "##  ##", "##  ##", "##  ##", " #### ", "  ##  "}},
    {'O', {" #### ", "##  ##", "##  ##", "##  ##", "##  ##", "##  ##", " #### "}},
    {'R', {"##### ", "##  ##", "##  ##", "##### ", "## ## ", "##  ##", "##  ##"}},
    {'D', {"##### ", "##  ##", "##  ##", "##  ##", "##  ##", "##  ##", "##### "}},
    {'A', {" #### ", "##  ##", "##  ##", "######", "##  ##", "##  ##", "##  ##"}},
    {'T', {"######", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  ", "  ##  "}},
    {'E', {"######", "##    ", "##    ", "##### ", "##    ", "##    ", "######"}},
    {'S', {" #####", "##    ", "##    ", " #### ", "    ##", "    ##", "##### "}},
};

void block_word(int column, const std::string& word) {
  for (int row = 0; row < 7; ++row) {
    std::string line;
    for (char c : word) {
      for (const Glyph& g : kGlyphs) {
        if (g.letter != c) continue;
        for (const char* p = g.rows[row]; *p; ++p) line.push_back(*p == '#' ? '\xDB' : ' ');
      }
      line.push_back(' ');
    }
    // Drops the gap after the last letter. word must not be empty, or there would be nothing to
    // remove.
    line.pop_back();
    put(column, 1 + row, line);
  }
}

void menu_colours() {
  tx::textbackground(tx::LightGray);
  tx::textcolor(tx::Blue);
}

void title() {
  menu_colours();
  tx::clrscr();
  block_word(2, "VORDA");
  block_word(52, "TEST");
}

// An address from parse_base has at most five characters with its "$", so the text ends by column
// 75 and stays clear of the last column of the bottom line.
void base_line() { put(60, 25, "Base adr.: " + adjust.base_text); }

void main_menu_screen() {
  title();
  put(20, 9, "M E N U ");
  static const char* const entries[] = {"1:  Display binary status",
                                        "2:  Display graphics test",
                                        "3:  Adjustment program for FM-part",
                                        "4:  DC measurement with 1200Hz tone (VORDA)",
                                        "5:  DC measurement with 1500Hz tone (VORDA)",
                                        "6:  DC measurement with 2300Hz tone (VORDA)",
                                        "7:  DC measurement without signal (VORDA)",
                                        "8:  Adjustment program for AM-part",
                                        "9:  Change base address",
                                        "0:  Change modem type",
                                        "Esc: EXIT"};
  for (int i = 0; i < 11; ++i) put(20, 11 + i, entries[i]);
  put(3, 25, "Modemtype: " + modem_name(adjust.modem_type));
  base_line();
  put(20, 23, "Select: ");
}

void not_possible() {
  tx::clrscr();
  centre(12, "NOT POSSIBLE WITH THIS MODEN");
  bell();
  pc::delay(2000);
}

// Returns on 1, 2 or Esc, and Esc keeps the current type. Another key just redraws the menu.
void modem_menu() {
  for (;;) {
    title();
    put(20, 9, "M O D E M M E N U");
    put(20, 11, "1:  " + modem_name(1));
    put(20, 12, "2:  " + modem_name(2));
    put(20, 23, "Select: ");
    base_line();
    const uint8_t c = vorda::read_key_pair();
    if (c == '1' || c == '2') {
      adjust.modem_type = static_cast<uint8_t>(c - '0');
      return;
    }
    if (c == 27) return;
  }
}

// Takes typed as the new base address when it is one and a printer port
// answers there; otherwise says why and keeps the old one.
void take_base(const std::string& typed) {
  // Parsed into locals, so the address in use stays untouched until both the syntax and the probe
  // have passed.
  std::string text;
  uint16_t port = 0;
  const BaseCheck check = parse_base(typed, text, port);
  // Nothing typed means no change, so no message is shown.
  if (check == BaseCheck::empty) return;
  const std::string keep = "The base address stays " + adjust.base_text;
  if (check != BaseCheck::ok) {
    show_problem({base_problem(check, typed), keep});
    return;
  }
  // The probe writes to the port, so it runs only on an address that parse_base has accepted as in
  // range.
  if (!printer_port_answers(port)) {
    show_problem({no_port_problem(text), keep});
    return;
  }
  adjust.base_text = text;
  adjust.base = port;
}

void change_base() {
  tx::textbackground(tx::Black);
  tx::textcolor(tx::LightGreen);
  tx::clrscr();
  centre(10, "Baseaddress is now: " + adjust.base_text);
  const std::string prompt = "Select new portaddress in HEX format: ";
  // Centres the prompt alone, without the input field: its 38 characters start at 40 - 19 = 21.
  const int column = 40 - static_cast<int>(prompt.size()) / 2;
  vorda::show_cursor();
  // Esc leaves the address as it is, like an empty line.
  const std::string typed =
      vorda::line_editor(column, 14, 20, 0, prompt, "", "", std::string(1, '\x01'));
  vorda::hide_cursor();
  // Esc is checked before the text is used, so a half-typed address is dropped without a
  // complaint.
  if (vorda::line_key.ascii == 27) return;
  take_base(typed);
}

void run_menu() {
  for (;;) {
    main_menu_screen();
    const uint8_t c = vorda::read_key_pair();
    // Read again on each pass because entry 0 may have changed the type. Type 1 is the VORDA; with
    // the other type, entries 2 and 3 switch to the ViewPort screens and 4 to 8 are refused.
    const bool vorda = adjust.modem_type == 1;
    switch (c) {
      case '1': binary_status(); break;
      case '2': vorda ? vorda_sweep() : viewport_sweep(); break;
      case '3': vorda ? fm_adjustment() : viewport_adjustment(); break;
      case '4': vorda ? dc_table(1200) : not_possible(); break;
      case '5': vorda ? dc_table(1500) : not_possible(); break;
      case '6': vorda ? dc_table(2300) : not_possible(); break;
      case '7': vorda ? dc_table(0) : not_possible(); break;
      case '8': vorda ? am_adjustment() : not_possible(); break;
      case '9': change_base(); break;
      case '0': modem_menu(); break;
      // Esc is the only way out. After the other keys the loop redraws the whole menu, so a screen
      // need not restore what it overwrote.
      case 27: return;
      default: break;
    }
  }
}

}  // namespace

// The state is reset first so that a base address from the command line can replace the default.
// Only a single parameter is read as an address; with none or several the default stays.
int voradj_main(const std::vector<std::string>& params) {
  adjust.reset();
  vorda::hide_cursor();
  menu_colours();
  if (params.size() == 1) {
    std::string text;
    uint16_t port = 0;
    BaseCheck check = parse_base(params[0], text, port);
    // An empty parameter counts as an error here, unlike an empty line in the menu. base_problem
    // has no text for empty, so it is turned into not_hex to get a message.
    if (check == BaseCheck::empty) check = BaseCheck::not_hex;
    if (check == BaseCheck::ok) {
      adjust.base_text = text;
      adjust.base = port;
    } else {
      show_problem({"THE BASE ADDRESS ON THE COMMAND LINE IS REFUSED:", base_problem(check, params[0]),
                    "The base address is " + adjust.base_text});
    }
  }
  // A command-line address is already in use by now, unlike one from the menu, which is probed
  // before it is taken. A failed probe only warns, and the menu still opens so that entry 9 can
  // correct the address.
  if (!printer_port_answers(adjust.base))
    show_problem({no_port_problem(adjust.base_text), "Change the base address with 9 in the menu"});
  run_menu();
  pc::bios_set_video_mode(3);
  // Light grey on black, set before clrscr so that the cleared screen takes these colours instead
  // of the menu's.
  tx::textattr(0x07);
  tx::clrscr();
  vorda::show_cursor();
  return 0;
}

}  // namespace voradj
