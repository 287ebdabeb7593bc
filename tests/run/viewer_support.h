// Shared pieces of the viewer runs: small pictures written the way the
// station stores them, each in a colour of its own so that a screenshot
// says which picture stands where, and a look at the screen and the drive.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/screen.h"
#include "files/bmp.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "run/receive_support.h"

namespace run_test::viewer {

// Picture k's colour (15 bits): never black, white or the green of the help texts.
inline uint16_t colour_of(int k) {
  return static_cast<uint16_t>((k & 31) << 10 | (10 + ((k >> 5) & 7)) << 5 | 20);
}
// The picture whose colour a screen pixel (15 bits) has, or -1.
inline int picture_of(uint16_t v) {
  if ((v & 31) != 20) return -1;
  const int g = (v >> 5) & 31;
  if (g < 10 || g > 17) return -1;
  return (v >> 10 & 31) | (g - 10) << 5;
}

// A 16-bit BMP as the station writes it: bottom row first, height field rows − 1.
inline std::string solid_bmp(int w, int h, uint16_t v) {
  std::vector<uint8_t> head(54);
  vorda::encode_bmp_header(vorda::make_bmp_header(16, w, h - 1), head.data());
  std::string s(head.begin(), head.end());
  for (int i = 0; i < w * h; ++i) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  return s;
}

// A screenshot pixel back in the station's 15 bits.
inline uint16_t screen_value(const synth::Picture& p, int x, int y) {
  const uint8_t* c = p.at(x, y);
  return static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
}

// Names and contents of the files of a folder of the drive ("" = C:\ itself).
inline std::map<std::string, std::string> listing(const Result& out, const std::string& folder = "") {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(out.drive / folder)) {
    const std::string name = e.path().filename().string();
    files[name] = e.is_directory() ? "<dir>" : out.file((fs::path(folder) / name).string());
  }
  return files;
}
// Whether a screenshot shows the text (code page 865 bytes) in the 8 × 8
// font at (x, y) over a background of one colour: the pixels that differ
// from the background in the text's box are exactly those of the text as
// the graphics library of this test process draws it.
inline bool shows_text(const synth::Picture& shot, int x, int y, const std::string& text, uint16_t background) {
  static const bool started = [] {
    static const fs::path dir = receive::recording_dir() / "font";
    fs::create_directories(dir);
    std::ofstream(dir / "TEXT.BGI") << "PCGRAPH DRIVER 1\ncolours 32768\nmode 0 640 480\n";
    pc::reset_machine();
    pc::dos::map_drive('C', dir.string());
    pc::graph::start(pc::graph::register_driver("TEXT.BGI"), 0);
    return pc::graph::result() == pc::graph::grOk;
  }();
  if (!started || text.empty()) return false;
  pc::graph::clear_device();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  pc::graph::set_text_justify(pc::graph::left_text, pc::graph::top_text);
  pc::graph::set_colour(0x7FFF);
  pc::graph::out_text_xy(x, y, text);
  int lit = 0;
  for (int yy = y; yy < y + 8 && yy < shot.height; ++yy)
    for (int xx = x; xx < x + 8 * static_cast<int>(text.size()) && xx < shot.width; ++xx) {
      const bool ref = pc::graph::get_pixel(xx, yy) != 0;
      lit += ref;
      if (ref != (screen_value(shot, xx, yy) != background)) return false;
    }
  return lit > 0;
}

inline std::string at(double t, const std::string& keys) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ", t);
  return buf + keys;
}

}  // namespace run_test::viewer
