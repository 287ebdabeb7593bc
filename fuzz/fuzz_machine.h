// The virtual PC of the composer's fuzz targets: C: mapped to a fresh
// temporary folder, the graphics screen open in 32768 colours, the layout
// 640 × 480. Included by the targets; not a target of its own.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"

namespace fuzz {

// Returns the folder that is drive C:.
inline std::filesystem::path start_machine(const char* name) {
  pc::reset_machine();
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(templ.data())) std::abort();
  const std::filesystem::path dir = templ;
  pc::dos::reset();
  pc::dos::map_drive('C', dir.string());
  pc::dos::set_current_drive('C');
  std::ofstream(dir / "FUZZ.BGI") << "PCGRAPH DRIVER 1\ncolours 32768\nmode 0 640 480\n";
  pc::graph::start(pc::graph::register_driver("FUZZ.BGI"), 0);
  if (pc::graph::result() != pc::graph::grOk) std::abort();
  vorda::config.reset();
  vorda::config.oploesn_x = 640;
  vorda::config.oploesn_y = 480;
  return dir;
}

// Between inputs: keys an input left in the keyboard queue are read, and
// after a run that ended (pc::Halt, which in the station ends the program)
// the files it had open are closed and C: is mapped again.
inline void drain_keys() {
  while (pc::key_waiting()) pc::read_key_extended();
}
inline void after_halt(const std::filesystem::path& dir) {
  pc::dos::reset();
  pc::dos::map_drive('C', dir.string());
  pc::dos::set_current_drive('C');
}

}  // namespace fuzz
