// Colour SSTV receive with the line sync from the interface.
#include "receive/sstv_modem.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "receive/common.h"
#include "tools/picture_tools.h"
#include "transmit/aids.h"
#include "viewers/document.h"

namespace vorda {

SstvModemState sstv_modem;

namespace {

constexpr uint16_t kTitleColour = 0x5EE0;
constexpr uint16_t kCallColour = 0x5C00;
constexpr uint16_t kMarkColour = 0x5EE0;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanAlt1 = 120, kScanAlt5 = 124;
constexpr int kLastEntryFilled = 2000;

bool is_hamcom() { return config.modemtype == 3; }

void clear_picture() {
  set_rx_column(0);
  set_rx_row(0);
  pc::graph::clear_device();
}

bool is_modem_leave_key(uint8_t ch, uint8_t s) {
  if (ch == 'l' || ch == 'L' || ch == 'm' || ch == 'M' || ch == 27) return true;
  if (s == scan::AltZ) return true;
  if (ch != 0) return false;
  return (s >= scan::F1 && s <= scan::F8) || s == scan::F10 || (s >= 84 && s <= 113) ||
         s == scan::F12;
}

// The scan codes of the modes the detection can report.
bool is_detected_mode_key(uint8_t s) {
  return s == scan::F5 || s == scan::F6 || s == scan::F7 || s == scan::F8 || s == scan::CtrlF5 ||
         s == scan::CtrlF6;
}

void pause_reception() {
  uint16_t k = 0;
  while (!pc::key_waiting()) {
    text_at(500, 250, k, "ON ");
    ++k;
    pc::delay(15);
  }
  read_key();
  core.key_ch = kKeyRedraw;
  text_at(500, 250, kBlack, "ON");
}

void save_from_keyboard() {
  core.file_context = 0;
  const uint8_t direction = core.display_direction;
  core.display_direction = 1;
  save_picture(0, 0, 320, static_cast<int16_t>(rx_row()));
  set_rx_column(0);
  set_rx_row(0);
  core.display_direction = direction;
}

void enter_screen() {
  if (is_hamcom()) hamcom_setup();
  receive_on();
  modes.trim1 = kModemTrim1;
  modes.trim2 = kModemTrim2;
  modes.pixel_divisor = kModemPixelDivisor;
  fill_line_store();
  set_rx_column(0);
  set_rx_row(0);
  rx.current_byte = 1;
  sstv_modem.s1 = sstv_modem.s2 = sstv_modem.s3 = 0;
  sstv_modem.drawn_width = 320;
  set_line_clock(0xFFFF);
  core.display_direction = 1;
  open_graphics();
}

void register_dump() {
  add_state_dump("sstv_modem", [] {
    return "sstv_modem_s1=" + std::to_string(sstv_modem.s1) + "\nsstv_modem_s2=" +
           std::to_string(sstv_modem.s2) + "\nsstv_modem_s3=" + std::to_string(sstv_modem.s3) +
           "\n";
  });
}

}  // namespace

uint16_t component(uint8_t stored) { return std::min<uint16_t>(stored, 31); }

void fill_line_store() {
  for (int n = 0; n <= kLastEntryFilled; ++n)
    for (int b = 0; b < 3; ++b) rx.line_store[n][b] = kLineStoreFill;
}

void modem_line_start() {
  set_rx_row(static_cast<uint16_t>(rx_row() + 1));
  rx.current_byte = static_cast<uint8_t>(1 - rx.current_byte);
  sstv_modem.s1 = modes.trim1;
  const int32_t length = static_cast<int32_t>(rx_column()) + modes.trim2;
  const int32_t third = (length - sstv_modem.s1) / 3;  // towards zero
  sstv_modem.s2 = static_cast<int16_t>(sstv_modem.s1 + third);
  sstv_modem.s3 = static_cast<int16_t>(sstv_modem.s1 + 2 * third);
  set_rx_column(0);
  // The rest of the pulse is not picture; a pulse that outlasts the limit
  // is stored as picture from there on.
  for (uint16_t reads = 1; reads < kSyncSkipReads; ++reads) {
    if (!sync_present()) break;
    wait_step(modes.pixel_divisor);
  }
}

void modem_sample() {
  wait_step(modes.pixel_divisor);
  read_sample();
  const uint16_t column = rx_column();
  const int current = rx.current_byte, previous = 1 - rx.current_byte;
  if (column < kLineStoreEntries)
    rx.line_store[column][current] = static_cast<uint8_t>(sampling.level + 1);

  const uint8_t a1 = line_store_byte(sstv_modem.s1 + column, previous);
  const uint8_t a2 = line_store_byte(sstv_modem.s2 + column, previous);
  const uint8_t a3 = line_store_byte(sstv_modem.s3 + column, previous);
  if (sstv_modem.s2 >= 0 && column < sstv_modem.s2 && column < sstv_modem.drawn_width) {
    pc::graph::put_pixel(column, rx_row(),
                         RealColor(rgb15(component(a3), component(a1), component(a2))));
  }

  if (sync_present()) modem_line_start();

  if (rx_column() < kLineStoreEntries - 1) set_rx_column(static_cast<uint16_t>(rx_column() + 1));
  if (rx_row() > screen.maxy - 15) {
    set_rx_row(0);
    set_rx_column(1);
  }
}

void draw_modem_panel() {
  const int w = W();
  receive_on();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  text_at(w - 9 * static_cast<int>(config.call.size()), 3, kCallColour, config.call);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 3);
  text_at(400, 1, kTitleColour, "VORDA");
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  text_at(535, 3, kTitleColour, "By");
  text_at(526, 15, kTitleColour, "QR7ZU");
  text_at(400, 25, kTitleColour, "Version 5.30");

  const uint16_t c = kStatusGreen;
  text_at(400, 40, c, "RECEIVE SSTV COLOR");
  text_at(400, 55, c, mode_label(9));
  text_at(400, 70, c, "Sync from modem");
  static const char* const kHelp[] = {
      "Key commands: ",         "    A: Automode detect",    "    C: Clear screen",
      "   aI: Dump pict. on disk", "    L: Load picture",      "    M: Modes",
      "    P: Change palette",   "    Z: Cursor home",       "Space: Pause ",
      "   F9: QSO partner info", " sF10: TX mode (text view)", " aF10: TX mode (pict.view)",
  };
  int y = 130;
  for (const char* line : kHelp) {
    text_at(400, y, c, line);
    y += 15;
  }
  text_at(392, 310, c, "PageUp: Zoom pict. to fit");
  fill_black(400, 325, w, 335);
  text_at(400, 325, c, " Tab.: Source = " + interface_name());
  text_at(400, 340, c, "  Esc: Exit to DOS");
}

bool handle_modem_key() {
  if (core.key_ch == kKeyRedraw) core.key_ch = 'A';
  const uint8_t ch = core.key_ch, s = core.key_scan;

  if (ch == 'Z' || ch == 'z') {
    // Home, and then out: its scan code is one of the leave keys.
    set_rx_column(0);
    set_rx_row(0);
    return false;
  }
  if (is_modem_leave_key(ch, s)) return false;
  if (s == kScanPgUp) {
    // Only the scan code counts, so keypad 9 with NumLock on zooms too.
    clear_picture_state();
    zoom_window(0, 0, 320, static_cast<int16_t>(rx_row()), true);
    clear_picture();
    return true;
  }
  if (receive_manual_tone_key()) return true;

  switch (ch) {
    case 'A': case 'a':
      detect_sstv_mode();
      if (detect.found && core.key_ch == 0 && is_detected_mode_key(core.key_scan)) return false;
      return true;
    case '?':
      show_documentation();
      clear_picture();
      return true;
    case ' ':
      pause_reception();
      return true;
    case 'C': case 'c':
      clear_picture();
      return true;
    case 'P': case 'p':
      rotate_colours(rx_row(), sstv_modem.drawn_width, 318);
      return true;
    default: break;
  }
  if (ch != 0) return true;
  if (s >= kScanAlt1 && s <= kScanAlt5) {
    tune_colour_sstv();
  } else if (s == scan::AltI) {
    save_from_keyboard();
  } else if (s == scan::F9) {
    edit_qso_partners();
  }
  return true;
}

void rotate_colours(int last_row, int width, int mark_x) {
  std::vector<uint16_t> row(static_cast<size_t>(std::max(width, 0)));
  for (int y = 0; y <= last_row; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = pc::graph::get_pixel(x, y);
    for (int x = 0; x < width; ++x) {
      const uint16_t v = row[static_cast<size_t>(x)];
      const uint16_t red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
      pc::graph::put_pixel(x, y, RealColor(rgb15(blue, red, green)));
    }
    pc::graph::put_pixel(mark_x, y, RealColor(kMarkColour));
    if (pc::key_waiting()) return;
  }
}

void colour_sstv_modem_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  register_dump();
  enter_screen();
  clear_picture();
  for (;;) {
    draw_modem_panel();
    while (!pc::key_waiting()) modem_sample();
    read_key_extended();
    next_input();
    if (!handle_modem_key()) break;
  }
  if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
  close_graphics();
  core.key_pending = true;
}

}  // namespace vorda
