/*
 * Plays the chosen pictures in a loop by drawing each on the hidden display page and then making
 * that page the visible one. show_movie asks for directory and name range in text mode, opens
 * graphics, fills saving.name_list and hands over to play, which sends each matching name to
 * movie_picture until a key ends it. Directory and list live in the state shared with the picture
 * show, so the directory must be set before the list is built.
 */
#include "viewers/movie.h"

#include <string>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "viewers/draw.h"
#include "viewers/show.h"

namespace vorda {

MovieState movie;

namespace {

namespace graph = pc::graph;

constexpr uint8_t kEsc = 27;
constexpr uint16_t kTitleColour = 30;

[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("movie", [] {
    return "movie_frames=" + std::to_string(movie.frames) +
           "\nmovie_passes=" + std::to_string(movie.passes) +
           "\nactive_page=" + std::to_string(graph::active_page()) +
           "\nvisual_page=" + std::to_string(graph::visual_page()) + "\n";
  });
  return true;
}();

void centred(int y, const std::string& s) {
  graph::out_text_xy((W() - graph::text_width(s)) / 2, y, s);
}

// The title stands on both pages, so it does not come and go with the pages.
void movie_titles() {
  // Page 0 comes last, so it is the active page when the titles are done.
  for (int page = 1; page >= 0; --page) {
    graph::set_active_page(page);
    set_draw_colour(kTitleColour);
    graph::set_text_style(graph::default_font, graph::horiz_dir, 2);
    centred(H() - 50, "SHOW WEATHER PICTURES IN MOVIE");
    graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
    set_draw_colour(kWhite);
    centred(H() - 24, "EXIT press <Q> key or <Esc> key");
  }
}

void hold(int ms) {
  for (int t = 0; t < ms && !pc::key_waiting(); t += 10) pc::delay(10);
}

// The page the next picture is drawn on: the one not shown.
int hidden_page() { return 1 - graph::visual_page(); }

enum class After { next, end };

After movie_picture(const std::string& file, bool first_of_pass) {
  // Drawn out of sight, then shown whole.
  graph::set_active_page(hidden_page());
  draw_unscaled(0, 0, 7, file);
  graph::set_visual_page(graph::active_page());
  ++movie.frames;
  // The first picture of a pass stands 1000 ms longer, 1500 ms in all with kMovieFrameMs; a key
  // pressed in that extra second is acted on only afterwards.
  if (first_of_pass) pc::delay(1000);
  hold(kMovieFrameMs);
  if (!pc::key_waiting()) return After::next;
  read_key();
  // After Space ends the pause, core.key_ch holds ' ', so the test below fails and the movie goes
  // on.
  if (core.key_ch == ' ' && pause_show()) return After::end;
  if (core.key_ch == kEsc || core.key_ch == 'q' || core.key_ch == 'Q') return After::end;
  return After::next;
}

void play(const std::string& start, const std::string& stop) {
  const size_t n = picture_show.listed;
  for (;;) {
    ++movie.passes;
    graph::set_active_page(hidden_page());
    set_fill_colour(kBlack);
    graph::bar(0, 0, 250, 250);
    pc::delay(250);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      const std::string& name = saving.name_list[i];
      if (!passes_filter(name, start, stop, false)) continue;
      const bool first = !any;
      any = true;
      if (movie_picture(picture_show.directory + name, first) == After::end) return;
    }
    // Keys are read only in movie_picture, so a pass without a matching name has to end the loop
    // here.
    if (!any) return;
  }
}

}  // namespace

void show_movie() {
  if (!is_geostationary(core.mode)) return;
  close_graphics();
  ShowState& s = picture_show;
  s.directory = config.movingfiler;
  viewer_dialog_title();
  if (!ask_directory(s.directory) || !directory_has_files(s.directory)) {
    open_graphics();
    return;
  }
  const std::string start = upcase_text(plain_answer(5, 14, "Start with filename ................: ", "MOV"));
  const std::string stop = upcase_text(plain_answer(5, 16, "Stop with filename .................: ", "MOV"));
  open_graphics();
  movie_titles();
  build_picture_list(1);
  movie.frames = 0;
  movie.passes = 0;
  s.movie_running = true;
  open_rename_requests();
  play(start, stop);
  // Closed before carry_out_renames opens the same file for reading; play writes no requests, so
  // that call just removes the empty file.
  close_rename_requests();
  s.movie_running = false;
  carry_out_renames();
  graph::set_active_page(0);
  graph::set_visual_page(0);
  graph::clear_device();
}

}  // namespace vorda
