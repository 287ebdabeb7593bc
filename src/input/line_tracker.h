// Following another station's line period: the leading edges of its sync
// pulses, seen in the samples of a receive loop, measured against the line
// clock, and the reload that keeps the line clock on them.
//
// The line clock runs free at a fixed reload; a sender whose line lasts a
// little longer or shorter, or a sound card whose clock is off, makes every
// line start drift by the same amount against the signal, and the picture
// slants. The tracker fits a straight line through the edges' positions
// (every line's, as far as they are seen), which gives the sender's line
// period and the clock's phase against it, and proposes for every line the
// reload that follows the period and pulls the phase back to where the
// sync-line routine puts it. Edges far from the fitted line (noise, a missed
// pulse) are left out of the fit.
//
// It never moves a clock that is already right: a signal whose edges keep
// their place gets its nominal reload back, line for line.
//
// Time is counted in timer input clocks from the start of the current line;
// a sample's time follows from its column, because the pixel clock takes a
// sample whenever the running count passes a multiple of the pixel step (in
// timer mode 3 the count runs down twice a tick, so every half tick begins
// with a sample and the step before the next reload is a short one).
#pragma once
#include <array>
#include <cstdint>

namespace vorda {

class LineTracker {
 public:
  // How far before the line start the sync-line routine leaves an edge:
  // it starts the line clock 3 ms after the edge.
  static constexpr double kEdgeLeadSeconds = 0.003;

  // A new picture at the given reload (counts per tick), ticks per line
  // and pixel step. Everything measured before is dropped.
  void begin(uint16_t reload, uint8_t ticks_per_line, uint16_t pixel_step);
  bool active() const { return ticks_ > 0; }

  // The line clock was started again on a sync edge (the sync-line
  // routine, the start after a mode detection), with reload_now: a new
  // line whose phase counts as right; the period found so far stays.
  void rephase(uint16_t reload_now);

  // One sample of the current line at `column` (0 for the sample that saw
  // the line start, then 1, 2, ...) with the interface's sync indication.
  // Returns the reload to put in force when the line's decision is due,
  // 0 otherwise. `manual` is what the user added to the reload since the
  // picture began (the RX timer offset keys): it is passed on unchanged.
  // With `steer` false the edges are measured all the same, but nothing is
  // proposed (the clock runs free).
  uint16_t sample(uint16_t column, bool sync, int32_t manual, bool steer);

  // The caller put `reload` in force itself (without a restart).
  void reload_set(uint16_t reload);

  // The line clock began a new line.
  void line_start();

  // Lines in a row without a sync edge where one belongs, and whether the
  // picture had enough of them before that to count as one that started.
  uint16_t lines_without_sync() const { return missed_in_row_; }
  uint16_t lines_with_sync() const { return measured_; }

  // The sender's line period found, as a reload (counts per tick); 0 while
  // too few edges were seen.
  double period_reload() const;

  // The time of a sample at `column` of a line at reload n and pixel
  // step s, in timer input clocks from the line start.
  static double sample_time(uint32_t column, uint32_t n, uint32_t s);

 private:
  struct Point {
    int32_t line;    // lines since begin()
    int32_t segment; // phase segment (a new one at every rephase)
    double pos;      // edge position against the uncorrected clock
  };
  static constexpr int kPoints = 256;
  static constexpr int kEdges = 8;

  struct Fit {
    int n = 0;
    double slope = 0, sxx = 0;
    bool current = false;  // the current phase segment had points
    double current_line = 0, current_pos = 0;
  };
  // The joint fit of the points in use with lines from..to-1; leaves each
  // point's distance from it in residual_.
  Fit joint_fit(const std::array<bool, kPoints>& use, int32_t from_line, int32_t to_line) const;

  uint16_t decide(int32_t manual, bool steer);
  void fit();
  double expected_edge() const;
  double step_clocks() const;

  // Set-up.
  uint32_t reload_ = 0;     // nominal reload
  uint8_t ticks_ = 0;
  uint16_t step_ = 0;
  double lead_ = 0;         // clocks before the line start of a right edge
  double decide_at_ = 0;    // clocks after the line start the line is decided
  uint16_t decide_column_ = 0;

  // The current line.
  int32_t line_ = 0;
  uint32_t in_force_ = 0;   // reload last proposed
  double fraction_ = 0;     // what the integer reloads still owe
  bool decided_ = false;
  bool last_sync_ = false;
  uint16_t off_run_ = 0;    // samples since the sync indication went off
  // Edges near the line boundary: those at the end of the previous line
  // (negative times) and those so far in this one.
  std::array<double, kEdges> edges_{};
  int edge_count_ = 0;
  std::array<double, kEdges> tail_{};
  int tail_count_ = 0;

  // Phase bookkeeping: what the clock has added against the nominal reload
  // since the segment began.
  int32_t segment_ = 0;
  double added_ = 0;      // everything, the user's offset included
  double added_own_ = 0;  // only what the tracker added
  int32_t manual_in_force_ = 0;

  // The fit.
  std::array<Point, kPoints> points_{};
  mutable std::array<double, kPoints> residual_{};
  int point_count_ = 0;
  int point_next_ = 0;
  bool have_slope_ = false;
  double slope_ = 0;        // clocks per line against the nominal line
  bool phase_fit_ = false;  // the current segment has points
  double fit_line_ = 0;     // their mean line and mean position
  double fit_intercept_ = 0;
  double spread_ = 0;       // robust spread of the points about the fit
  int fitted_ = 0;
  bool phase_known_ = false;

  uint16_t measured_ = 0;
  uint16_t missed_in_row_ = 0;
};

}  // namespace vorda
