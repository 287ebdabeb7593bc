// The weather movie: the geostationary pictures whose names begin with
// "MOV" played one after another, drawn on the hidden one of two display
// pages and then shown whole, over and over until the operator stops it.
#pragma once
#include <cstdint>

namespace vorda {

// How long each picture of the movie stays on the screen at least. Drawing
// costs the virtual PC no time, so without it the pictures would pass as
// fast as the host can draw them.
inline constexpr int kMovieFrameMs = 500;

struct MovieState {
  uint32_t frames = 0;   // pictures drawn by the last movie
  uint32_t passes = 0;   // passes begun
  void reset() { *this = MovieState{}; }
};
extern MovieState movie;

// Alt+L on the geostationary screen; nothing outside mode 7. Returns in
// graphics mode with page 0 active and visible and the screen cleared.
void show_movie();

}  // namespace vorda
