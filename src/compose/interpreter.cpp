/*
 * Runs a transmit script onto the graphics screen one line at a time. compose_script loads the
 * script text table, run_script_lines walks it, and run_script_line treats each line as a picture,
 * a set of commands or a text. Text placement travels through the shared compose state: line_x and
 * line_y hold what the current line asks for, the cursor holds where the next text goes. Callers
 * must therefore set line_x and line_y before draw_script_text. A cancelled picture sets
 * core.abort_flag, which ends the loop and keeps the colour transmit screen closed.
 */
#include "compose/interpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "compose/effects.h"
#include "compose/placement.h"
#include "compose/rows.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/bmp.h"
#include "files/dosio.h"
#include "files/gif.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "input/tones.h"

namespace vorda {

ComposeScreens compose_screens;

namespace graph = pc::graph;

namespace {

// What a composition leaves behind, for the state dump of whole runs.
[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("compose", [] {
    return "picture_name=" + compose.picture_name + "\ncursor_x=" + std::to_string(compose.cursor_x) +
           "\ncursor_y=" + std::to_string(compose.cursor_y) + "\n";
  });
  // The constant exists so that its initialiser performs the registration at program start; the
  // value itself carries nothing.
  return true;
}();

constexpr uint8_t kEsc = 27;
// Font codes above this draw nothing; a background index of
// kTransparent (and in the B/W modes any from kBwColours on) draws no box.
constexpr uint16_t kLastFontCode = 37, kTransparent = 256, kBwColours = 16;

bool colour_mode() { return core.second_mode >= 17; }

// Pixel corrections for one font size: top and bottom shift the edges of the background box, and
// advance is added to the measured text height to reach the next line. A negative advance pulls
// the next line closer than the text height.
struct Metrics {
  int top, bottom, advance;
};
// Rows 1..8 of the metrics table per stroked family (bold ends at 7).
constexpr std::array<Metrics, 8> kTriplex{{{4, 0, 3}, {6, 2, 2}, {9, 3, 2}, {10, 7, 4},
                                           {12, 10, 5}, {14, 11, 1}, {19, 16, 0}, {25, 20, 23}}};
constexpr std::array<Metrics, 8> kScript{{{11, 6, 5}, {10, 6, 4}, {11, 7, 1}, {15, 11, 0},
                                          {19, 14, 0}, {23, 19, -1}, {29, 23, -4}, {36, 30, 29}}};
constexpr std::array<Metrics, 7> kBold{
    {{8, 4, 3}, {10, 7, 2}, {13, 8, 2}, {14, 12, 0}, {20, 15, -2}, {26, 19, -5}, {33, 24, 16}}};

// Size 0 of a family is drawn as size 1 (the graphics library has no
// smaller one); triplex and script 9, which the table leaves out, keep the
// offsets of their size 8.
template <size_t N>
Metrics metrics_row(const std::array<Metrics, N>& table, int size) {
  // Row 0 holds size 1, hence the minus one: size 0 reads row 0, and size 9 of an eight-row table
  // reads row 7.
  return table[static_cast<size_t>(std::clamp(size, 1, static_cast<int>(N)) - 1)];
}

// After Esc the remaining lines are skipped, but those that save a rectangle still run. The key is
// only read here, so the skipping lasts until something else changes key_ch.
bool esc_skips(const std::string& line) { return core.key_ch == kEsc && !contains(line, "@S;"); }

}  // namespace

// Fields come off the front of rest, so the order of these calls is the format.
// "11;4;256;20;40;A;B" gives s 11, c 4, b 256, x 20, y 40 and the text "A;B". A negative S or B
// wraps to a large unsigned value, which draws no text or no box.
TextFields text_fields(std::string rest) {
  TextFields f;
  f.s = static_cast<uint16_t>(script_number(next_field(rest, ';')));
  f.c = static_cast<uint16_t>(script_number(next_field(rest, ';')));
  f.b = static_cast<uint16_t>(script_number(next_field(rest, ';')));
  f.x = script_number(next_field(rest, ';'));
  f.y = script_number(next_field(rest, ';'));
  f.text = rest;
  return f;
}

PictureFields picture_fields(const std::string& line) {
  PictureFields p;
  // substr(1) throws on an empty string, so an empty line is passed on as it is and gives empty
  // fields.
  std::string rest = line.empty() ? line : line.substr(1);
  p.x = script_number(next_field(rest, ';'));
  p.y = script_number(next_field(rest, ';'));
  p.method = script_hex(next_field(rest, ';'));
  p.name = rest;
  return p;
}

// The order of these tests decides, not the order of the codes in the line. One line may run
// several commands, and each gets the whole line.
void run_script_commands(const std::string& line, bool include_lines,
                         void (*partners)(const std::string&)) {
  if (contains(line, "@B")) draw_background(line);
  if (contains(line, "@C")) partners(line);
  if (contains(line, "@X")) draw_contest_number(line);
  if (contains(line, "@M")) script_warp(line);
  if (contains(line, "@S")) script_save(line);
  if (contains(line, "@K")) script_move(line);
  if (contains(line, "@G")) script_effect(line);
  if (include_lines && contains(line, "@L")) include_script(line);
}

// The tens of the code choose the family and the rest is the size: 25 is script size 5, with top
// 19, bottom 14 and advance 0. Codes 0..9 keep the plain offsets and an advance of 9.
TextFont text_font(uint16_t s) {
  TextFont f;
  if (s > kLastFontCode) return f;
  f.drawn = true;
  Metrics m{0, 0, 9};
  if (s <= 9) {
    f.font = graph::default_font;
    f.size = s;
  } else if (s <= 19) {
    f.font = graph::triplex_font;
    f.size = s - 10;
    m = metrics_row(kTriplex, f.size);
  } else if (s <= 29) {
    f.font = graph::script_font;
    f.size = s - 20;
    m = metrics_row(kScript, f.size);
  } else {
    f.font = graph::bold_font;
    f.size = s - 30;
    m = metrics_row(kBold, f.size);
  }
  // Codes 0, 10, 20 and 30 give size 0; metrics_row has already read the row of size 1 for the
  // stroked ones, so both agree.
  f.size = std::max(f.size, 1);
  f.top = m.top;
  f.bottom = m.bottom;
  f.advance = m.advance;
  return f;
}

void draw_script_text(const std::string& text, int16_t xo, int16_t yo, uint16_t s, uint16_t c,
                      uint16_t b) {
  const TextFont font = text_font(s);
  if (!font.drawn || contains(text, "@")) return;
  // A line's Y moves the cursor only when it is nonzero and differs from the last one applied, so
  // lines repeating a Y stack up instead of overprinting. With Y 50, height 8 and advance 9, the
  // first text leaves the cursor at 67 and a second line with Y 50 is drawn there.
  if (compose.line_y != 0 && compose.line_y != compose.last_y) {
    compose.cursor_y = compose.line_y;
    compose.last_y = compose.line_y;
  }
  if (compose.line_x > kTextMargin) compose.cursor_x = compose.line_x;
  // The style must be set before measuring, because the width and height depend on it.
  graph::set_text_style(font.font, graph::horiz_dir, font.size);
  graph::set_text_justify(graph::left_text, graph::top_text);
  const int w = graph::text_width(text), h = graph::text_height(text);
  const int x = xo + compose.cursor_x, y = yo + compose.cursor_y;
  const bool box = colour_mode() ? b < kTransparent : b < kBwColours;
  if (box) {
    const int d = colour_mode() ? 4 : 2;
    // The box goes down before the text, which it would otherwise cover.
    fill_bar(x - 4, y + font.top - d, x + w + 4, y + font.bottom + h + 4, palette_colour(b));
  }
  set_draw_colour(palette_colour(c));
  graph::out_text_xy(x, y, text);
  compose.cursor_y = static_cast<int16_t>(compose.cursor_y + h + font.advance);
  compose.cursor_x = kTextMargin;
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
}

uint16_t percent_component(int percent) {
  // Above 100 % the component would spill into its neighbours' bits.
  return static_cast<uint16_t>(rows::rnd(std::clamp(percent, 0, 100) * rows::kPercentToLevel));
}

void draw_background(const std::string& whole) {
  const std::string line = cut_to(whole, kScriptLineLength);
  std::string rest = line;
  const uint16_t c = static_cast<uint16_t>(script_number(next_field(rest, ';')));
  const int16_t x1 = script_number(next_field(rest, ';'));
  const int16_t y1 = script_number(next_field(rest, ';'));
  const int16_t x2 = script_number(next_field(rest, ';'));
  const int16_t y2 = script_number(next_field(rest, ';'));
  uint16_t colour = palette_colour(c);
  // An RGB value replaces the palette colour, but the C field must still be present because the
  // coordinates are counted from it.
  if (size_t at = line.find("RGB("); at != std::string::npos) {
    std::string values = line.substr(at + 4);
    const int r = script_number(next_field(values, ','));
    const int g = script_number(next_field(values, ','));
    // Blue ends at the first "," or ")"; with neither, at most three characters are read.
    size_t end = values.find_first_of(",)");
    const int b = script_number(end == std::string::npos ? values.substr(0, 3) : values.substr(0, end));
    colour = rgb15(percent_component(r), percent_component(g), percent_component(b));
  }
  fill_bar(x1, y1, x2, y2, colour);
}

void draw_partner_texts(const std::string& whole, const std::vector<std::string>& texts) {
  // Clearing last_y lets the first text take the line's nonzero Y even if an earlier line used the
  // same one. The later texts then see an unchanged Y and follow below.
  compose.last_y = 0;
  const TextFields f = text_fields(cut_to(whole, kScriptLineLength));
  if (f.text != "@C") return;
  for (const std::string& text : texts) {
    compose.line_x = f.x;
    compose.line_y = f.y;
    draw_script_text(text, f.x, f.y, f.s, f.c, f.b);
  }
}

void draw_qso_partners(const std::string& line) {
  std::vector<std::string> calls;
  for (int k = 1; k <= 6; ++k) {
    const std::string& call = tones.qso_partner[k];
    // The cast keeps characters above 127 from counting as negative where char is signed. Calls
    // with "@" would be refused by draw_script_text anyway; skipped entries leave no gap.
    if (!call.empty() && static_cast<uint8_t>(call[0]) > 31 && !contains(call, "@")) calls.push_back(call);
  }
  draw_partner_texts(line, calls);
}

std::string contest_number_text(int32_t number) {
  // Widening before the negation keeps the smallest 32-bit number from overflowing. 7 becomes
  // "007", -7 becomes "-007" and 1234 stays as it is.
  std::string digits = std::to_string(number < 0 ? -static_cast<int64_t>(number) : number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

void draw_contest_number(const std::string& whole) {
  const TextFields f = text_fields(cut_to(whole, kScriptLineLength));
  compose.line_x = f.x;
  compose.line_y = f.y;
  draw_script_text(contest_number_text(core.contest_number), f.x, f.y, f.s, f.c, f.b);
}

void place_picture(int16_t x, int16_t y, uint16_t method, const std::string& whole) {
  std::string name = cut_to(whole, kScriptLineLength);
  // The longest mark is tested first, since "####" also contains the two shorter ones. The mixes
  // return before picture_name is cleared, so the earlier name stays.
  if (contains(name, "####")) return mix_random_dot();
  if (contains(name, "###")) return mix_bw_3d();
  if (contains(name, "##")) return mix_colour_3d();
  compose.picture_name.clear();
  const bool starred = contains(name, "*");
  // A missing file named outright draws nothing; only starred names go on to the random received
  // picture below.
  if (!starred && !pc::dos::exists(picture_file_part(name))) return;
  if (starred && !contains(name, "[")) name = saving.last_saved_path + name.substr(1);
  if (contains(name, "*")) {
    // "*[n]": entry n of the last-saved record, with the options after the "]".
    const OptionTexts options = option_texts(name);
    size_t open = name.find('[');
    int n = 0;
    // A single digit is read after "["; without a closing "]" n stays 0 and the last saved picture
    // is used.
    if (open != std::string::npos && name.find(']', open) != std::string::npos)
      n = script_number(name.substr(open + 1, 1));
    std::string entry;
    if (n != 0)
      read_last_saved_entry(n, entry);
    else
      entry = saving.last_saved_path;
    name = entry + options.all();
  }
  if (!pc::dos::exists(picture_file_part(name)))
    name = random_received_picture() + option_texts(name).all();
  compose.picture_name = cut_to(name, kScriptLineLength);

  const std::string file = picture_file_part(name);
  if (is_gif_name(file)) {
    if (!show_gif(x, y, file)) dismiss_gif_message();
    // A GIF cancelled with Esc is a cancelled picture like any other.
    if (gif_state.cancelled) core.abort_flag = true;
    return;
  }
  if (!is_bmp_name(file)) return;
  // Depth takes precedence over rotation, and rotation over plain scaling. A name with both "~"
  // and "%" goes to place_rotated, which reads the size itself.
  const bool depth = contains(name, "(") || contains(name, ")");
  const bool size = contains(name, "%");
  if (depth && size)
    place_3d_scaled(x, y, method, name);
  else if (depth)
    place_3d(x, y, method, name);
  else if (contains(name, "~"))
    place_rotated(x, y, method, name, kBmpKeepScreen);
  else if (size)
    place_scaled(x, y, method, name, kBmpKeepScreen);
  else
    show_bmp(x, y, static_cast<int16_t>(method), file, kBmpKeepScreen);
}

bool run_script_line(const std::string& line, bool include_lines, bool editor_variant) {
  // Cleared for each line so that a position from the line before cannot leak into this one's
  // text.
  compose.line_x = 0;
  compose.line_y = 0;
  const bool first_hash = !line.empty() && line[0] == '#';
  const bool picture = editor_variant ? contains(line, "#") : first_hash;
  if (picture) {
    const PictureFields p = picture_fields(line);
    compose.line_x = p.x;
    compose.line_y = p.y;
    place_picture(p.x, p.y, p.method, p.name);
  }
  if (core.abort_flag) return false;
  const bool commands = contains(line, "@");
  if (commands) run_script_commands(line, include_lines);
  // A picture cancelled inside a command (a picture line of an included
  // file) ends the run here too; the next picture line would clear the flag.
  if (core.abort_flag) return false;
  // In a script, "#" anywhere rules out text. In the editor's variant a line with "#" further in
  // and no "@" is placed as a picture and then also drawn as text, both read from the second
  // character.
  const bool text = editor_variant ? !first_hash && !commands : !contains(line, "#") && !commands;
  if (text) {
    const TextFields f = text_fields(editor_variant && picture ? line.substr(1) : line);
    if (!f.text.empty()) {
      compose.line_x = f.x;
      compose.line_y = f.y;
      draw_script_text(f.text, 0, 0, f.s, f.c, f.b);
    }
  }
  return true;
}

bool run_script_lines(bool editor_variant) {
  // The table is used from entry 1, and kScriptLines itself is included.
  for (size_t n = 1; n <= kScriptLines; ++n) {
    const std::string& line = compose.script_text[n];
    if (editor_variant)
      core.abort_flag = false;
    else if (esc_skips(line))
      continue;
    if (!run_script_line(line, true, editor_variant)) return false;
  }
  return true;
}

void include_script(const std::string& whole) {
  const std::string line = cut_to(whole, kIncludeLineLength);
  // Drops the three characters of "@L;"; a line no longer than that names no file.
  const std::string path = line.size() > 3 ? line.substr(3) : "";
  // A drive that is not mapped or a folder of that name holds no script either.
  if (path.empty() || !pc::dos::exists(path)) return;
  dosio::TextReader reader;
  if (!dosio::open_text(reader, path)) return;
  std::string included;
  while (dosio::read_line(reader, included, kIncludeLineLength)) {
    // A key pressed meanwhile skips the rest of the file and stays waiting.
    if (esc_skips(included) || contains(included, "@L") || included.empty() || pc::key_waiting())
      continue;
    // Leaves the loop rather than the function so that the reader is closed; the abort flag stays
    // set and stops the including script too.
    if (!run_script_line(included, false)) break;
  }
  dosio::close_text(reader);
}

void open_colour_transmit_screen() {
  // Modes 31, 32 and those above 48 open no screen.
  const uint8_t m = core.second_mode;
  if (m >= 17 && m <= 24) {
    if (compose_screens.open_colour_fax_screen) compose_screens.open_colour_fax_screen();
  } else if ((m >= 25 && m <= 30) || (m >= 33 && m <= 48)) {
    if (compose_screens.open_colour_sstv_screen) compose_screens.open_colour_sstv_screen();
  }
}

void compose_script(const std::string& whole) {
  const std::string name = cut_to(whole, kScriptLineLength);
  const bool file = name != "*" && name != "#";
  const std::string path = tx_mode_directory() + name;
  // A script that is not there leaves the screen as it was.
  if (file && !pc::dos::exists(path)) return;
  compose.picture_name.clear();
  compose.last_y = 0;
  // A cancel left from an earlier picture or file choice must not stop
  // this composition before its first picture.
  core.abort_flag = false;
  if (config.RX_pic_move && core.mode > 16) show_screen_image(320, 240, 1);
  if (file) {
    // Only a script file starts from a fresh cursor; "#" keeps both the table and the cursor as
    // they stand.
    compose.cursor_x = compose.cursor_y = kTextMargin;
    read_script_file(path);
  } else if (name == "*") {
    for (auto& line : compose.script_text) line.clear();
    // The last picture becomes an ordinary picture line at 0,0 with method 0, so it takes the same
    // path as any script.
    compose.script_text[1] = "#0;0;0;" + saving.last_saved_path;
  }
  // An Esc left over from before would make esc_skips pass over nearly the whole script.
  core.key_ch = 0;
  core.key_scan = 0;
  if (!run_script_lines()) return;
  open_colour_transmit_screen();
  compose.cursor_x = compose.cursor_y = kTextMargin;
  core.transmit_done = false;
}

}  // namespace vorda
