// libFuzzer target for the picture tools' loading path: any bytes as the
// one file in the list, under a name the tools draw as a BMP or a GIF (or
// one they leave alone), chosen with "L" in a mode from a 4-byte prefix,
// and then worked on with two of the tools' key sequences: the turn, the
// gray range, the colour map or the map overlay (the same file as the map),
// text, the half-size saves, the window tool, Esc or a pause while it is
// drawn. A run ends when the keys run out, as a headless run does; any
// other end (a run-time error) is a fault.
// fuzz-libs: tools transmit viewers compose files input core pc
// fuzz-max-len: 16384
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose/script.h"
#include "core/config.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/filelist.h"
#include "files/gif.h"
#include "files/saving.h"
#include "fuzz_machine.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"
#include "tools/picture_tools.h"

namespace {

namespace fs = std::filesystem;
fs::path g_dir;

// Every file but the driver goes before the next input, so the list shows
// the fuzzed file alone whatever the last input saved.
void clear_drive() {
  for (const auto& e : fs::directory_iterator(g_dir))
    if (e.path().filename() != "FUZZ.BGI") fs::remove_all(e.path());
}

using Keys = std::vector<std::string>;

const Keys kPlans[] = {
    {},
    {"Alt+R"},
    {"Alt+E", "5", "Enter", "2", "0", "Enter"},
    {"Alt+F", "Right", "Enter", "Left", "Enter", "F", "Enter"},
    {"Alt+F", "Home", "Down", "Enter", "F", "Enter"},
    {"Alt+P", "A", "Enter"},
    {"Alt+K", "Shift+Right", "Right", "Alt+P", "B", "Enter"},
    {"Alt+K", "Alt+I", "C", "Enter"},
    {"Esc"},
    {"Space", "Enter"},
    {"Alt+T", "x", "Enter", "b"},
    {"Left", "x"},
    {"PgUp", "x"},
    {"Alt+C", "Left", "Alt+P", "D", "Enter"},
    {"Alt+I", "E", "Enter"},
    {"L", "Enter"},
};
constexpr size_t kPlanCount = sizeof kPlans / sizeof kPlans[0];
const uint8_t kModes[] = {1, 3, 4, 7, 8, 15, 17, 27};
const char* const kNames[] = {"F.BMP", "F.GIF", "F_1.X", "F.TXT"};

void add_key(std::vector<pc::ScriptedKey>& out, const std::string& name, pc::ticks_t& t, pc::ticks_t step) {
  const bool shift = name.rfind("Shift+", 0) == 0;
  std::optional<pc::KeyPair> k =
      name.size() == 1 ? pc::KeyPair{static_cast<uint8_t>(name[0]), 0} : pc::key_pair_for(name, false);
  if (!k) std::abort();
  t += step;
  out.push_back({t, *k, static_cast<uint8_t>(shift ? 0x02 : 0)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (g_dir = fuzz::start_machine("picture-load-fuzz"), true);
  (void)started;
  if (size < 4) return 0;
  const uint8_t mode = kModes[data[0] & 7];
  const std::string name = kNames[(data[0] >> 3) & 3];
  const Keys& first = kPlans[data[1] % kPlanCount];
  const Keys& second = kPlans[data[2] % kPlanCount];
  // Keys a few microseconds to a few milliseconds apart: some arrive while
  // the picture is drawn or an adjustment works.
  const pc::ticks_t step = pc::seconds_to_ticks(0.00002 * (1 + (data[3] & 63)));

  clear_drive();
  std::ofstream(g_dir / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
  fuzz::drain_keys();
  vorda::core.reset();
  vorda::picture_tools_state.reset();
  vorda::file_list_state.reset();
  vorda::compose.reset();
  vorda::bmp.reset();
  vorda::gif_state.reset();
  vorda::saving.reset();
  vorda::config.bgidriver = "FUZZ";
  vorda::config.Grafmode = 0;
  vorda::register_driver("FUZZ");
  vorda::core.mode = vorda::core.second_mode = mode;
  vorda::core.key_ch = 'L';

  std::vector<pc::ScriptedKey> keys;
  pc::ticks_t t = pc::now();
  add_key(keys, "Enter", t, step);
  for (const Keys* plan : {&first, &second})
    for (const std::string& k : *plan) add_key(keys, k, t, step);
  pc::set_key_script(keys);
  try {
    vorda::picture_tools(1);
  } catch (const pc::Halt& h) {
    if (h.code != 0) std::abort();
    fuzz::after_halt(g_dir);
  }
  return 0;
}
