// Start-up, the main loop over the receive screens, and shutdown.
#include "core/main.h"

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/textscreen.h"

namespace vorda {

CoreState core;
Subsystems subsystems;

void initial_state() {
  core.reset();
  modes.reset();
  config.reset();
  screen.reset();
}

namespace {

void run_screen(const std::function<void()>& screen_fn) {
  if (screen_fn) screen_fn();
}

}  // namespace

void main_loop() {
  do {
    // Every test looks at the mode as it is now, so a screen that switches
    // the mode itself hands over to a later screen of the same pass.
    if (core.mode <= 6) run_screen(subsystems.bw_fax_receive);
    if (core.mode == 7) run_screen(subsystems.geostationary_receive);
    if (core.mode == 8) run_screen(subsystems.orbiting_receive);
    if (core.mode == 15 || core.mode == 16) run_screen(subsystems.bw_sstv_receive);
    if (core.mode == 25) run_screen(subsystems.colour_sstv_modem_receive);
    if (core.mode >= 26 && core.mode <= 30) run_screen(subsystems.colour_sstv_receive);
    if (core.mode >= 17 && core.mode <= 22) run_screen(subsystems.colour_fax_receive);
    dispatch_key();
  } while (core.key_ch != 27);
}

void shutdown() {
  if (subsystems.record_last_saved && subsystems.last_saved_path_set &&
      subsystems.last_saved_path_set())
    subsystems.record_last_saved();
  close_graphics();
  nosound();
  restore_dos_clock();
  pc::text::textcolor(pc::text::LightGray);
  if (config.modemtype == 3 && subsystems.hamcom_uninstall) subsystems.hamcom_uninstall();
  pc::text::clrscr();
  pc::text::textcolor(pc::text::LightGray);
  pc::text::textbackground(pc::text::Black);
  pc::text::clrscr();
  pc::outb(config.Base, 0);
}

int vorda53_main() {
  connect_subsystems();
  program_line_clock(0xFFFF);
  pc::text::textcolor(pc::text::LightGreen);
  if (subsystems.detect_smartdrv) subsystems.detect_smartdrv();
  show_banner();
  nosound();
  initial_state();
  read_config();
  if (config.modemtype == 3 && subsystems.hamcom_install) subsystems.hamcom_install();
  register_driver(config.bgidriver);

  core.negative_picture = false;
  core.display_direction = 1;
  core.pixel_column = 0;
  core.pixel_row = 0;
  core.mode = config.startMenu;
  core.second_mode = config.startMenu;
  core.last_line_index = 0;
  if (subsystems.receive_on) subsystems.receive_on();
  set_mode_parameters(core.mode);
  core.display_direction = 1;
  core.tx_format_hint = 4;
  program_receive_line_clock();
  if (subsystems.receive_on) subsystems.receive_on();
  if (subsystems.load_last_saved) subsystems.load_last_saved();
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
