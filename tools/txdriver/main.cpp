// txdriver: puts a picture on the station's screen as the transmit screens
// would have composed it and sends it with one of the transmit engines,
// headless, the audio going to --audio-out. A test and demo tool: the
// configuration comes from VORDA53.CFG on drive C:, as for the station.
//
//   txdriver --drive C=DIR --headless --audio-out m1.wav --mode 27
//            --picture tools/pictures/photo_320x256.png --sent sent.bmp
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "host/host.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "station/main.h"
#include "station/state_registry.h"
#include "synth/picture.hpp"
#include "synth/test_pictures.hpp"
#include "transmit/fax_send.h"
#include "transmit/sstv_send.h"

namespace {

const char* const kHelp =
    "  --mode N                        15, 16: B/W SSTV; 26..30: colour SSTV;\n"
    "                                  1..6: B/W fax; 17..22: colour fax\n"
    "  --picture FILE                  BMP, PNG or PPM to send (default: the test\n"
    "                                  landscape), scaled to the transmit window\n"
    "                                  (SSTV) or the whole fax picture area\n"
    "  --sent FILE                     write the picture area as drawn, before sending\n"
    "  --vis HEX                       SSTV: send this VIS code instead (0: none)\n"
    "  --interlace N                   fax: the interlace value (default 1)\n"
    "B/W SSTV repeats until a key is pending (--keys); the others end by themselves.\n";

struct DriverArgs {
  int mode = 0;
  std::string picture;
  std::string sent;
  std::optional<int> vis;
  int interlace = 1;
};

bool parse_number(const std::string& s, int base, long lo, long hi, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, base);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool valid_mode(int m) {
  return m == 15 || m == 16 || (m >= 26 && m <= 30) || (m >= 1 && m <= 6) || (m >= 17 && m <= 22);
}

// The driver's own options from what the host left; false with a message.
bool parse_driver_args(const std::vector<std::string>& extra, DriverArgs& a, std::string& error) {
  for (size_t i = 0; i < extra.size(); ++i) {
    std::string name = extra[i], value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < extra.size()) {
      value = extra[++i];
    } else {
      error = name + " needs a value";
      return false;
    }
    if (name == "--mode") {
      if (!parse_number(value, 10, 1, 30, a.mode) || !valid_mode(a.mode)) {
        error = "--mode must be 15, 16, 26..30, 1..6 or 17..22, not \"" + value + "\"";
        return false;
      }
    } else if (name == "--picture") {
      a.picture = value;
    } else if (name == "--sent") {
      a.sent = value;
    } else if (name == "--vis") {
      int v = 0;
      if (!parse_number(value, 16, 0, 255, v)) {
        error = "--vis must be a hex byte (00..FF), not \"" + value + "\"";
        return false;
      }
      a.vis = v;
    } else if (name == "--interlace") {
      if (!parse_number(value, 10, 1, 6, a.interlace)) {
        error = "--interlace must be 1..6, not \"" + value + "\"";
        return false;
      }
    } else {
      error = "unknown argument " + name;
      return false;
    }
  }
  if (a.mode == 0) {
    error = "--mode is needed";
    return false;
  }
  return true;
}

uint16_t colour15(const uint8_t* rgb) {
  return vorda::rgb15(rgb[0] >> 3, rgb[1] >> 3, rgb[2] >> 3);
}

void draw_picture(const synth::Picture& source, int width, int height) {
  const synth::Picture p = synth::resize(source, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pc::graph::put_pixel(x, y, vorda::RealColor(colour15(p.at(x, y))));
}

void text(int x, int y, const std::string& s, uint16_t colour, int size = 1) {
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, size);
  pc::graph::set_colour(vorda::RealDrawColor(colour));
  pc::graph::out_text_xy(x, y, s);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
}

// What the transmit screens show where the SSTV headers read the screen:
// the call sign at the top right, the title lines and the status text.
void draw_sstv_screen(bool colour) {
  const std::string& call = vorda::config.call;
  const int call_x = vorda::W() - 9 * static_cast<int>(call.size());
  if (!colour) {
    text(call_x, 8, call, 736);
    return;
  }
  text(call_x, 8, call, vorda::kWhite);
  text(400, 0, "VORDA", 0x5EE0, 3);
  text(400, 32, "Version 5.30 by QR7ZU", 0x5EE0);
  text(400, 50, "TRANSMIT SSTV COLOR", 0x5EE0);
  text(40, 354, "VORDA transmitting", vorda::kWhite);
}

// The screen rectangle as 8-bit RGB, each 5-bit component widened the way
// the picture readers widen the station's 16-bit BMP files.
synth::Picture screen_area(int width, int height) {
  synth::Picture p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t v = pc::graph::get_pixel(x, y);
      auto widen = [](int c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
      p.set(x, y, widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
    }
  return p;
}

int transmit(const DriverArgs& a) {
  using namespace vorda;
  reset_program_state();
  initial_state();
  read_config();
  if (config.modemtype == 3) hamcom_install();
  register_driver(config.bgidriver);
  open_graphics();

  const uint8_t mode = static_cast<uint8_t>(a.mode);
  core.mode = mode;
  core.second_mode = mode;
  core.interlace = static_cast<uint8_t>(a.interlace);
  set_mode_parameters(mode);
  program_receive_line_clock();
  receive_on();

  synth::Picture picture;
  try {
    picture = a.picture.empty() ? synth::photo_like(640, 480) : synth::load_picture(a.picture);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TXDRIVER: %s\n", e.what());
    return 2;
  }
  const bool sstv = mode == 15 || mode == 16 || mode >= 26;
  const int width = sstv ? 320 : W();
  const int height = sstv ? 240 : H() - 22;
  draw_picture(picture, width, height);
  if (sstv) draw_sstv_screen(mode >= 26);
  if (!a.sent.empty()) {
    try {
      synth::write_file_bytes(a.sent, synth::encode_bmp16(screen_area(width, height)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "TXDRIVER: %s\n", e.what());
      return 2;
    }
  }

  if (sstv) {
    set_sstv_transmit_parameters(mode);
    if (a.vis) sstv_send.vis = static_cast<uint8_t>(*a.vis);
    if (mode >= 26) {
      send_colour_sstv();
    } else {
      transmit_on();
      viewport_tx_prepare();
      send_bw_sstv();
    }
  } else {
    send_fax(mode >= 17);
  }
  tone_off();
  receive_on();
  program_receive_line_clock();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options = host::parse_options(
      argc, argv, "TXDRIVER", kHelp, {"--mode", "--picture", "--sent", "--vis", "--interlace", "VALUE"});
  DriverArgs args;
  std::string error;
  if (!parse_driver_args(options.extra, args, error)) {
    std::fprintf(stderr, "TXDRIVER: %s\nTry 'txdriver --help'.\n", error.c_str());
    return 2;
  }
  return host::run(
      options,
      [&] {
        vorda::Config c;
        int modemtype = 1, irq = 4;
        uint16_t base = 0x378;
        if (vorda::load_config_file(vorda::kConfigFileName, c) && c.modemtype >= 1 &&
            c.modemtype <= 4) {
          modemtype = c.modemtype;
          base = c.Base;
          irq = c.IRQ_nr;
        }
        host::attach_radio(options, modemtype, base, irq);
        // A transmission ends by itself, however long it takes; the
        // headless end five seconds after the last input is for programs
        // that wait for keys. B/W SSTV needs a key (--keys) or --until.
        pc::set_input_end(INT64_MAX);
      },
      [&] { return transmit(args); });
}
