/*
 * Runs the slide show of stored pictures and supplies the dialog, list, pause and rename routines
 * it shares with the movie. show_pictures collects the answers in picture_show, fills
 * saving.name_list, and run_show then passes over that list, with show_one drawing a picture,
 * waiting and acting on a key. A deleted or renamed picture has its entry emptied in place, so
 * list positions and the random order stay valid while the show runs. Renames are written to a
 * request file that must be closed before carry_out_renames reads it, once the show is over.
 */
#include "viewers/show.h"

#include <algorithm>
#include <cstdio>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/dosio.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"
#include "viewers/draw.h"

namespace vorda {

ShowState picture_show;

namespace {

namespace graph = pc::graph;
namespace text = pc::text;
namespace dos = pc::dos;

constexpr uint8_t kEsc = 27, kEnter = 13, kBackspace = 8;
constexpr uint8_t kScanAltR = 19, kScanAltD = 32;
constexpr uint16_t kHelpGreen = 0x03E0;  // rgb(0, 31, 0)

// Only the registration happens at program start; the inner function reads picture_show each time
// it is called, so it reports the values of that moment.
[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("picture_show", [] {
    const ShowState& s = picture_show;
    std::string order;
    for (size_t i = 0; i < s.order.size(); ++i) order += (i ? "," : "") + std::to_string(s.order[i]);
    return "show_directory=" + s.directory + "\nshow_layout=" + std::to_string(s.layout) +
           "\nshow_seconds=" + std::to_string(s.seconds) +
           "\nshow_names=" + std::to_string(s.show_names ? 1 : 0) + "\nshow_start=" + s.start_name +
           "\nshow_stop=" + s.stop_name + "\nshow_random=" + std::to_string(s.random ? 1 : 0) +
           "\nshow_order=" + order + "\nshow_listed=" + std::to_string(s.listed) +
           "\nshow_cell=" + std::to_string(s.cell) + "\nshow_drawn=" + std::to_string(s.drawn) +
           "\nshow_last=" + s.last_drawn + "\n";
  });
  return true;
}();

void blank(int x1, int y1, int x2, int y2) {
  set_fill_colour(kBlack);
  graph::bar(x1, y1, x2, y2);
}

void write_at(int x, int y, uint16_t colour, const std::string& s) {
  set_draw_colour(colour);
  graph::out_text_xy(x, y, s);
}

// Without a "." find gives npos and substr returns the whole name.
std::string before_dot(const std::string& name) { return name.substr(0, name.find('.')); }

// 1-based position of the "." as the old string search gave it, 0 without one.
int dot_position(const std::string& name) {
  const size_t d = name.find('.');
  return d == std::string::npos ? 0 : static_cast<int>(d) + 1;
}

// These two tests are exact opposites, so each mode gets either the information bar or, if names
// are wanted, a label on the picture.
bool is_info_bar_mode(uint8_t mode) { return (mode < 26 || mode == 34) && !is_geostationary(mode); }
bool is_name_label_mode(uint8_t mode) { return offers_grid_choice(mode) || is_geostationary(mode); }

// The help of the four keys inside a grid cell, under the picture.
void cell_help(uint8_t layout, int x, int y) {
  struct Line { int dx, dy; const char* text; };
  static const Line k4[] = {{50, 20, "  RENAME FILE  PRESS <R>"}, {50, 60, "  DELETE FILE PRESS  <D>"},
                            {50, 100, "PAUSE ON/OFF  PRESS <SPACE>"}, {100, 140, "EXIT   PRESS <Q>"}};
  static const Line k16[] = {{0, 0, "   RENAME FILE"},  {0, 10, "    PRESS <R>"},
                             {0, 25, "   DELETE FILE"},  {0, 35, "    PRESS  <D>"},
                             {0, 50, "   PAUSE ON/OFF"}, {0, 60, "   PRESS <SPACE>"},
                             {0, 75, "  EXIT   PRESS <Q>"}};
  static const Line k36[] = {{30, 4, "PAUSE"}, {26, 14, "ON/OFF"}, {30, 24, "PRESS"},
                             {22, 34, "<SPACE>"}, {34, 50, "EXIT"}, {14, 60, "PRESS <Q>"}};
  static const Line k6[] = {{5, 45, "RENAME FILE"},   {5, 55, "PRESS <R>"},   {5, 75, "DELETE FILE"},
                            {5, 85, "PRESS  <D>"},    {5, 105, "PAUSE ON/OFF"}, {5, 115, "PRESS <SPACE>"},
                            {5, 135, "EXIT THEN"},    {5, 145, "PRESS <Q>"}};
  const Line* lines = nullptr;
  size_t count = 0;
  // k is the number of equal parts the screen width and height are divided into for the blanked
  // area. At 640 × 480, layout 36 blanks 640 / 6 = 106 by 480 / 6 = 80 pixels, the same step
  // cell_corner uses.
  int k = 0;
  switch (layout) {
    case 4: lines = k4; count = std::size(k4); k = 2; break;
    case 16: lines = k16; count = std::size(k16); k = 4; break;
    case 36: lines = k36; count = std::size(k36); k = 6; break;
    case 6: lines = k6; count = std::size(k6); k = 3; break;
    // Leaving here also keeps k = 0 out of the divisions below.
    default: return;
  }
  blank(x, y, x + W() / k - 1, y + H() / k - 1);
  for (size_t i = 0; i < count; ++i) write_at(x + lines[i].dx, y + lines[i].dy, kHelpGreen, lines[i].text);
}

void information_bar(const std::string& name) {
  const int w = W(), h = H();
  blank(0, h - 33, w, h);
  write_at(10, h - 28, kWhite, "Filename: " + before_dot(name));
  write_at(10, h - 18, kWhite, "RENAME FILE  PRESS <R>");
  write_at(10, h - 8, kWhite, "DELETE FILE PRESS  <D>");
  write_at(w / 2 + 10, h - 28, kWhite, "PAUSE ON/OFF  PRESS <SPACE>");
  write_at(w / 2 + 10, h - 18, kWhite, "EXIT   PRESS <Q>");
  char seconds[8];
  std::snprintf(seconds, sizeof seconds, "%3u", static_cast<unsigned>(picture_show.seconds));
  write_at(w / 2 + 10, h - 8, kWhite, std::string("WAITTIME LEFT: ") + seconds);
}

// A screen area kept while a prompt stands on it. It is put back by an
// explicit call: a run that ends while the prompt waits leaves the prompt
// on the screen, as it stood.
class KeptArea {
 public:
  KeptArea(int x1, int y1, int x2, int y2) : x_(x1), y_(y1) {
    // The size is halved because the buffer counts 16-bit words; two spare words are added.
    buffer_.resize(graph::image_size(x1, y1, x2, y2) / 2 + 2);
    graph::get_image(x1, y1, x2, y2, buffer_.data());
  }
  void restore() const { graph::put_image(x_, y_, buffer_.data(), graph::copy_put); }

 private:
  int x_, y_;
  std::vector<uint16_t> buffer_;
};

}  // namespace

// Keys other than Space and Esc are read and dropped, Q included. The last key stays in
// core.key_ch for the caller, which is why callers must not expect their own key there afterwards.
bool pause_show() {
  KeptArea kept(400, 470, 639, 479);
  blank(400, 470, 639, 479);
  write_at(410, 472, kWhite, "Continue press <Space> key");
  for (;;) {
    read_key();
    if (core.key_ch == ' ' || core.key_ch == kEsc) break;
  }
  kept.restore();
  return core.key_ch == kEsc;
}

namespace {

// Notes a rename as a line such as "ABC00.BMP;XY" and takes the picture out of the running show;
// the file on disk keeps its name until carry_out_renames. An empty answer is noted as well, and
// skipped there.
void request_rename(size_t index, int x, int y) {
  int px = W() / 2, py = H() - 20;
  // With four pictures the prompt stands at the bottom of the picture's own cell, 220 rows below
  // its top; otherwise it starts at the middle of the screen's bottom edge.
  if (picture_show.layout == 4) {
    px = x;
    py = y + 220;
  }
  const KeptArea kept(px, py, px + 319, py + 20);
  blank(px, py, px + 319, py + 20);
  write_at(px, py, kWhite, "Enter filename or Call without EXT:");
  const std::string entry = upcase_text(line_input(px, py + 10, "Input filename (Call) Max.6 Chr: "));
  kept.restore();
  if (picture_show.rename_handle >= 0)
    dosio::write_text_line(picture_show.rename_handle, saving.name_list[index] + ";" + entry);
  // The entry is emptied, not removed, because s.order and the loop in run_show address names by
  // position. passes_filter turns an empty name away.
  saving.name_list[index].clear();
  core.key_ch = 'R';
  core.key_scan = 0;
}

void delete_picture(size_t index) {
  const std::string file = picture_show.directory + saving.name_list[index];
  // Gone already (another program, or a second D on a stale grid cell):
  // nothing is left to delete.
  if (dos::exists(file)) dosio::erase_file(file);
  saving.name_list[index].clear();
}

enum class After { next, end };

// Draws one picture in its place, waits its seconds and acts on a key.
After show_one(size_t index) {
  // The drawing routines, the countdown and the key handling are tied together by the waiting key:
  // whoever notices it leaves it in place, and it is read once, near the end of this method.
  ShowState& s = picture_show;
  const std::string listed = saving.name_list[index];
  const std::string file = s.directory + listed;
  const uint8_t mode = core.mode;
  int x = 0, y = 0;
  cell_corner(s.layout, mode, s.cell, x, y);

  // The screen is cleared before the bar is drawn, so that the bar (and the
  // seconds it labels) stays under a picture that leaves room for it.
  if (is_bw_fax(mode)) graph::clear_device();
  if (is_info_bar_mode(mode)) information_bar(listed);
  if (is_satellite(mode) && s.layout == 1) graph::clear_device();

  // Layout 0 is the single unscaled picture of modes without a choice of grid. Layout 1 doubles
  // the picture except in a geostationary mode, where it is unscaled with the key help to its
  // right.
  switch (s.layout) {
    case 1:
      if (is_geostationary(mode)) {
        graph::clear_device();
        write_at(440, 20, kHelpGreen, "RENAME FILE  PRESS <R>");
        write_at(440, 60, kHelpGreen, "DELETE FILE PRESS  <D>");
        write_at(440, 100, kHelpGreen, "PAUSE THEN PRESS <SPACE>");
        write_at(440, 140, kHelpGreen, "EXIT   PRESS <Q>");
        draw_unscaled(0, 15, 7, file);
      } else {
        draw_double(0, 0, file);
      }
      break;
    case 4:
      cell_help(4, x, y);
      draw_unscaled(static_cast<int16_t>(x), static_cast<int16_t>(y), mode, file);
      break;
    case 16:
      cell_help(16, x, y);
      draw_half(static_cast<int16_t>(x), static_cast<int16_t>(y), graph::copy_put, file);
      break;
    case 36:
      cell_help(36, x, y);
      draw_third(static_cast<int16_t>(x), static_cast<int16_t>(y), graph::copy_put, file);
      break;
    case 6:
      cell_help(6, x, y);
      // The picture starts 15 rows down, so the name label, which covers rows y to y + 13, stands
      // above it.
      draw_half(static_cast<int16_t>(x), static_cast<int16_t>(y + 15), graph::copy_put, file);
      break;
    default: draw_unscaled(0, 0, mode, file); break;
  }
  ++s.drawn;
  s.last_drawn = listed;

  if (s.show_names && is_name_label_mode(mode)) {
    // The label is 9 pixels wide per character, the "." counted in: "ABC00.BMP" has its dot at
    // position 6 and gets 9 × 6 = 54 pixels.
    blank(x, y, x + 9 * dot_position(listed), y + 13);
    write_at(x + 4, y + 4, kWhite, before_dot(listed));
  }
  // Steps through 1 .. layout and back to 1: in layout 4, cell 3 gives 3 % 4 + 1 = 4 and cell 4
  // gives 4 % 4 + 1 = 1. Layout 0 is kept out because it would divide by zero.
  if (s.layout > 0) s.cell = static_cast<uint8_t>(s.cell % s.layout + 1);

  // A key that stopped the drawing early is still waiting here, so the countdown is left out and
  // the key acts at once.
  if (!pc::key_waiting()) {
    if (s.layout > 0)
      countdown_wait(s.seconds, static_cast<uint16_t>(W() - 30), static_cast<uint16_t>(H() - 10));
    else
      countdown_wait(s.seconds, static_cast<uint16_t>(W() - 180), static_cast<uint16_t>(H() - 8));
  }
  if (!pc::key_waiting()) return After::next;
  read_key();
  // Copied because pause_show and request_rename change core.key_ch. Alt+R and Alt+D arrive as
  // character 0 and are told apart by the scan code.
  const uint8_t ch = core.key_ch, sc = core.key_scan;
  if (ch == 'r' || ch == 'R' || (ch == 0 && sc == kScanAltR)) {
    request_rename(index, x, y);
  } else if (ch == ' ') {
    if (pause_show()) return After::end;
  } else if (ch == 'd' || ch == 'D' || (ch == 0 && sc == kScanAltD)) {
    delete_picture(index);
  } else if (ch == kEsc || ch == 'q' || ch == 'Q') {
    return After::end;
  }
  return After::next;
}

// The request file is closed first, since carry_out_renames opens it again by name and erases it
// at the end.
void end_show() {
  close_rename_requests();
  carry_out_renames();
  graph::clear_device();
}

// Passes over the list until Q or Esc, or until a pass has nothing left to show.
void run_show() {
  ShowState& s = picture_show;
  const size_t n = s.listed;
  size_t next_random = 0;
  for (;;) {
    bool any = false;
    for (size_t step = 0; step < n; ++step) {
      // next_random goes up by one per step and a pass has n steps, so every pass takes each
      // position of s.order once, in the same order. With an empty list the loop body is not
      // entered and % n is not reached.
      const size_t index = s.random ? s.order[next_random++ % n] : step;
      if (!passes_filter(saving.name_list[index], s.start_name, s.stop_name, s.random)) continue;
      any = true;
      if (show_one(index) == After::end) {
        end_show();
        return;
      }
    }
    // Reached with nothing shown when the list is empty, no name lies in the range, or all
    // matching pictures were deleted or renamed; without it the loop would spin without reading a
    // key.
    if (!any) break;
  }
  end_show();
}

// The receive screens restart the tick count at every line start, so on
// its own it takes only the few values of one line; the time of day of the
// battery clock makes each show's order its own.
uint32_t random_show_seed() {
  read_clock();
  const uint32_t day_seconds = core.clock_hour * 3600u + core.clock_minute * 60u + core.clock_second;
  // The second of the day goes into the upper 16 bits and the low half of the tick count into the
  // lower. The 32-bit product wraps, so only the low 16 bits of the seconds count: 18:12:16 is
  // second 65536 and gives an upper half of 0.
  return day_seconds * 65536u + (pc::bios_ticks() & 0xFFFFu);
}

// Asks again until one of the offered numbers is typed. Modes that are neither grid modes nor
// geostationary get no question and layout 0.
uint8_t ask_layout(uint8_t mode) {
  if (offers_grid_choice(mode)) {
    for (;;) {
      const int32_t v = decimal_value(plain_answer(5, 14, "Show 1, 4, 16, 36 pictures on screen: ", "4"));
      if (v == 1 || v == 4 || v == 16 || v == 36) return static_cast<uint8_t>(v);
    }
  }
  if (is_geostationary(mode)) {
    for (;;) {
      const int32_t v = decimal_value(plain_answer(5, 14, "Show 1, 6 pictures on screen........: ", "1"));
      if (v == 1 || v == 6) return static_cast<uint8_t>(v);
    }
  }
  return 0;
}

// 1..29 seconds; anything else (a non-number included) is asked again.
uint16_t ask_seconds(uint8_t layout) {
  // Grids start from 2 seconds per picture, single pictures from 5.
  const char* preset = layout > 1 ? "2" : "5";
  for (;;) {
    const int32_t v = decimal_value(plain_answer(5, 16, "Second for every pictures ..........: ", preset));
    if (v >= 1 && v <= 29) return static_cast<uint16_t>(v);
  }
}

}  // namespace

// Source 1 is tested first and so wins over the mode. A mode that none of the tests accepts gives
// an empty path, which the operator can fill in at the prompt.
std::string show_directory_for(uint8_t source, uint8_t mode) {
  if (source == 1) return config.TX_billedfiler;
  if (is_bw_fax(mode)) return config.fax_bw_modtage;
  if (is_geostationary(mode)) return config.geostationary;
  if (is_orbiting(mode)) return config.orbitalfiler;
  if (is_bw_sstv(mode)) return config.sstv_bw_modtage;
  if (is_colour_fax(mode)) return config.fax_farve_modtage;
  if (is_colour_sstv(mode)) return config.sstv_farve_modtage;
  return "";
}

bool offers_grid_choice(uint8_t mode) { return mode > 25 && mode != 34; }

size_t build_picture_list(uint8_t movie) {
  std::vector<std::string> names;
  dos::SearchRec rec;
  for (int rc = dos::find_first(picture_show.directory + "*.BMP",
                                dos::kAnyFile & ~(dos::kDirectory | dos::kVolume), rec);
       rc == 0; rc = dos::find_next(rec)) {
    const bool is_movie = rec.name.rfind("MOV", 0) == 0;
    // Equality of the two conditions serves both callers: with movie 1 the "MOV" names are kept,
    // with movie 0 all the others.
    if (is_movie == (movie == 1)) names.push_back(rec.name.substr(0, 13));
  }
  // Sorted before the table is cut, so a crowded directory shows its first names.
  std::sort(names.begin(), names.end());
  const size_t n = std::min(names.size(), saving.name_list.size());
  // The whole table is written, so names left from an earlier, longer list are wiped.
  for (size_t i = 0; i < saving.name_list.size(); ++i) saving.name_list[i] = i < n ? names[i] : "";
  picture_show.listed = n;
  return n;
}

bool passes_filter(const std::string& name, const std::string& start, const std::string& stop,
                   bool random) {
  // Also turns away the emptied entries of deleted and renamed pictures.
  if (name.find(".BMP") == std::string::npos) return false;
  if (random) return true;
  // The name is cut to the length of each limit before comparing, so a stop name includes
  // everything that begins with it: with stop "AB", "ABC00.BMP" is compared as "AB" and passes. An
  // empty limit lets every name through.
  return name.substr(0, start.size()) >= start && name.substr(0, stop.size()) <= stop;
}

// Draws positions below count until each has come up once. For count 10 it gives up after 64 × 10
// + 1024 = 1664 repeated draws; for count 0 it returns an empty order without drawing.
std::vector<uint16_t> random_order(size_t count) {
  std::vector<uint16_t> order;
  std::vector<bool> taken(count, false);
  // The draw skips numbers already taken; the bound only keeps a poor
  // generator from looping for ever, the rest then follows in list order.
  size_t misses = 0;
  const size_t limit = 64 * count + 1024;
  while (order.size() < count && misses < limit) {
    const uint32_t r = random_below(static_cast<uint32_t>(count));
    if (taken[r]) {
      ++misses;
      continue;
    }
    taken[r] = true;
    order.push_back(static_cast<uint16_t>(r));
  }
  for (size_t i = 0; i < count; ++i)
    if (!taken[i]) order.push_back(static_cast<uint16_t>(i));
  return order;
}

// Cells run left to right, then down. In layout 36, cell 8 has i = 7, so x = (7 % 6) × 106 = 106
// and y = (7 / 6) × 80 = 80. Cell 0 is treated as cell 1, and layout 0 gives the screen corner.
void cell_corner(uint8_t layout, uint8_t mode, uint8_t p, int& x, int& y) {
  const int i = p > 0 ? p - 1 : 0;
  x = y = 0;
  switch (layout) {
    case 4: x = (i % 2) * 320; y = (i / 2) * 240; break;
    case 16: x = (i % 4) * 160; y = (i / 4) * 120; break;
    case 36: x = (i % 6) * 106; y = (i / 6) * 80; break;
    case 6: x = (i % 3) * 210; y = (i / 3) * 240; break;
    case 1:
      if (is_geostationary(mode)) y = 15;
      break;
    default: break;
  }
}

void open_rename_requests() {
  // A handle still open from before is closed first, as the assignment below would lose it.
  close_rename_requests();
  picture_show.rename_handle = dosio::create_file(kRenameFile);
}

void close_rename_requests() {
  // The handle is -1 while no file is open, so a second call does nothing.
  if (picture_show.rename_handle < 0) return;
  dosio::close_file(picture_show.rename_handle);
  picture_show.rename_handle = -1;
}

std::string rename_target(const std::string& directory, const std::string& new_name) {
  const bool has_ext = new_name.find(".BMP") != std::string::npos;
  // A name DOS cannot store as typed (too long, a path, a wildcard) would
  // end the program in the rename; such a request is left undone.
  if (!valid_file_name(new_name + "00" + (has_ext ? "" : ".BMP"))) return "";
  const std::string prefix = new_name.substr(0, 6);
  const TakenNumbers taken = list_numbers(directory, prefix);
  int k = first_free_number(taken, 2, 99);
  // With no free number the count goes on at 100, which makes the name longer; the finished name
  // is therefore checked once more below, and a name already on disk is refused.
  if (k < 0) k = 100;
  std::string target = new_name + number_text(k, 2);
  if (target.find(".BMP") == std::string::npos) target += ".BMP";
  if (!valid_file_name(target) || dos::exists(directory + target)) return "";
  return target;
}

// Works through the lines in the order they were noted and skips those that are malformed or whose
// old file is gone. Each rename is done before the next target is chosen, so two requests for "XY"
// see each other's result and get different numbers.
void carry_out_renames() {
  dosio::TextReader reader;
  if (!dosio::open_text(reader, kRenameFile)) return;
  std::vector<std::string> requests;
  for (std::string line; dosio::read_line(reader, line);) requests.push_back(line);
  dosio::close_text(reader);
  // The requests are carried out where the show found the pictures.
  const std::string& dir = picture_show.directory;
  for (const std::string& line : requests) {
    if (line.size() <= 1) continue;
    const size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    const std::string old_name = line.substr(0, semi), new_name = line.substr(semi + 1);
    if (old_name.empty() || new_name.empty()) continue;
    if (!valid_file_name(old_name) || !dos::exists(dir + old_name)) continue;
    const std::string target = rename_target(dir, new_name);
    if (target.empty()) continue;
    dosio::rename_file(dir + old_name, dir + target);
  }
  // Erased after the reader is closed, so that the requests are not carried out a second time.
  dosio::erase_file(kRenameFile);
}

void viewer_dialog_title() {
  text::clrscr();
  text_line(0, 1, version_text());
  text_line(0, 6, "Pause ON/OFF press <Space> bar");
  text_line(0, 10, "Show received pictures");
  text_line(0, 24, "EXIT press <Q> key");
}

// The caller's string is the preset and also receives the entry, even after Esc, when it comes
// back as typed and without the added "\". The preset length handed to the editor is capped at 25,
// the width of the field.
bool ask_directory(std::string& directory) {
  const std::string prompt = "PATH to BMP files ..................: ";
  directory = line_editor(5, 12, 25, static_cast<uint8_t>(std::min<size_t>(directory.size(), 25)), prompt,
                          directory, "", "\x01");
  if (line_key.ascii == kEsc) return false;
  directory = upcase_text(directory);
  // Callers join file names and patterns straight onto the path, so it has to end in "\". An empty
  // entry becomes "\"; testing empty() first keeps back() off an empty string.
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  text::gotoxy(5, 12);
  text::clreol();
  text::write(prompt + directory);
  return true;
}

// Counts files of any type, so a directory without a BMP file passes here and leads to an empty
// list later.
bool directory_has_files(const std::string& directory) {
  dos::SearchRec rec;
  return dos::find_first(directory + "*.*", dos::kAnyFile & ~(dos::kDirectory | dos::kVolume), rec) == 0;
}

std::string plain_answer(int column, int line, const std::string& prompt, const std::string& preset) {
  text::gotoxy(column, line);
  text::clreol();
  text::write(prompt + preset);
  // The cursor goes back to the first character of the preset, so typing starts on top of it.
  text::gotoxy(column + static_cast<int>(prompt.size()), line);
  std::string answer;
  for (;;) {
    uint8_t ch = 0, sc = 0;
    wait_key(ch, sc);
    if (ch == kEnter) break;
    if (ch == kBackspace) {
      if (!answer.empty()) {
        answer.pop_back();
        text::write("\b \b");
      }
    } else if (ch >= 32 && answer.size() < 78) {
      // The first character typed takes the place of the preset shown.
      if (answer.empty()) text::clreol();
      answer.push_back(static_cast<char>(ch));
      text::write_char(ch);
    }
  }
  // An answer deleted back to nothing also gives the preset, just as Enter alone does.
  return answer.empty() ? preset : answer;
}

// The dialog needs the text screen, so graphics are closed first and opened again on both ways
// out. Directory and layout are settled before the questions that depend on them, and the list is
// built before the random order, which needs its length.
void show_pictures(uint8_t source) {
  ShowState& s = picture_show;
  close_graphics();
  s.directory = show_directory_for(source, core.mode);
  viewer_dialog_title();
  if (!ask_directory(s.directory) || !directory_has_files(s.directory)) {
    open_graphics();
    return;
  }
  s.layout = ask_layout(core.mode);
  s.seconds = ask_seconds(s.layout);
  const std::string names = plain_answer(5, 18, "Show filename in top of picture Y/N : ", "N");
  // Any answer without an "n" or "N" in it counts as yes; the preset "N" means no.
  s.show_names = names.find_first_of("nN") == std::string::npos;
  text_line(0, 24, "Filename   RANDOM   or  *   show all pictures in directory in randomize");
  s.start_name = upcase_text(plain_answer(5, 20, "Start with filename ................: ", "-"));
  s.stop_name.clear();
  // A random show has no range, so the stop name stays empty and is not asked for. "*" is turned
  // into "RANDOM" just below, which leaves one spelling to test.
  if (s.start_name != "*" && s.start_name != "RANDOM")
    s.stop_name = upcase_text(plain_answer(5, 22, "Stop with filename .................: ",
                                           is_geostationary(core.mode) ? "-" : "Z"));
  if (s.start_name == "*") s.start_name = "RANDOM";
  s.random = s.start_name == "RANDOM";
  text_line(0, 24, "EXIT press <Q> key");
  // A directory whose files include no picture to show gives an empty list
  // and the show below ends at once, back to the calling screen.
  build_picture_list(0);
  // Emptied in every case, so a show in name order keeps no positions of an earlier random one.
  s.order.clear();
  if (s.random) {
    seed_random(random_show_seed());
    s.order = random_order(s.listed);
  }
  open_graphics();
  open_rename_requests();
  // The cell starts at 1 for each show; a value left from a larger grid could lie outside the new
  // layout.
  s.cell = 1;
  s.drawn = 0;
  s.last_drawn.clear();
  run_show();
}

}  // namespace vorda
