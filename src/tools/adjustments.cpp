/*
 * Repaints the picture on the screen in place: pixels are read back, passed through small rule
 * functions that keep no state, and written again. The interactive parts wait for a key, then look
 * at core.key_ch and core.key_scan. For the overlay, position_cursor leaves its position in
 * picture_tools_state, and overlay_bmp is then called with it. Prompts use the bottom rows of the
 * screen; gray_range puts the picture's rows back there before it works on them, while the others
 * paint them over.
 */
#include "tools/adjustments.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "tools/marker.h"
#include "tools/picture_tools.h"
#include "tools/tool_screen.h"

namespace vorda {

namespace graph = pc::graph;
namespace ts = tools_screen;

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint16_t kCursorHelp = 0x05E0;

int level_of(uint16_t v) { return v & 31; }

std::string two_digits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rules.

int colour_ramp(int lo, int hi, int d) {
  // Integer arithmetic gives the truncated quotient the floating-point
  // formula means, without the rounding that can take a whole number just
  // below itself.
  const int r = d * 31 / (hi - lo) + 8;
  // With lo 4 and hi 20, d 1 gives 1 + 8 = 9 and d 12 gives 23 + 8 = 31; without the limit a
  // larger d would run past the five bits of a channel.
  return std::min(r, 31);
}

// The comparisons also keep colour_ramp from dividing by zero: the green branch needs a level
// above a and at most b, so b > a, and the gray branch needs a level above b, so b < 31 for levels
// up to 31.
uint16_t map_colour(int level, int a, int b) {
  if (level <= a) return rgb15(0, 0, 31);
  if (level <= b) return rgb15(0, static_cast<uint16_t>(colour_ramp(a, b, level - a)), 0);
  const uint16_t r = static_cast<uint16_t>(colour_ramp(b, 31, level - b));
  return rgb15(r, r, r);
}

// With min 5 and max 20, level 10 becomes 5 × 31 / 15 = 10 and level 20 becomes 31. If min
// equalled max, that very level would divide by zero.
int stretched_gray(int level, int min, int max) {
  if (level < min) return 0;
  if (level > max) return 31;
  // Exact: 31 ÷ 29 × 29 in floating point falls short of 31, which would
  // leave the top level just below white.
  return (level - min) * 31 / (max - min);
}

uint16_t overlay_pixel(uint16_t map, uint16_t screen_value) {
  uint16_t out = 0;
  for (int shift = 0; shift <= 10; shift += 5) {
    const int p = (map >> shift) & 31, s = (screen_value >> shift) & 31;
    // For a white map channel |31 − s| is s with its five bits flipped, so the OR fills the
    // channel to 31; a black one gives s | s = s. In between the bits mix: p 20 over s 5 gives 15
    // | 5 = 15.
    out = static_cast<uint16_t>(out | ((std::abs(p - s) | s) << shift));
  }
  return out;
}

std::optional<int> gray_tone_entry(const std::string& text, int empty_value) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  // Only a truly empty line takes the default; a line of blanks is refused.
  if (a == b) return text.empty() ? std::optional<int>(empty_value) : std::nullopt;
  // Three digits at most keep v at 999 or below; the range of tones is checked by the caller.
  if (b - a > 3) return std::nullopt;
  int v = 0;
  for (size_t i = a; i < b; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::string map_file_name(const std::string& typed, const std::string& directory) {
  std::string name = upcase_text(typed);
  if (name.find(directory) == std::string::npos) name = directory + name;
  if (name.find('.') == std::string::npos) name += ".BMP";
  return name;
}

int drawn_width(int x, int64_t width) {
  int64_t last = width - 1;
  // On a screen 640 wide, a 400-pixel picture at x 400 has last 399 and would end at 799. The
  // excess 159 is cut to 156, plus 4 makes 160, so last becomes 239 and the picture ends at 639.
  // Up to three columns at the edge can stay unused.
  if (x + last >= W()) last -= (x + last - W()) / 4 * 4 + 4;
  return static_cast<int>(std::max<int64_t>(last + 1, 0));
}

// ---------------------------------------------------------------------------
// The colour map.

uint8_t choose_level(uint8_t start, uint8_t initial, uint8_t variant) {
  const int w = W(), h = H();
  // The second call leaves the first marker standing: its own bar begins at 10 × start, where the
  // first one's lower colour ended.
  if (variant == 0) fill_bar(0, h - 35, w, h, kBlack);
  fill_bar(0, h - 26, 311, h - 19, rgb15(16, 16, 16));
  for (uint16_t k = 0; k <= 31; ++k) fill_bar(10 * k, h - 25, 10 * k + 10, h - 20, rgb15(k, k, k));
  const uint16_t below = variant == 0 ? rgb15(0, 0, 31) : rgb15(0, 31, 0);
  const uint16_t above = variant == 0 ? rgb15(0, 31, 0) : rgb15(31, 31, 31);
  // The second marker starts at its lowest allowed level when the first
  // was taken above its usual starting point, so it never stands below it.
  int v = std::max<int>(initial, start);
  for (;;) {
    // The right edge of the scale's cell for level v: level 4 fills 40 to 50, so e is 50.
    const int e = 10 * v + 10;
    fill_bar(10 * start, h - 18, e, h - 11, below);
    fill_bar(e, h - 18, 320, h - 11, above);
    read_key_extended();
    if (core.key_scan == scan::Left && v > start) --v;
    else if (core.key_scan == scan::Right && v < 30) ++v;
    if (ts::ends_marker_tool(core.key_ch, core.key_scan)) return static_cast<uint8_t>(v);
  }
}

void map_colours() {
  const int a = choose_level(0, 4, 0);
  // Starting one level higher keeps b above a. An a of 30 makes b 31 at once, which leaves no
  // level for the gray ramp.
  const int b = choose_level(static_cast<uint8_t>(a + 1), 20, 1);
  const int w = W(), h = H();
  fill_bar(0, h - 35, w, h, kBlack);
  const int row_length = graph::max_x() + 1;
  for (int y = 0; y <= h - 30; ++y) {
    std::vector<uint16_t> row = ts::read_row(0, y, row_length);
    for (uint16_t& v : row) v = map_colour(level_of(v), a, b);
    ts::put_row(0, y, row);
    if (pc::key_waiting()) break;  // the tools read the key
  }
}

// ---------------------------------------------------------------------------
// The gray range.

void gray_range(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int w = W(), h = H();
  // image_size counts bytes, so the buffer takes half as many 16-bit words, rounded up.
  std::vector<uint16_t> kept((graph::image_size(0, h - 30, w - 1, h - 1) + 1) / 2);
  graph::get_image(0, h - 30, w - 1, h - 1, kept.data());

  fill_bar(0, h - 30, w, h, kBlack);
  for (uint16_t k = 0; k <= 31; ++k) {
    fill_bar(8 * k, h - 30, 8 * k + 8, h - 20, rgb15(k, k, k));
    if (k % 5 == 0) ts::write_at(8 * k, h - 15, two_digits(k), kWhite);
  }
  const std::string min_prompt = "Enter minimum graytone (00..30): ";
  ts::write_at(w / 2, h - 30, min_prompt, kWhite);
  ts::write_at(w / 2, h - 15, "Enter maximum graytone (00..31): ", kWhite);

  // A minimum the prompt does not offer (31 or more, or no number) is
  // asked for again: with it no maximum could ever be accepted.
  int min = 0;
  for (;;) {
    set_draw_colour(kWhite);
    const std::optional<int> v = gray_tone_entry(line_input(w / 2, h - 30, min_prompt), 0);
    if (v && *v <= 30) {
      min = *v;
      break;
    }
    fill_bar(w / 2, h - 30, w, h - 16, kBlack);
  }
  fill_bar(w / 2, h - 30, w, h, kBlack);
  ts::write_at(w / 2, h - 30, min_prompt + two_digits(min), kWhite);

  int max = 31;
  for (;;) {
    fill_bar(w / 2, h - 15, w, h, kBlack);
    set_draw_colour(kWhite);
    const std::optional<int> v = gray_tone_entry(
        line_input(w / 2, h - 15, "Enter maximum graytone (" + two_digits(min + 1) + "..31): "), 31);
    // min < max is what stretched_gray needs for its division.
    if (v && min < *v && *v < 32) {
      max = *v;
      break;
    }
  }
  // The picture's own rows must be back before the stretch, or a rectangle reaching into them
  // would read the prompts as pixels.
  graph::put_image(0, h - 30, kept.data(), graph::copy_put);
  // The full range maps each level to itself, so there is nothing to stretch.
  if (min == 0 && max == 31) return;

  fill_bar(0, h - 10, w, h, kBlack);
  for (int x = x1; x <= x2; ++x) {
    for (int y = y1; y <= y2; ++y) {
      const uint16_t g = static_cast<uint16_t>(stretched_gray(level_of(graph::get_pixel(x, y)), min, max));
      graph::put_pixel(x, y, RealColor(rgb15(g, g, g)));
    }
    graph::put_pixel(x, h - 1, RealColor(kStatusGreen));
    if (pc::key_waiting()) {
      read_key();
      const uint8_t c = core.key_ch;
      // These keys only stop the stretch and are cleared here; another key stops it too but stays
      // in core.key_ch and core.key_scan.
      if (c == kEsc || c == ' ' || c == 'q' || c == 'Q') {
        core.key_ch = 0;
        core.key_scan = 0;
      }
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Text.

void insert_text() {
  const int w = W(), h = H();
  fill_bar(0, h - 30, w, h, kBlack);
  ts::write_at(1, h - 30, "Enter text: ", kStatusGreen);
  set_draw_colour(kWhite);
  const std::string text = upcase_text(line_input(1, h - 20, ""));
  if (!text.empty()) {
    fill_bar(0, h - 20, w, h, kBlack);
    ts::write_at(1, h - 20, text, kWhite);
    ts::write_at(1, h - 10, "Place text Top or Buttom  T/B  T", kStatusGreen);
    uint8_t place = 0;
    while (place == 0) {
      read_key();
      const uint8_t c = core.key_ch;
      // Enter takes the T offered in the prompt. Esc also ends the loop, but then neither branch
      // below draws the text; other keys are ignored.
      if (c == 't' || c == 'T' || c == kEnter) place = 'T';
      else if (c == 'b' || c == 'B') place = 'B';
      else if (c == kEsc) place = kEsc;
    }
    // This position is state shared with the composer, so it is zeroed before draw_script_text is
    // called.
    compose.cursor_x = 0;
    compose.cursor_y = 0;
    compose.line_x = 0;
    compose.line_y = 0;
    if (place == 'T') draw_script_text(text, 0, 2, 1, 255, 0);
    else if (place == 'B') draw_script_text(text, 0, static_cast<int16_t>(h - 40), 1, 255, 0);
  }
  fill_bar(0, h - 30, w, h, kBlack);
}

// ---------------------------------------------------------------------------
// The map overlay.

void position_cursor() {
  PictureToolsState& s = picture_tools_state;
  const int w = W(), h = H();
  fill_bar(0, h - 30, w, h, kBlack);
  Marker hair;
  draw_marker(hair, crosshair_points(s.cursor_x, s.cursor_y), 0xFFFF);
  fill_bar(0, h - 31, w, h, kBlack);
  const int cx = graph::max_x() / 2;
  ts::write_centred(cx, h - 30, "Home: pos 10,10               End: pos 400,400    ", kWhite);
  ts::write_centred(cx, h - 20, "Make position with arrowkey", kCursorHelp);
  for (;;) {
    read_key_extended();
    const uint8_t ch = core.key_ch, sc = core.key_scan;
    take_away(hair);
    int x = s.cursor_x, y = s.cursor_y;
    const bool geostationary = is_geostationary(core.mode);
    // x may reach w and y may reach h, one past the last pixel. draw_marker drops points off the
    // screen, and drawn_width gives 0 at x = w.
    if (sc == scan::Home && geostationary) x = y = 10;
    else if (sc == scan::End && geostationary) x = y = 400;
    else if (sc == scan::Left && x >= 1) --x;
    else if (sc == scan::Right && x < w) ++x;
    else if (sc == scan::Up && y >= 1) --y;
    else if (sc == scan::Down && y < h) ++y;
    s.cursor_x = static_cast<int16_t>(x);
    s.cursor_y = static_cast<int16_t>(y);
    draw_marker(hair, crosshair_points(x, y), 0xFFFF);
    fill_bar(0, h - 20, w, h, kBlack);
    ts::write_centred(cx, h - 10, "Cursor postiion: " + ts::field(x, 4) + " x" + ts::field(y, 4), kWhite);
    if (ts::ends_marker_tool(ch, sc)) break;
  }
  take_away(hair);
}

void overlay_bmp(int16_t x, int16_t y, const std::string& whole_name) {
  const std::string name = whole_name.substr(0, 50);
  if (!pc::dos::exists(name)) return;
  // A flag left set by an earlier abort would end the row loop before its first row.
  core.abort_flag = false;
  core.key_ch = 0;
  core.key_scan = 0;
  PictureToolsState& s = picture_tools_state;
  BmpRows rows;
  if (!open_bmp_rows(name, rows)) return;
  s.picture_state = kPictureOverlaying;
  const int drawn = drawn_width(x, rows.header.width);
  std::vector<uint16_t> px;
  for (int64_t i = 0; !core.abort_flag && read_bmp_row(rows, drawn, px); ++i) {
    if (drawing_key_esc()) core.abort_flag = true;
    const int64_t line = int64_t{y} + rows.header.height_field - i;
    if (line < 0) break;  // every further row lies above the screen
    // Rows below the screen are still read, one per pass, to get to the visible ones.
    if (line > graph::max_y() || drawn == 0) continue;
    const std::vector<uint16_t> under = ts::read_row(x, static_cast<int>(line), drawn);
    for (size_t j = 0; j < px.size(); ++j) px[j] = overlay_pixel(px[j], under[j]);
    ts::put_row(x, static_cast<int>(line), px);
  }
  close_bmp_rows(rows);
  s.picture_state = 0;
  if (core.abort_flag) graph::clear_device();
}

void map_overlay() {
  position_cursor();
  const int w = W(), h = H();
  fill_bar(0, h - 30, w, h, kBlack);
  set_draw_colour(kWhite);

  const std::string& dir = config.MAP_billedfiler;
  std::vector<std::string> names;
  pc::dos::SearchRec rec;
  // The search stops one short of the list's size because the names are stored from entry 1 on.
  for (int rc = pc::dos::find_first(dir + "*.BMP", pc::dos::kAnyFile & ~(pc::dos::kDirectory | pc::dos::kVolume), rec);
       rc == 0 && names.size() < kNameListSize - 1; rc = pc::dos::find_next(rec)) {
    const size_t dot = rec.name.find('.');
    if (rec.name.find(".BMP") != std::string::npos && dot != std::string::npos && dot >= 2)
      names.push_back(rec.name.substr(0, 13));
  }
  if (!names.empty()) {
    std::sort(names.begin(), names.end());
    // Blanking the whole list first keeps names of an earlier listing from staying behind a
    // shorter one.
    for (std::string& e : saving.name_list) e = std::string(10, ' ');
    for (size_t k = 0; k < names.size(); ++k) saving.name_list[k + 1] = names[k];
    for (int i = 0; i <= 6; ++i)
      for (int j = 1; j <= 4; ++j) {
        // Seven columns of four show the first 28 names; entry 6 has i 1 and j 2. Later names are
        // not shown but can still be typed.
        const size_t e = static_cast<size_t>(4 * i + j);
        if (e > names.size()) continue;
        std::string shown = saving.name_list[e];
        if (const size_t at = shown.find(".BMP"); at != std::string::npos) shown.erase(at, 4);
        ts::write_at(50 * i + w / 2, h + 10 * j - 50, shown, kWhite);
      }
  }
  set_draw_colour(kWhite);
  const std::string typed =
      line_input(5, h - 15, std::string("Input filename p") + static_cast<char>(134) + " fill picture: ");
  if (!typed.empty())
    overlay_bmp(picture_tools_state.cursor_x, picture_tools_state.cursor_y, map_file_name(typed, dir));
  // The name columns begin at h - 40, ten rows above the usual prompt area, so more is cleared
  // here.
  fill_bar(0, h - 40, w, h, kBlack);
}

}  // namespace vorda
