// Start-up, the main loop over the receive screens, and shutdown.
#include "station/main.h"

#include <cstdio>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/textscreen.h"
#include "receive/fax_bw.h"
#include "receive/fax_colour.h"
#include "receive/sstv_bw.h"
#include "receive/sstv_colour.h"
#include "receive/sstv_modem.h"
#include "receive/wxsat.h"
#include "station/state_registry.h"

namespace vorda {

void initial_state() {
  core.reset();
  modes.reset();
  config.reset();
  screen.reset();
}

const ReceiveScreens kReceiveScreens = {
    bw_fax_receive,      geostationary_receive, orbiting_receive,   bw_sstv_receive,
    colour_sstv_modem_receive, colour_sstv_receive, colour_fax_receive,
};

void main_loop() { main_loop(kReceiveScreens); }

namespace {

// A configuration that cannot receive anything gives no picture and no
// error, only a dark screen: say why, once, on the terminal and on the
// first screen.
void warn_when_nothing_can_be_received() {
  std::string terminal, on_screen;
  if (config.modemtype < 1 || config.modemtype > 4) {
    terminal = "no interface is chosen (vorset53, screen 3: with a sound card any of them works)";
    on_screen = "CANNOT RECEIVE: NO INTERFACE CHOSEN - RUN VORSET53, MENU 3";
  } else if (config.modemtype == 1 && input_row_for_mode(core.mode) != 0 &&
             core.input_selection == 0) {
    terminal = "no input of the interface is selected for " +
               mode_label(mode_row(core.mode) ? mode_row(core.mode)->label_row : 0) +
               " (vorset53, screen 1: SOURCE SELECT)";
    on_screen = "CANNOT RECEIVE: NO INPUT SELECTED - RUN VORSET53, MENU 1";
  }
  if (terminal.empty()) return;
  std::fprintf(stderr, "VORDA53: this configuration cannot receive: %s\n", terminal.c_str());
  screen.first_screen_notice = on_screen;
}

}  // namespace

namespace {

bool on_screen(ScreenKind kind) { return screen_for_mode(core.mode) == kind; }

}  // namespace

void main_loop(const ReceiveScreens& screens) {
  do {
    // Every test looks at the mode as it is now, so a screen that switches
    // the mode itself hands over to a later screen of the same pass.
    // Mode 0 (no start mode configured) runs the B/W fax screen.
    if (core.mode == 0 || on_screen(ScreenKind::bw_fax)) screens.bw_fax();
    if (on_screen(ScreenKind::geostationary)) screens.geostationary();
    if (on_screen(ScreenKind::orbiting)) screens.orbiting();
    if (on_screen(ScreenKind::bw_sstv)) screens.bw_sstv();
    if (on_screen(ScreenKind::colour_sstv_modem)) screens.colour_sstv_modem();
    if (on_screen(ScreenKind::colour_sstv)) screens.colour_sstv();
    if (on_screen(ScreenKind::colour_fax)) screens.colour_fax();
    dispatch_key();
  } while (core.key_ch != 27);
}

void shutdown() {
  if (!saving.last_saved_path.empty()) record_last_saved();
  close_graphics();
  nosound();
  restore_dos_clock();
  pc::text::textcolor(pc::text::LightGray);
  if (config.modemtype == 3) hamcom_uninstall();
  pc::text::clrscr();
  pc::text::textcolor(pc::text::LightGray);
  pc::text::textbackground(pc::text::Black);
  pc::text::clrscr();
  pc::outb(config.Base, 0);
}

int vorda53_main() {
  reset_program_state();
  program_line_clock(0xFFFF);
  pc::text::textcolor(pc::text::LightGreen);
  detect_smartdrv();
  show_banner();
  nosound();
  initial_state();
  read_config();
  if (config.modemtype == 3) hamcom_install();
  register_driver(config.bgidriver);

  core.negative_picture = false;
  core.display_direction = 1;
  core.pixel_column = 0;
  core.pixel_row = 0;
  core.mode = config.startMenu;
  core.second_mode = config.startMenu;
  core.last_line_index = 0;
  receive_on();
  set_mode_parameters(core.mode);
  core.display_direction = 1;
  core.tx_format_hint = 4;
  program_receive_line_clock();
  receive_on();
  warn_when_nothing_can_be_received();
  load_last_saved();
  // The clock time keeps a recorded run reproducible.
  seed_random(static_cast<uint32_t>(pc::now()));

  core.geo_beep = config.delay(2, 7) == 1;
  core.geo_autosave = config.delay(3, 7) == 1;
  core.geo_milling = config.delay(4, 7) == 1;
  core.geo_timed_save = config.delay(8, 7) == 1;
  if (config.screensave == 0) core.screen_image_exists = false;

  main_loop();
  shutdown();
  return 0;
}

}  // namespace vorda
