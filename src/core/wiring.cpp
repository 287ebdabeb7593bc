// The one place where the spine meets the subsystems it calls but does not
// own. Each line connects one of them; a subsystem that is not built yet
// has no line, and the spine behaves as main.h documents for an empty entry.
#include "core/main.h"
#include "files/saving.h"
#include "input/calibrate.h"
#include "input/sampling.h"
#include "receive/fax_bw.h"
#include "receive/fax_colour.h"
#include "receive/sstv_bw.h"
#include "receive/sstv_colour.h"
#include "receive/sstv_modem.h"
#include "receive/wxsat.h"
#include "transmit/tones.h"

namespace vorda {

void connect_subsystems() {
  subsystems.reset();
  subsystems.bw_fax_receive = bw_fax_receive;
  subsystems.bw_sstv_receive = bw_sstv_receive;
  subsystems.colour_sstv_receive = colour_sstv_receive;
  subsystems.geostationary_receive = geostationary_receive;
  subsystems.orbiting_receive = orbiting_receive;
  subsystems.colour_sstv_modem_receive = colour_sstv_modem_receive;
  subsystems.colour_fax_receive = colour_fax_receive;
  // Transmit loops (not built yet): fax_transmit_loop, sstv_transmit_loop.
  // Dispatcher keys (not built yet): picture_tools, show_documentation.
  subsystems.calibrate_timer_offset = calibrate_timer_offset;

  subsystems.set_line_clock = set_line_clock;
  subsystems.receive_on = receive_on;
  subsystems.tone_off = tone_off;
  subsystems.hamcom_install = hamcom_install;
  subsystems.hamcom_uninstall = hamcom_uninstall;

  subsystems.detect_smartdrv = detect_smartdrv;
  subsystems.smartdrv_in_use = [](std::string& name) {
    name = saving.smartdrv_name;
    return saving.smartdrv_in_use;
  };
  subsystems.load_last_saved = load_last_saved;
  subsystems.record_last_saved = record_last_saved;
  subsystems.last_saved_path_set = [] { return !saving.last_saved_path.empty(); };
}

}  // namespace vorda
