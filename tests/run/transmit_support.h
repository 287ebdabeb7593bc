// Shared pieces of the transmit runs: the pixel slot the engines keep, and
// the sent picture cut and turned to be compared with what came back.
#pragma once
#include <cmath>

#include "run/receive_support.h"

namespace run_test::transmit {

// The pixel wait's slot averaged over a half turn of the line clock:
// reload / 2 timer clocks shared by its steps, the short one after the
// reload included (seconds).
inline double average_slot(double reload, double divisor) {
  return reload / 2 / std::ceil(reload / divisor) / 1193182.0;
}

// count rows of p from row first, width columns from the left (all when -1).
inline synth::Picture rows(const synth::Picture& p, int first, int count, int width = -1) {
  if (width < 0) width = p.width;
  synth::Picture out(width, count);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* v = p.at(x, first + y);
      out.set(x, y, v[0], v[1], v[2]);
    }
  return out;
}

// The picture as colour fax: rows red, green, blue in whichever turn the
// receiver started its triples.
inline synth::Picture turned(const synth::Picture& p, int k) {
  synth::Picture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* v = p.at(x, y);
      out.set(x, y, v[(0 + k) % 3], v[(1 + k) % 3], v[(2 + k) % 3]);
    }
  return out;
}

// The turn of the colours that fits best at the given geometry, then the
// comparison with the scales searched in that turn only.
inline synth::CompareResult best_turn(const synth::Picture& sent, const synth::Picture& got,
                                      synth::CompareOptions co, bool colour) {
  const double search = co.scale_search;
  co.scale_search = 0;
  int best = 0;
  double best_psnr = -1;
  for (int k = 0; k < (colour ? 3 : 1); ++k) {
    const double psnr = synth::compare_pictures(turned(sent, k), got, co).psnr;
    if (psnr > best_psnr) {
      best_psnr = psnr;
      best = k;
    }
  }
  co.scale_search = search;
  return synth::compare_pictures(turned(sent, best), got, co);
}

}  // namespace run_test::transmit
