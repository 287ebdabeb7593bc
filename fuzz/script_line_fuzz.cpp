// libFuzzer target for the transmit-script line interpreter: any line of up
// to 60 characters, run as a line of the script table (composer's and
// editor's loop) or as a line of an included file, over a drive holding a
// few pictures (BMP of 8, 16 and 24 bits, a GIF) and an include file. The
// first byte chooses the way and the mode; a key is always about to arrive,
// so the effects that run until a key end.
// fuzz-libs: compose files input core pc
// fuzz-max-len: 64
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/saving.h"
#include "fuzz_machine.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"
#include "input/tones.h"

namespace {

namespace fs = std::filesystem;
fs::path g_dir;

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bmp(uint16_t bits, int width, int rows) {
  vorda::BmpHeader h = vorda::make_bmp_header(bits, width, rows - 1);
  std::vector<uint8_t> out(vorda::kBmpHeaderSize);
  vorda::encode_bmp_header(h, out.data());
  if (bits == 8)
    for (int k = 0; k < 256; ++k) out.insert(out.end(), {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3), 0});
  const int64_t row = vorda::bmp_row_bytes(bits, width);
  for (int r = 0; r < rows; ++r)
    for (int64_t b = 0; b < row; ++b) out.push_back(static_cast<uint8_t>(r * 7 + b * 13));
  return out;
}

// A 4 × 3 GIF87a of four colours.
std::vector<uint8_t> gif() {
  return {'G', 'I', 'F', '8', '7', 'a', 4, 0, 3, 0, 0x81, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0,
          0, 0, 255, 0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0, 2, 8, 0x44, 0xA8, 0x31, 0xE2, 0x40, 0x8D,
          0x48, 0x01, 0, 0x3B};
}

// The drive as each input finds it (a line may save over any of it).
void fill_drive() {
  for (const auto& e : fs::directory_iterator(g_dir))
    if (e.path().filename() != "FUZZ.BGI") fs::remove_all(e.path());
  write(g_dir / "TX/PIC.BMP", bmp(24, 40, 30));
  write(g_dir / "TX/PAL.BMP", bmp(8, 36, 20));
  write(g_dir / "RX/LAST00.BMP", bmp(16, 64, 48));
  write(g_dir / "RX/OTHER01.BMP", bmp(16, 20, 10));
  write(g_dir / "TX/PIC.GIF", gif());
  const std::string lsf = "LAST00\r\nRX\\LAST00.BMP\r\nRX\\OTHER01.BMP\r\n";
  write(g_dir / "VORDA.LSF", std::vector<uint8_t>(lsf.begin(), lsf.end()));
  const std::string inc = "2;255;5;20;30;INCLUDED\r\n#0;0;0;TX\\PIC.BMP%50\r\n@L;INC.TXT\r\n";
  write(g_dir / "INC.TXT", std::vector<uint8_t>(inc.begin(), inc.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    g_dir = fuzz::start_machine("script-line-fuzz");
    pc::set_wall_clock_start(1777898096);
    return true;
  }();
  (void)started;
  if (size < 1 || size > 61) return 0;
  using namespace vorda;
  fuzz::drain_keys();
  fill_drive();
  pc::graph::clear_device();
  pc::text::clrscr();
  core.reset();
  config.reset();
  config.oploesn_x = 640;
  config.oploesn_y = 480;
  config.sstv_farve_txt = config.sstv_bw_txt = config.fax_farve_txt = "TX\\";
  config.sstv_farve_modtage = "RX\\";
  compose.reset();
  saving.reset();
  saving.last_saved_path = "RX\\LAST00.BMP";
  tones.reset();
  tones.qso_partner[1] = "OZ1AAA";
  tones.qso_partner[3] = "DL2BBB";
  core.contest_number = 7;
  static const uint8_t modes[] = {27, 15, 20, 40};
  core.mode = core.second_mode = modes[(data[0] >> 2) & 3];
  core.file_context = 255;
  seed_random(data[0]);

  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  // Keys for everything that waits for one: at once and every 10 µs for a
  // while (drawings read some of them), then every second and every
  // 1000 seconds for the collages, whose searches take up to 5000 seconds;
  // an effect that only a key ends would otherwise wait for ever. The
  // clock's end stops the rest.
  const pc::ticks_t now = pc::now();
  std::vector<pc::ScriptedKey> keys;
  for (int k = 0; k < 200; ++k)
    keys.push_back({now + 1 + pc::seconds_to_ticks(0.00001 * k), {k % 7 ? uint8_t{'k'} : uint8_t{27}, 0}, 0});
  for (int k = 1; k <= 100; ++k) keys.push_back({now + pc::seconds_to_ticks(1.0 * k), {'k', 37}, 0});
  for (int k = 1; k <= 20; ++k) keys.push_back({now + pc::seconds_to_ticks(1000.0 * k), {'k', 37}, 0});
  pc::set_key_script(keys);
  pc::ClockSettings clock;
  clock.until = now + pc::seconds_to_ticks(30000);
  pc::configure_clock(clock);
  try {
    switch (data[0] & 3) {
      case 0:
      case 1:
        compose.script_text[1] = cut_to(line, kScriptLineLength);
        compose.script_text[2] = "2;255;256;0;0;NEXT";
        run_script_lines((data[0] & 3) == 1);
        break;
      case 2: {
        write(g_dir / "F.TXT", std::vector<uint8_t>(line.begin(), line.end()));
        include_script("@L;F.TXT");
        break;
      }
      default:
        compose.script_text[1] = cut_to(line, kScriptLineLength);
        compose_script("#");
        break;
    }
  } catch (const pc::Halt& h) {
    // Running out of scripted keys or clock ends a run; a run-time error would be a find.
    if (h.code != 0) std::abort();
    fuzz::after_halt(g_dir);
  }
  return 0;
}
