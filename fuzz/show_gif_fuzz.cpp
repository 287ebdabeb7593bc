// libFuzzer target for the GIF reader: any bytes as a picture file, drawn
// at a place taken from a 2-byte prefix, with the keys a user might press
// meanwhile (none, Esc, a pause); a message is dismissed with a key.
// fuzz-libs: files input core pc
// fuzz-max-len: 16384
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config.h"
#include "fuzz_machine.h"
#include "core/state.h"
#include "files/gif.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace {
std::filesystem::path g_dir;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (g_dir = fuzz::start_machine("show-gif-fuzz"), true);
  (void)started;
  if (size < 2) return 0;
  static const int16_t xs[] = {0, -5, 100, 639, -700, 600, 320, 32767};
  static const int16_t ys[] = {0, -8, 100, 479, -480, 470, 1, -32768};
  const int16_t x = xs[data[0] & 7], y = ys[(data[0] >> 3) & 7];

  std::ofstream(g_dir / "F.GIF", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  fuzz::drain_keys();
  vorda::core.reset();
  pc::text::clrscr();
  // Keys a few microseconds on: the reader polls once a code.
  const pc::ticks_t soon = pc::now() + pc::seconds_to_ticks(0.000001 * (data[1] >> 2));
  switch (data[1] & 3) {
    case 1: pc::set_key_script({{soon, {27, 1}, 0}}); break;
    case 2: pc::set_key_script({{soon, {' ', 57}, 0}, {soon + 10, {13, 28}, 0}}); break;
    default: pc::set_key_script({}); break;
  }
  try {
    if (!vorda::show_gif(x, y, "F.GIF")) {
      pc::push_key({'q', 16});
      vorda::dismiss_gif_message();
    }
  } catch (const pc::Halt& h) {
    // A read past the scripted keys ends a run; nothing else may.
    if (h.code != 0) std::abort();
    fuzz::after_halt(g_dir);
  }
  return 0;
}
