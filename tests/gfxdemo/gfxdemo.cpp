// A tiny program on the virtual PC for the whole-path test of the screen:
// graphics through a driver file, the fonts, the text mode, screenshots.
//
//   gfxdemo [host options] [--graphics-shot=FILE] [--grab=COMMAND]
//
// --graphics-shot writes the graphics screen while it is shown; --grab runs
// COMMAND (with %s replaced by "graphics" or "text") while each screen is on
// the display, so that a test can photograph the real window.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace {

std::string option_value(const host::Options& o, const std::string& name) {
  for (const auto& e : o.extra)
    if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
  return {};
}

void grab(const std::string& command, const char* what) {
  if (command.empty()) return;
  std::string cmd = command;
  size_t at = cmd.find("%s");
  if (at != std::string::npos) cmd.replace(at, 2, what);
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "gfxdemo: grab command failed: %s\n", cmd.c_str());
}

int demo(const host::Options& o) {
  namespace g = pc::graph;
  int driver = g::register_driver("VGA32K");
  g::start(driver, 4);
  int r = g::result();
  if (r != g::grOk) {
    std::fprintf(stderr, "gfxdemo: %s\n", g::error_text(r).c_str());
    return 1;
  }

  // Colour bars, then a gray ramp of the 32 levels.
  const uint16_t bars[8] = {0x7FFF, 0x7FE0, 0x03FF, 0x03E0, 0x7C1F, 0x7C00, 0x001F, 0x0000};
  for (int i = 0; i < 8; ++i) {
    g::set_fill_style(1, bars[i]);
    g::bar(i * 80, 0, i * 80 + 79, 199);
  }
  for (int v = 0; v < 32; ++v) {
    g::set_fill_style(1, static_cast<uint16_t>(v * 1057));
    g::bar(v * 20, 200, v * 20 + 19, 239);
  }
  g::set_colour(0x7FFF);
  g::rectangle(0, 250, 639, 479);

  g::set_text_style(g::default_font, g::horiz_dir, 2);
  g::out_text_xy(20, 270, "ABC \x91\x9B\x86");
  g::set_colour(0x7FE0);
  g::set_text_style(g::triplex_font, g::horiz_dir, 3);
  g::out_text_xy(20, 300, "Triplex ABC \x91\x9B\x86 123");
  g::set_colour(0x03FF);
  g::set_text_style(g::script_font, g::horiz_dir, 3);
  g::out_text_xy(20, 360, "Script ABC");
  g::set_colour(0x7C1F);
  g::set_text_style(g::bold_font, g::horiz_dir, 2);
  g::out_text_xy(20, 420, "Bold ABC");

  pc::delay(300);
  std::string shot = option_value(o, "--graphics-shot");
  std::string error;
  if (!shot.empty() && !host::write_screenshot(shot, error)) {
    std::fprintf(stderr, "gfxdemo: %s\n", error.c_str());
    return 1;
  }
  grab(option_value(o, "--grab"), "graphics");

  g::close();
  pc::bios_set_video_mode(3);
  pc::bios_set_cursor_shape(0x2000);
  pc::text::textbackground(pc::text::Blue);
  pc::text::textcolor(pc::text::White);
  pc::text::clrscr();
  pc::text::gotoxy(3, 2);
  pc::text::writeln("GFXDEMO text screen: ABC \x91\x9B\x86 \x92\x9D\x8F");
  pc::text::textcolor(pc::text::Yellow);
  pc::text::gotoxy(3, 4);
  pc::text::write("\xC9\xCD\xCD\xCD\xBB \xB0\xB1\xB2\xDB");
  pc::text::textbackground(pc::text::Black);
  pc::text::textcolor(pc::text::LightGreen);
  pc::text::gotoxy(1, 25);
  pc::text::write("last row");
  pc::delay(300);
  grab(option_value(o, "--grab"), "text");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options o = host::parse_options(
      argc, argv, "GFXDEMO",
      "  --graphics-shot=FILE            write the graphics screen as BMP while shown\n"
      "  --grab=COMMAND                  run COMMAND while each screen is shown\n",
      {"--graphics-shot", "--grab"});
  // The demo's last screen is what the test grabs, not a message to read.
  o.hold_last_message = false;
  return host::run(o, nullptr, [&o] { return demo(o); });
}
