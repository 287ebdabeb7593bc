// libFuzzer target for the BMP reader: any bytes as a picture file, drawn
// with a placement, operation and special value taken from a 4-byte prefix.
// fuzz-libs: files input core pc
// fuzz-max-len: 8192
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config.h"
#include "core/state.h"
#include "files/bmp.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"

namespace {

std::filesystem::path g_dir;

// Order matters: the drive is mapped and the driver file written into its folder before the driver
// is registered by its bare name.
void start_machine() {
  pc::reset_machine();
  std::string templ = (std::filesystem::temp_directory_path() / "show-bmp-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so templ holds the real folder name afterwards.
  if (!mkdtemp(templ.data())) std::abort();
  g_dir = templ;
  pc::dos::reset();
  pc::dos::map_drive('C', g_dir.string());
  pc::dos::set_current_drive('C');
  std::ofstream(g_dir / "FUZZ.BGI") << "PCGRAPH DRIVER 1\ncolours 32768\nmode 0 640 480\n";
  pc::graph::start(pc::graph::register_driver("FUZZ.BGI"), 0);
  if (pc::graph::result() != pc::graph::grOk) std::abort();
  vorda::config.reset();
  vorda::config.oploesn_x = 640;
  vorda::config.oploesn_y = 480;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process; later inputs share the folder and the open
  // screen.
  static bool started = (start_machine(), true);
  (void)started;
  if (size < 4) return 0;
  // On the 640 × 480 screen these mix corners, edges and places outside it.
  static const int16_t xs[] = {0, -3, 5, 600, -700, 637, 320, -1};
  static const int16_t ys[] = {0, -10, 100, 470, -480, 479, 1, 300};
  static const int16_t ops[] = {0, 1, 2, 3, 4, 5, 10, 11, 7, -1};
  static const uint8_t specials[] = {0, 1, 254, 255};
  // Each modulus must equal its table's length: a first byte of 12 gives 12 % 8 = 4, so x is -700.
  const int16_t x = xs[data[0] % 8], y = ys[data[1] % 8], op = ops[data[2] % 10];
  const uint8_t special = specials[data[3] % 4];

  // The temporary stream closes at the end of this statement, so the file is complete before
  // show_bmp runs; a 4-byte input leaves it empty.
  std::ofstream(g_dir / "F.BMP", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
  vorda::core.reset();
  vorda::show_bmp(x, y, op, "F.BMP", special);
  return 0;
}
