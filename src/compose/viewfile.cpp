#include "compose/viewfile.h"

#include <algorithm>
#include <vector>

#include "compose/effects.h"
#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/dosio.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

namespace graph = pc::graph;

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint16_t kGenerationColour = 736;
// Where the thumbnail is put together before it is written: its top-left
// corner kThumbLeft pixels left of the right edge, kThumbTop down.
constexpr int kThumbLeft = 100, kThumbTop = 10;

int view_width(int n) { return W() / n; }
int view_height(int n) { return H() / n; }

// A thumbnail shows what the script itself draws: pictures named by file
// (not "*", the last received one, nor the mixes of the window halves).
bool drawn_in_thumbnail(const std::string& name) {
  const std::string up = upcase_text(name);
  const size_t bmp = up.find(".BMP", 1), gif = up.find(".GIF", 1);
  return bmp != std::string::npos || gif != std::string::npos;
}

// The sampled thumbnail, written as the script's view file.
void store_thumbnail(const std::string& name) {
  const int w = view_width(kViewGrid), h = view_height(kViewGrid);
  const int s = (W() / w) / 2;
  const int x0 = W() - kThumbLeft, y0 = kThumbTop;
  // Thumbnail pixel (k, l), counted from 1, lands at block pixel (k − 1,
  // l − 1), so the block holds exactly the samples and nothing around them.
  for (int l = 1; l <= h; ++l)
    for (int k = 1; k <= w; ++k) graph::put_pixel(x0 + k - 1, y0 + l - 1, graph::get_pixel(s * k, s * l));
  write_view_file(config.viewdir + name, static_cast<int16_t>(x0), static_cast<int16_t>(y0), kViewGrid);
}

}  // namespace

uint32_t view_file_size(int n) {
  return 4u + static_cast<uint32_t>(view_width(n)) * static_cast<uint32_t>(view_height(n)) * 2u;
}

void write_view_file(const std::string& name, int16_t x, int16_t y, int n) {
  const int w = view_width(n), h = view_height(n);
  std::vector<uint8_t> block(graph::image_size(x, y, x + w - 1, y + h - 1));
  graph::get_image(x, y, x + w - 1, y + h - 1, block.data());
  int out = dosio::create_file(view_file_name(cut_to(name, kScriptLineLength)));
  dosio::write_all(out, block.data(), view_file_size(n));
  dosio::close_file(out);
}

bool read_view_file(const std::string& name, int16_t x, int16_t y, int n) {
  const int w = view_width(n), h = view_height(n);
  const int in = dosio::open_read(name);
  if (in < 0) return false;
  std::vector<uint8_t> block(view_file_size(n), 0);
  dosio::read_some(in, block.data(), static_cast<uint32_t>(block.size()));
  dosio::close_file(in);
  // The block is put with the size this screen's grid gives, whatever the
  // file's own words claim: a damaged or foreign file cannot make the put
  // read past what was read.
  block[0] = static_cast<uint8_t>(w - 1);
  block[1] = static_cast<uint8_t>((w - 1) >> 8);
  block[2] = static_cast<uint8_t>(h - 1);
  block[3] = static_cast<uint8_t>((h - 1) >> 8);
  graph::put_image(x, y, block.data(), graph::copy_put);
  return true;
}

void draw_call_placeholders(const std::string& line) {
  // Drawn where the composer would draw the partners, and only then.
  draw_partner_texts(line, {"CALL-1", "CALL-2", "CALL-3", "CALL-4", "CALL-5"});
}

bool run_view_line(const std::string& line) {
  compose.line_x = 0;
  compose.line_y = 0;
  if (!line.empty() && line[0] == '#') {
    const PictureFields p = picture_fields(line);
    if (drawn_in_thumbnail(p.name)) {
      compose.line_x = p.x;
      compose.line_y = p.y;
      place_picture(p.x, p.y, p.method, p.name);
    }
  }
  if (core.abort_flag) return false;
  const bool commands = contains(line, "@");
  if (commands) {
    run_script_commands(line, true, draw_call_placeholders);
    // A picture cancelled in an included file ends the script here.
    if (core.abort_flag) return false;
  }
  if (!commands && !contains(line, "#")) {
    const TextFields f = text_fields(line);
    if (!f.text.empty()) {
      // The text's own X and Y are its offsets too.
      compose.line_x = f.x;
      compose.line_y = f.y;
      draw_script_text(f.text, f.x, f.y, f.s, f.c, f.b);
    }
  }
  return true;
}

void generate_view_files(uint16_t start) {
  namespace text = pc::text;
  FileListState& list = file_list_state;
  core.abort_flag = false;
  // The names are taken now: composing may list other directories into
  // name_list (a random received picture stands in for a missing one).
  std::vector<std::string> names;
  for (size_t i = start; i >= 1 && i <= list.count && i < saving.name_list.size(); ++i)
    names.push_back(saving.name_list[i]);
  const std::string first = names.empty() ? "" : names.front();

  graph::close();
  text::textcolor(text::LightGray);
  text::textbackground(text::Black);
  text::clrscr();
  text_line(0, 5, "Generate viewfile for SSTV transmit catalog");
  text_line(10, 10, "S: Generate viewfile for " + first);
  text_line(10, 12, "A: Generate viewfile for all SSTV transmit files");
  text_line(10, 14, "Q: Quit");
  uint8_t c = 0;
  for (;;) {
    text_line(0, 20, "Press key <S>, <A>, <Q> or <Esc> ");
    read_key();
    c = core.key_ch;
    if (c == 's' || c == 'S' || c == 'a' || c == 'A' || c == 'q' || c == 'Q' || c == kEsc) break;
  }
  auto leave = [] {
    core.key_ch = 0;
    core.key_scan = scan::F1;
    core.key_extended = true;
  };
  if (c == 'q' || c == 'Q' || c == kEsc) {
    list.selection.clear();
    core.abort_flag = true;
    return leave();
  }
  if (c == 's' || c == 'S') names.resize(std::min<size_t>(names.size(), 1));
  if (names.empty()) names.push_back(first);

  open_graphics();
  bool cancelled = false;
  for (const std::string& name : names) {
    if (pc::key_waiting()) {
      read_key();
      if (core.key_ch == kEsc) {
        cancelled = true;
        core.key_ch = 0;
        core.key_scan = 0;
      }
    }
    graph::clear_device();
    compose.cursor_x = kTextMargin;
    compose.cursor_y = 0;
    // Each thumbnail as the script composes on its own, not after the
    // script before it.
    compose.last_y = 0;
    set_draw_colour(kGenerationColour);
    graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
    list.selection = name;
    const std::string path = tx_mode_directory() + name;
    if (name.empty() || !pc::dos::exists(path)) break;
    read_script_file(path);
    for (size_t n = 1; n <= kScriptLines; ++n)
      if (!run_view_line(compose.script_text[n])) break;
    // A picture cancelled with Esc sets the flag as well; the pictures
    // drawn after the Esc key clear it again, so the key is kept apart.
    cancelled = cancelled || core.abort_flag;
    if (cancelled) break;
    store_thumbnail(name);
  }
  if (cancelled) core.abort_flag = true;
  compose.cursor_x = compose.cursor_y = kTextMargin;
  leave();
}

}  // namespace vorda
