// The transmit screens: B/W SSTV, colour SSTV, B/W fax and colour fax.
#include "transmit/screens.h"

#include <algorithm>
#include <cstdio>

#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "transmit/aids.h"
#include "transmit/fax_send.h"
#include "transmit/panel.h"
#include "transmit/sstv_send.h"
#include "viewers/document.h"

namespace vorda {

TransmitState transmit;
TransmitHooks transmit_hooks;

namespace {

// What the transmit loop composed last, for the state dump of whole runs.
[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("transmit", [] { return "transmit_script=" + transmit.script_name + "\n"; });
  return true;
}();

namespace graph = pc::graph;
using panel::text;

constexpr uint8_t kTab = 9, kEsc = 27;
constexpr uint8_t kScanAltT = 20, kScanAltP = 25, kScanAltG = 34, kScanAltK = 37,
                  kScanAltC = 46, kScanAltN = 49;
constexpr uint16_t kTitleYellow = 0x5EE0;
constexpr uint16_t kReplayBwFill = 5, kReplayColourFill = 23;
// The list cursor the contest keys step stays inside the names the list can reach.
constexpr int kContestLastEntry = 230;

// --- Keys -----------------------------------------------------------------

bool is_char(char c) { return core.key_ch == static_cast<uint8_t>(c); }
bool is_letter(char upper) { return is_char(upper) || is_char(static_cast<char>(upper + 32)); }
bool is_scan(uint8_t s) { return core.key_ch == 0 && core.key_scan == s; }

void set_key(uint8_t ch, uint8_t scan_code) {
  core.key_ch = ch;
  core.key_scan = scan_code;
}

// The key a screen acts on: a new one, or none when the file list was
// told to take its entry at once (the contest keys), whose composed
// picture the SSTV screens then handle straight away. The flag is used up
// here; left set, every later pass would skip its key for ever.
void screen_key() {
  if (file_list_state.auto_select) {
    file_list_state.auto_select = false;
    return;
  }
  read_key();
  if (core.key_ch == kEsc) core.key_ch = 'Q';
}

bool leaves_screen() { return is_letter('Q') || is_scan(scan::F1) || is_scan(scan::F10); }

bool contest() { return config.contestflag != 0; }
bool contest_step_key() { return contest() && (is_scan(scan::Up) || is_scan(scan::Down)); }

// Down moves the file list's cursor one entry on, Up one back, and the
// list takes that entry at once: the next or the previous script of the
// list is composed and shown without a key.
void step_list_cursor() {
  FileListState& list = file_list_state;
  int at = list.page + list.entry;
  const int last = std::min<int>(kContestLastEntry, static_cast<int>(list.count));
  if (is_scan(scan::Down) && at < last) ++at;
  if (is_scan(scan::Up) && at > 1) --at;
  list.page = (at - 1) / kListPage * kListPage;
  list.entry = at - list.page;
  list.auto_select = true;
  set_key(0, scan::F1);
}

// --- Keys every screen has -----------------------------------------------------

// The manual tones, Tab, "?", Alt+K, Alt+T; Alt+N over (net_w, net_h).
// True when the key was one of them.
bool common_key(int16_t tool_right, int16_t tool_bottom, int16_t net_w, int16_t net_h) {
  if (manual_tone_key()) return true;  // leaves the code 218
  if (is_char(static_cast<char>(kTab))) {
    next_input();
    return true;
  }
  if (is_char('?')) {
    show_documentation();
    set_key(0, scan::F1);
    return true;
  }
  if (is_scan(kScanAltK)) {
    if (transmit_hooks.window_tool) {
      const uint8_t context = core.file_context;
      const bool override_dir = core.tx_pictures_override;
      core.file_context = 233;
      core.tx_pictures_override = true;
      transmit_hooks.window_tool(0, 0, tool_right, tool_bottom);
      core.file_context = context;
      core.tx_pictures_override = override_dir;
    }
    return true;
  }
  if (is_scan(kScanAltT)) {
    show_font_help();
    return true;
  }
  if (is_scan(kScanAltN)) {
    show_xy_net(net_w, net_h);
    return true;
  }
  return false;
}

// The keys both SSTV screens add: the CW call, the contest number, S.
bool sstv_key() {
  if (is_letter('C')) {
    transmit_on();
    send_cw_call(2);
    receive_on();
    return true;
  }
  if (is_char('+') || is_char('-')) {
    if (contest()) adjust_contest_number();
    return true;
  }
  return is_letter('S') || is_scan(scan::Up) || is_scan(scan::Down);
}

// --- Leaving ----------------------------------------------------------------------

// Text mode for the file list and the editor, the interface in receive, and
// channel 0 back at the receive divisor of the mode.
void leave_screen() {
  close_graphics();
  receive_on();
  set_line_clock(receive_reload());
}

void leave_sstv_screen() {
  if (contest_step_key()) step_list_cursor();
  leave_screen();
}

// --- What the screens show ---------------------------------------------------------

std::string mode_name(uint8_t mode) { return mode_label(label_row_for_mode(mode)); }

void call_sign_at_top_right(uint16_t colour) {
  text(W() - 9 * static_cast<int>(config.call.size()), 8, colour, config.call);
}

void script_lines() {
  text(40, 400, kStatusGreen, "Text file......: " + transmit.script_name);
  text(40, 415, kStatusGreen, "Picture file...: " + compose.picture_name);
}

void cw_lines() {
  if (!core.callsign_configured) return;
  if (config.cw_start_flag != 0)
    text(40, 435, kStatusGreen, "CW start signal: " + shown_cw_text(config.cw_start_flag));
  if (config.CW_stop_flag != 0)
    text(40, 450, kStatusGreen, "CW stop signal.: " + shown_cw_text(config.CW_stop_flag));
}

void contest_lines(const char* label) {
  if (!contest()) return;
  fill_bar(400, 430, W(), 445);
  text(400, 430, kStatusGreen, label + panel::right_aligned(core.contest_number, 5));
  text(400, 445, kStatusGreen, "    -: Decrement QSO no");
  text(400, 460, kStatusGreen, "    +: Increment QSO no");
}

void source_line(int y) {
  fill_bar(400, y, W(), y + 10);
  text(400, y, kStatusGreen, "  Tab.  : Source = " + interface_name());
}

void key_lines(int y, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    text(400, y, kStatusGreen, line);
    y += 15;
  }
}

bool replay() { return transmit.script_name == "*"; }

// The colour screens' banner over a replayed picture.
void replay_banner(uint16_t fill_colour) {
  if (!replay()) return;
  fill_bar(0, 0, 320, 16, fill_colour);
  text(15, 1, kWhite, "REPLAY BY " + config.call, 2);
}

// --- B/W SSTV ---------------------------------------------------------------------

// 31 and 32, the numbers the mode menu once gave them, send as 15 and 16.
uint8_t bw_sstv_mode() {
  const uint8_t m = core.second_mode;
  return m == 16 || m == 32 ? 16 : 15;
}

void draw_bw_sstv(uint8_t mode) {
  call_sign_at_top_right(kStatusGreen);
  text(400, 0, kStatusGreen, "VORDA", 2);
  text(400, 30, kStatusGreen, "TRANSMIT SSTV BW");
  text(400, 45, kStatusGreen, mode_name(mode));
  text(400, 90, kStatusGreen, "VIS hex code ..:    " + vis_text(sstv_send.vis));
  text(400, 135, kStatusGreen, "Key commands:");
  key_lines(150, {"  !     : Send  1200 Hz tone", "  $     : Send test tone", "  C     : Send CW call",
                  "  G     : Start tramsmit", "  S     : Stop  transmit", "  Q     : Stop and EXIT",
                  "  F1    : Load new file", "  F10   : Edit", "  Alt N : Display XY net",
                  "  Alt T : Display text fonts"});
  source_line(300);
  contest_lines("    Contest qso nr: ");
  script_lines();
  cw_lines();
  fill_bar(40, 354, 490, 364);
  text(40, 354, kStatusGreen, "VORDA waiting ");
  if (replay()) {
    // Through the composer's text renderer, whose cursor must not wander
    // down the screen with every redraw.
    const int16_t cx = compose.cursor_x, cy = compose.cursor_y, lx = compose.line_x,
                  ly = compose.line_y, last = compose.last_y;
    compose.line_x = compose.line_y = 0;
    draw_script_text("REPLAY BY " + config.call, 5, 1, 30, 256, 256);
    compose.cursor_x = cx;
    compose.cursor_y = cy;
    compose.line_x = lx;
    compose.line_y = ly;
    compose.last_y = last;
  }
}

// After its action a key of the table keeps a code of the table; every
// other code, also the 218 a manual tone leaves and no key at all, sends.
bool bw_sstv_key_listed() {
  const uint8_t c = core.key_ch;
  if (c == kKeyRedraw || c == kTab || c == '?' || c == 'C' || c == 'c' || c == '+' || c == '-' ||
      c == 'S' || c == 's' || c == 'Q' || c == 'q')
    return true;
  if (c != 0) return false;
  const uint8_t s = core.key_scan;
  return s == kScanAltK || s == kScanAltT || s == kScanAltN || s == scan::F1 || s == scan::F10 ||
         s == scan::Up || s == scan::Down;
}

void send_bw_sstv_picture() {
  fill_bar(40, 354, 490, 364);
  fill_bar(322, 0, 338, 256);
  text(40, 354, kWhite, "VORDA  transmitting");
  transmit_on();
  viewport_tx_prepare();
  send_bw_sstv();
  tone_off();
}

// --- Colour SSTV --------------------------------------------------------------------

bool rx_pic_move() { return config.RX_pic_move != 0; }

// The transmit parameters of the mode on the line clock. A number with
// none of its own (25, the transmit-only numbers) gets those of the colour
// mode used before from the engine, Martin M1 when there was none.
void colour_sstv_parameters() {
  (void)set_sstv_transmit_parameters(core.second_mode);
  set_line_clock(sstv_send.picture_divisor);
}

void clear_colour_sstv_panel() {
  const int w = W(), h = H();
  if (rx_pic_move()) {
    fill_bar(325, 0, w, h / 2);
    fill_bar(0, 240, w / 2, h);
  } else {
    fill_bar(325, 0, w, h);
    fill_bar(0, 240, w, h);
  }
}

void draw_colour_sstv() {
  call_sign_at_top_right(kStatusGreen);
  text(400, 0, kTitleYellow, "VORDA", 3);
  text(400, 32, kTitleYellow, "Version 5.30 by QR7ZU");
  text(400, 50, kTitleYellow, "TRANSMIT SSTV COLOR");
  text(400, 65, kStatusGreen, mode_name(core.second_mode));
  text(400, 80, kStatusGreen, "RX Timer offset: " + panel::right_aligned(modes.rx_offset, 5));
  text(400, 95, kStatusGreen, "TX Timer offset: " + panel::right_aligned(modes.tx_offset, 5));
  text(400, 110, kStatusGreen, "VIS hex code ..:   " + vis_text(sstv_send.vis));
  text(400, 155, kStatusGreen, "Key kommando:");
  key_lines(170, {"  G     : Start tramsmit", "  S     : Stop  transmit", "  Q     : Stop and EXIT",
                  "  F1    : Load new file", "  F10   : Edit"});
  if (!rx_pic_move()) {
    key_lines(245, {"  C     : Send CW call", "  !     : Send 1200 Hz tone", "  $     : Send test tone",
                    "  Alt C : Display color scale", "  Alt I : Dump picture on disk",
                    "  Alt N : Display XY net", "  Alt T : Display text fonts"});
    source_line(350);
    script_lines();
    contest_lines("    Contest qso no: ");
  }
  cw_lines();
  fill_bar(40, 354, 320, 364);
  text(40, 354, kStatusGreen, "VORDA waiting ");
  replay_banner(kReplayColourFill);
}

bool colour_mode_key() {
  const uint8_t s = core.key_scan;
  if (core.key_ch != 0) return false;
  if (s != scan::F7 && s != scan::F8 && s != scan::CtrlF5 && s != scan::CtrlF6 && s != scan::CtrlF8 &&
      s != scan::AltF7 && s != scan::AltF8 && s != scan::AltF9)
    return false;
  mode_key(0);  // a colour mode key leaves 219; Alt+F7..F9 beep and change nothing
  return true;
}

// A save of the screen under the file context the save asks for.
void save_with_context(uint8_t context, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint8_t keep = core.file_context;
  core.file_context = context;
  save_picture(x1, y1, x2, y2);
  core.file_context = keep;
}

// The colour SSTV keys of the table after the shared ones. True when handled.
bool colour_sstv_key() {
  if (colour_mode_key()) return true;
  if (is_scan(kScanAltC)) {
    show_colour_scale();
    return true;
  }
  if (is_scan(scan::PgUp)) {
    zoom_window(0, 0, 320, 240, false);
    return true;
  }
  if (is_scan(kScanAltG)) {
    set_key(kKeyRepeatTransmit, 0);
    return false;  // a transmission
  }
  if (is_scan(scan::AltI)) {
    save_with_context(233, 0, 0, 324, 240);
    return true;
  }
  if (is_scan(kScanAltP)) {
    save_with_context(150, 0, 0, 640, 479);
    return true;
  }
  return is_char(static_cast<char>(kKeyRedraw)) || is_scan(scan::F1) || is_scan(scan::F10) ||
         is_letter('Q');
}

void clear_colour_status() {
  const int col = sstv_send.progress_column;
  fill_bar(40, 354, 320, 364);
  fill_bar(col - 1, 0, col + 15, 240);
}

void show_colour_transmitting() {
  clear_colour_status();
  const int col = sstv_send.progress_column;
  set_draw_colour(kStatusGreen);
  graph::line(col, 0, col, 13);
  call_sign_at_top_right(kWhite);
  // White: the header sends these letters from the screen.
  text(40, 354, kWhite, "VORDA transmitting");
}

// One transmission; with Alt+G it comes again after ten seconds, each time
// after the station's call, until a key stops it.
void send_colour_sstv_pictures(bool repeat) {
  for (;;) {
    send_colour_sstv();
    receive_on();
    if (!repeat || pc::key_waiting()) return;
    clear_colour_status();
    text(40, 354, kYellow, "Waiting 10 Sec. for next transm.");
    countdown_wait(10, static_cast<uint16_t>(W() - 20), static_cast<uint16_t>(H() - 10));
    if (pc::key_waiting()) return;
    // The call identifies the station between the pictures: it has to go
    // out on the air, so the interface is keyed for it.
    transmit_on();
    send_cw_call(1);
    show_colour_transmitting();
  }
}

// --- Fax ----------------------------------------------------------------------

void fax_enlarge_if_window_only() {
  if (window_empty()) zoom_window(0, 0, 320, 240, false);
}

void draw_fax(bool colour) {
  const int w = W(), h = H();
  fill_bar(w - 2, 0, w, h);
  fill_bar(0, h - 22, w, h);
  const uint8_t n = core.interlace;
  text(1, h - 20, kStatusGreen,
       " " + mode_name(core.second_mode) + " G: Go (Transm.) S: Stop  Q: Receive   " +
           "PageUp: Zoom Pict");
  text(1, h - 10, kStatusGreen,
       " Interlace: " + (colour ? colour_fax_interlace_text(n) : bw_fax_interlace_text(n)) + "  " +
           (colour ? "F1: Load file  F10: Edit  B: Interlace    " : "F1: Load file  F10: Edit  B: Interlace  ") +
           "Tab: Source " + interface_name());
  replay_banner(colour ? kReplayColourFill : kReplayBwFill);
}

// The stop signal and the closing call. They are sent on the air, so the
// interface is keyed for them (the ViewPort modem by its own sequence).
void send_fax_stop() {
  transmit_on();
  viewport_tx_prepare();
  send_fax_close();
}

void fax_screen(bool colour) {
  if (colour && core.abort_flag) {
    send_fax_stop();
    core.transmit_done = true;
    tone_off();
    receive_on();
    core.abort_flag = false;
    set_key(0, scan::F1);
    leave_screen();
    return;
  }
  fax_enlarge_if_window_only();
  clocks.pixel_step = fax_pixel_divisor(static_cast<uint32_t>(W()), modes.lpm, colour);
  if (core.transmit_done) return;
  set_line_clock(transmit_divisor(modes.base_reload_tx, modes.tx_offset, false));
  const uint8_t last_interlace = colour ? 4 : 6;
  for (;;) {
    receive_on();
    draw_fax(colour);
    read_key();
    if (core.key_ch == kEsc) core.key_ch = 'Q';
    if (common_key(static_cast<int16_t>(W()), static_cast<int16_t>(H()), static_cast<int16_t>(W()),
                   static_cast<int16_t>(H()))) {
    } else if (is_scan(kScanAltC)) {
      show_colour_scale();
    } else if (is_scan(scan::PgUp)) {
      zoom_window(0, 5, 320, 240, true);
    } else if (is_letter('B')) {
      core.interlace = core.interlace >= last_interlace ? 1 : static_cast<uint8_t>(core.interlace + 1);
    } else if (is_letter('G')) {
      send_fax(colour);
    } else if (is_letter('S')) {
      send_fax_stop();
      set_key(0, 0);
    }
    core.transmit_done = true;
    tone_off();
    receive_on();
    if (leaves_screen()) {
      leave_screen();
      return;
    }
  }
}

}  // namespace

// --- The screens --------------------------------------------------------------------

void bw_sstv_screen() {
  core.transmit_done = false;
  const uint8_t mode = bw_sstv_mode();
  set_sstv_transmit_parameters(mode);
  for (;;) {
    receive_on();
    draw_bw_sstv(mode);
    screen_key();
    if (!common_key(320, 240, 320, 239)) (void)sstv_key();
    if (!bw_sstv_key_listed() || is_letter('G')) send_bw_sstv_picture();
    receive_on();
    if (leaves_screen() || contest_step_key()) {
      leave_sstv_screen();
      return;
    }
  }
}

void colour_sstv_screen() {
  if (core.abort_flag) {
    core.abort_flag = false;
    set_key(0, scan::F1);
    leave_screen();
    return;
  }
  clear_colour_sstv_panel();
  core.transmit_done = false;
  colour_sstv_parameters();
  for (;;) {
    receive_on();
    draw_colour_sstv();
    screen_key();
    bool handled = common_key(320, 240, 320, 240) || sstv_key() || colour_sstv_key();
    if (is_char(static_cast<char>(kKeyRedraw))) {
      colour_sstv_parameters();
      clear_colour_sstv_panel();
      handled = true;
    }
    if (!handled) {
      show_colour_transmitting();
      const bool repeat = is_char(static_cast<char>(kKeyRepeatTransmit));
      if (repeat || is_letter('G')) send_colour_sstv_pictures(repeat);
      clear_colour_status();
      tone_off();
    }
    if (leaves_screen() || contest_step_key()) {
      leave_sstv_screen();
      return;
    }
  }
}

void bw_fax_screen() { fax_screen(false); }
void colour_fax_screen() { fax_screen(true); }

// --- Texts ---------------------------------------------------------------------------

std::string vis_text(uint8_t code) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", code);
  return std::string("$") + buf;
}

std::string bw_fax_interlace_text(uint8_t n) {
  static constexpr const char* kTexts[] = {"1/1", "2/1", "3/2", "4/3", "4/5", "5/6"};
  return n >= 1 && n <= 6 ? kTexts[n - 1] : "";
}

std::string colour_fax_interlace_text(uint8_t n) {
  static constexpr const char* kTexts[] = {"1/1", "1/2", "2/3", "3/4", "4/5", "5/6"};
  return n >= 1 && n <= 6 ? kTexts[n - 1] : "";
}

std::string shown_cw_text(uint8_t kind) {
  if (kind == 0) return "";
  const std::string call = cw_call_text(kind);
  std::string out;
  for (char c : call) {
    if (c == ',' || c == '.') continue;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace vorda
