// VORDA53's spine: start-up, the main loop over the receive screens, the
// key dispatcher and shutdown.
#pragma once
#include <cstdint>
#include <functional>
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
void dispatch_key();
void transmit_keys();           // the F10 family, from dispatch_key
void shutdown();

// Free space needed at start: 500000 bytes minus the size of SCRIMAGE.IMG.
int64_t required_free_space();

// Subsystems of the program that the spine calls but does not own. Each
// entry is filled in by connect_subsystems() once its code exists; an
// empty entry behaves as the program did before that code was written
// (a mode whose screen is missing runs only the dispatcher, a missing
// transmit loop returns at once).
struct Subsystems {
  // Receive screens by the main loop's tests.
  std::function<void()> bw_fax_receive;             // modes 1..6
  std::function<void()> geostationary_receive;      // mode 7
  std::function<void()> orbiting_receive;           // mode 8
  std::function<void()> bw_sstv_receive;            // modes 15, 16
  std::function<void()> colour_sstv_modem_receive;  // mode 25
  std::function<void()> colour_sstv_receive;        // modes 26..30
  std::function<void()> colour_fax_receive;         // modes 17..22
  // Transmit loops (by the second mode number).
  std::function<void()> fax_transmit_loop;   // modes 1..8, 17..24
  std::function<void()> sstv_transmit_loop;  // modes 9..16, 25..48
  // Keys of the dispatcher.
  std::function<void(uint8_t special)> picture_tools;  // "L"
  std::function<void()> show_documentation;            // "?"
  std::function<void()> calibrate_timer_offset;        // Alt+Z
  // Interface drivers.
  std::function<void(uint16_t reload)> set_line_clock;
  std::function<void()> receive_on;
  std::function<void()> tone_off;
  std::function<void()> hamcom_install;    // with the vector and port 0x61 saved first
  std::function<void()> hamcom_uninstall;  // line masked again, MCR 9, vector back
  // Picture files.
  std::function<void()> detect_smartdrv;
  std::function<bool(std::string& name)> smartdrv_in_use;  // the banner's cache line
  std::function<void()> load_last_saved;    // VORDA.LSF and the SCRIMAGE.IMG check
  std::function<void()> record_last_saved;  // at exit, when a path was saved
  std::function<bool()> last_saved_path_set;

  void reset() { *this = Subsystems{}; }
};
extern Subsystems subsystems;

// Fills `subsystems` with the parts of the program that exist.
void connect_subsystems();

// The state dump of --dump-state: one "name=value" line per item. Other
// modules add their own lines with add_state_dump.
std::string state_dump();
void add_state_dump(const std::string& section, std::function<std::string()> lines);

}  // namespace vorda
