// VORDA53's spine: start-up, the main loop over the receive screens, the
// key dispatcher and shutdown.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// The whole program; returns the exit code (also ends through pc::Halt).
int vorda53_main();

// Start-up pieces, in the order main runs them.
void initial_state();           // the state of a run before the configuration is read
void show_banner();             // the title screen, ending with the disk-space check
bool disk_space_sufficient();   // false: the two messages were shown
void banner_animation();
void main_loop();
// The receive screens the main loop runs by the mode; the program runs the
// real ones (kReceiveScreens), a test of the loop's order may pass its own.
struct ReceiveScreens {
  void (*bw_fax)();             // modes 0..6
  void (*geostationary)();      // mode 7
  void (*orbiting)();           // mode 8
  void (*bw_sstv)();            // modes 15, 16
  void (*colour_sstv_modem)();  // mode 25
  void (*colour_sstv)();        // modes 26..30
  void (*colour_fax)();         // modes 17..22
};
extern const ReceiveScreens kReceiveScreens;
void main_loop(const ReceiveScreens& screens);
void dispatch_key();
void transmit_keys();           // the F10 family, from dispatch_key
void shutdown();

// Free space needed at start: 500000 bytes minus the size of SCRIMAGE.IMG.
int64_t required_free_space();

// The state dump of --dump-state: one "name=value" line per item. Other
// modules add their own lines with add_state_dump (core/state_dump.h).
std::string state_dump();

}  // namespace vorda
