// The one place where the spine meets the subsystems it calls but does not
// own. Each line below connects one of them; a subsystem that is not built
// yet has no line, and the spine behaves as documented in main.h for an
// empty entry.
#include "core/main.h"

namespace vorda {

void connect_subsystems() {
  subsystems.reset();
  // Receive screens:      subsystems.bw_fax_receive, geostationary_receive,
  //                       orbiting_receive, bw_sstv_receive,
  //                       colour_sstv_modem_receive, colour_sstv_receive,
  //                       colour_fax_receive
  // Transmit loops:       subsystems.fax_transmit_loop, sstv_transmit_loop
  // Dispatcher keys:      subsystems.picture_tools, show_documentation,
  //                       calibrate_timer_offset
  // Interface drivers:    subsystems.set_line_clock, receive_on, tone_off,
  //                       hamcom_install, hamcom_uninstall
  // Picture files:        subsystems.detect_smartdrv, smartdrv_in_use,
  //                       load_last_saved, record_last_saved, last_saved_path_set
}

}  // namespace vorda
