#include "input/line_tracker.h"

#include <algorithm>
#include <cmath>

#include "input/sampling.h"

namespace vorda {

namespace {

constexpr double kClocksPerSecond = kTimerHz;
// The line is decided this long after it began: late enough for an edge
// that comes a little after the line start, early enough that the new
// reload rules nearly the whole line.
constexpr double kDecideSeconds = 0.006;
// Edges searched this far around the expected place: wide while the
// period is not known yet, narrower once the fit stands on enough lines.
constexpr double kWideGateSeconds = 0.005;
constexpr double kNarrowGateSeconds = 0.0025;
constexpr int kNarrowAfter = 6;
// Edges older than this before the line start are of no use.
constexpr double kTailSeconds = 0.012;
// The fit's slope is used from this many points on; with fewer a single
// edge quantized to a sample would pass for a period.
constexpr int kSlopeAfter = 3;
constexpr double kSlopeSigmas = 4.0;
// The two halves' slopes within this ratio of each other.
constexpr double kHalvesAgree = 0.33;
// The spread of an edge quantized to whole samples.
constexpr double kQuantizationSamples = 0.5;
// The phase is pulled back by this share of its error each line, at most
// this many samples a line; errors within the dead band (a little more than
// half a sample: where a right edge falls depends on the sampling phase)
// are left alone.
constexpr double kPhaseGain = 0.35;
constexpr double kPhaseMaxSamples = 1.0;
constexpr double kDeadBandSamples = 1.0;
// Sender and sound card together stay well within this.
constexpr double kLargestPpm = 1500;
// A period closer than this to the clock's is left to the phase: a few ppm
// move the picture by less than a sample over its whole length, and an edge
// that a picture's content moves a little would pass for such a period.
constexpr double kSmallestPpm = 10;

}  // namespace

double LineTracker::sample_time(uint32_t column, uint32_t n, uint32_t s) {
  if (s == 0) return 0;
  const uint32_t even = n & ~1u;
  const uint32_t top = even / s;  // the quotient a half tick begins with
  const uint32_t per_half = top + 1;
  const uint32_t half = column / per_half;
  const uint32_t k = column % per_half;
  double t = half * (n / 2.0);
  if (k > 0) t += (static_cast<double>(even) - static_cast<double>(top - k + 1) * s) / 2.0;
  return t;
}

double LineTracker::step_clocks() const { return step_ / 2.0; }

void LineTracker::begin(uint16_t reload, uint8_t ticks_per_line, uint16_t pixel_step) {
  *this = LineTracker{};
  if (reload == 0 || ticks_per_line == 0 || pixel_step == 0) return;
  reload_ = reload;
  ticks_ = ticks_per_line;
  step_ = pixel_step;
  in_force_ = reload;
  lead_ = kEdgeLeadSeconds * kClocksPerSecond;
  decide_at_ = kDecideSeconds * kClocksPerSecond;
  uint16_t c = 0;
  while (c < 4000 && sample_time(c, reload_, step_) < decide_at_) ++c;
  decide_column_ = c;
  off_run_ = 0xFFFF;
}

void LineTracker::rephase(uint16_t reload_now) {
  if (!active()) return;
  ++segment_;
  ++line_;
  added_ = 0;
  added_own_ = 0;
  in_force_ = reload_now;
  manual_in_force_ = static_cast<int32_t>(reload_now) - static_cast<int32_t>(reload_);
  fraction_ = 0;
  decided_ = false;
  edge_count_ = 0;
  tail_count_ = 0;
  phase_known_ = true;
  // The clock starts inside the pulse it was started on: that one is no
  // new edge.
  last_sync_ = true;
  off_run_ = 0;
}

void LineTracker::line_start() {
  if (!active()) return;
  const double length = static_cast<double>(ticks_) * in_force_;
  added_ += length - static_cast<double>(ticks_) * reload_;
  added_own_ += length - static_cast<double>(ticks_) * (static_cast<double>(reload_) + manual_in_force_);
  tail_count_ = 0;
  for (int i = 0; i < edge_count_; ++i) {
    const double t = edges_[i] - length;
    if (t >= -kTailSeconds * kClocksPerSecond && tail_count_ < kEdges) tail_[tail_count_++] = t;
  }
  edge_count_ = 0;
  ++line_;
  decided_ = false;
}

uint16_t LineTracker::sample(uint16_t column, bool sync, int32_t manual, bool steer) {
  if (!active()) return 0;
  if (sync && !last_sync_ && off_run_ >= 2) {
    const double now = sample_time(column, in_force_, step_);
    const double before = column > 0 ? sample_time(column - 1u, in_force_, step_) : now - step_clocks();
    const double t = (now + before) / 2;
    if (edge_count_ < kEdges) {
      edges_[edge_count_++] = t;
    } else {
      // A noisy line: the latest edges are the ones near the next line start.
      std::rotate(edges_.begin(), edges_.begin() + 1, edges_.end());
      edges_[kEdges - 1] = t;
    }
  }
  off_run_ = sync ? 0 : static_cast<uint16_t>(std::min<int>(off_run_ + 1, 0xFFFF));
  last_sync_ = sync;
  if (decided_ || column < decide_column_) return 0;
  decided_ = true;
  return decide(manual, steer);
}

void LineTracker::reload_set(uint16_t reload) {
  if (!active()) return;
  in_force_ = reload;
  manual_in_force_ = static_cast<int32_t>(reload) - static_cast<int32_t>(reload_);
  fraction_ = 0;
}

double LineTracker::expected_edge() const {
  // Where this line's edge should be, against the line start: on the fit
  // when the current phase segment has points, else where the rephase put
  // it (moved by what the manual offset added since).
  const double manual_drift = added_ - added_own_;
  if (phase_fit_) return fit_intercept_ + slope_ * (line_ - fit_line_) - added_;
  return -lead_ - manual_drift;
}

uint16_t LineTracker::decide(int32_t manual, bool steer) {
  // This line's edge: the one nearest to where it is expected.
  if (phase_known_) {
    const double expect = expected_edge();
    const double gate =
        (fitted_ >= kNarrowAfter ? std::max(kNarrowGateSeconds * kClocksPerSecond, 4 * spread_)
                                 : kWideGateSeconds * kClocksPerSecond);
    double best = 0, best_d = gate;
    bool found = false;
    auto consider = [&](double t) {
      const double d = std::fabs(t - expect);
      if (d <= best_d) {
        best_d = d;
        best = t;
        found = true;
      }
    };
    for (int i = 0; i < tail_count_; ++i) consider(tail_[i]);
    for (int i = 0; i < edge_count_; ++i) consider(edges_[i]);
    if (found) {
      points_[point_next_] = Point{line_, segment_, best + added_};
      point_next_ = (point_next_ + 1) % kPoints;
      point_count_ = std::min(point_count_ + 1, kPoints);
      if (measured_ < 0xFFFF) ++measured_;
      missed_in_row_ = 0;
    } else if (missed_in_row_ < 0xFFFF) {
      ++missed_in_row_;
    }
  }
  fit();
  if (!steer) return 0;

  // The line's length: the sender's period, the user's offset on top, and
  // a share of the phase error.
  const double nominal = static_cast<double>(ticks_) * reload_;
  double length = nominal + static_cast<double>(ticks_) * manual;
  if (have_slope_) length += slope_;
  if (phase_fit_) {
    // The phase against the target, leaving out what the manual offset
    // moved on purpose.
    const double phase = fit_intercept_ + slope_ * (line_ - fit_line_) - added_own_ + lead_;
    const double band = kDeadBandSamples * step_clocks();
    if (std::fabs(phase) > band) {
      const double most = kPhaseMaxSamples * step_clocks();
      length += std::clamp(kPhaseGain * phase, -most, most);
    }
  }
  const double per_tick = length / ticks_ + fraction_;
  long r = std::lround(per_tick);
  r = std::clamp<long>(r, 1, 65535);
  fraction_ = per_tick - static_cast<double>(r);
  // Nothing owed is carried for ever: a clamp would otherwise pile it up.
  fraction_ = std::clamp(fraction_, -1.0, 1.0);
  manual_in_force_ = manual;
  if (static_cast<uint32_t>(r) == in_force_) return 0;
  in_force_ = static_cast<uint32_t>(r);
  return static_cast<uint16_t>(r);
}

LineTracker::Fit LineTracker::joint_fit(const std::array<bool, kPoints>& use, int32_t from_line,
                                        int32_t to_line) const {
  // One slope, one intercept per phase segment.
  struct Seg {
    int32_t id;
    double n, sl, sp;
  };
  std::array<Seg, 8> segs{};
  int nseg = 0;
  auto seg_of = [&](int32_t id) -> Seg* {
    for (int s = 0; s < nseg; ++s)
      if (segs[s].id == id) return &segs[s];
    if (nseg == static_cast<int>(segs.size())) return nullptr;
    segs[nseg] = Seg{id, 0, 0, 0};
    return &segs[nseg++];
  };
  auto wanted = [&](int i) {
    return use[i] && points_[i].line >= from_line && points_[i].line < to_line && seg_of(points_[i].segment);
  };
  Fit f;
  for (int i = 0; i < point_count_; ++i) {
    if (!wanted(i)) continue;
    Seg* s = seg_of(points_[i].segment);
    s->n += 1;
    s->sl += points_[i].line;
    s->sp += points_[i].pos;
    ++f.n;
  }
  double sxy = 0;
  for (int i = 0; i < point_count_; ++i) {
    if (!wanted(i)) continue;
    const Seg* s = seg_of(points_[i].segment);
    const double dl = points_[i].line - s->sl / s->n;
    f.sxx += dl * dl;
    sxy += dl * (points_[i].pos - s->sp / s->n);
  }
  const double largest = kLargestPpm * 1e-6 * static_cast<double>(ticks_) * reload_;
  f.slope = f.sxx > 0 ? std::clamp(sxy / f.sxx, -largest, largest) : 0;
  for (int s = 0; s < nseg; ++s)
    if (segs[s].id == segment_) {
      f.current = true;
      f.current_line = segs[s].sl / segs[s].n;
      f.current_pos = segs[s].sp / segs[s].n;
    }
  // Where each point lies off the line (for the spread and the outliers).
  for (int i = 0; i < point_count_; ++i) {
    if (!wanted(i)) continue;
    const Seg* s = seg_of(points_[i].segment);
    const double off = points_[i].pos - (s->sp / s->n + f.slope * (points_[i].line - s->sl / s->n));
    residual_[i] = std::fabs(off);
  }
  return f;
}

void LineTracker::fit() {
  // Twice: the second time without the points the first fit puts far off.
  have_slope_ = false;
  slope_ = 0;
  phase_fit_ = false;
  fitted_ = 0;
  if (point_count_ == 0) return;
  std::array<bool, kPoints> keep{};
  for (int i = 0; i < point_count_; ++i) keep[i] = true;
  const int32_t all_from = INT32_MIN, all_to = INT32_MAX;
  Fit f;
  for (int pass = 0; pass < 2; ++pass) {
    f = joint_fit(keep, all_from, all_to);
    std::array<double, kPoints> sorted{};
    int n = 0;
    for (int i = 0; i < point_count_; ++i)
      if (keep[i]) sorted[n++] = residual_[i];
    if (n == 0) return;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    spread_ = 1.4826 * sorted[n / 2];
    if (pass == 1) break;
    const double limit = std::max(3.5 * spread_, 2.0 * step_clocks());
    bool dropped = false;
    for (int i = 0; i < point_count_; ++i)
      if (keep[i] && residual_[i] > limit) {
        keep[i] = false;
        dropped = true;
      }
    if (!dropped) break;
  }
  fitted_ = f.n;
  if (f.current) {
    phase_fit_ = true;
    fit_line_ = f.current_line;
    fit_intercept_ = f.current_pos;
  }
  // The slope counts only where it stands out of its own uncertainty (edges
  // are quantized to a sample), is more than a few ppm, and the earlier and
  // the later half of the lines agree on it: an edge that the picture's
  // content moves for a stretch of lines (the box's pulse edge leans a
  // little towards the tone before it) makes a slope of one half alone.
  const double sigma = std::max(spread_, kQuantizationSamples * step_clocks());
  const double smallest = kSmallestPpm * 1e-6 * static_cast<double>(ticks_) * reload_;
  if (f.n < kSlopeAfter || f.sxx <= 0 || std::fabs(f.slope) <= kSlopeSigmas * sigma / std::sqrt(f.sxx) ||
      std::fabs(f.slope) <= smallest)
    return;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int i = 0; i < point_count_; ++i)
    if (keep[i]) {
      lo = std::min(lo, points_[i].line);
      hi = std::max(hi, points_[i].line);
    }
  const int32_t middle = lo + (hi - lo + 1) / 2;
  const Fit early = joint_fit(keep, all_from, middle);
  const Fit late = joint_fit(keep, middle, all_to);
  const bool agree = early.sxx > 0 && late.sxx > 0 && (early.slope > 0) == (f.slope > 0) &&
                     (late.slope > 0) == (f.slope > 0) &&
                     std::min(std::fabs(early.slope), std::fabs(late.slope)) >=
                         kHalvesAgree * std::max(std::fabs(early.slope), std::fabs(late.slope));
  if (!agree) return;
  have_slope_ = true;
  slope_ = f.slope;
  // The phase on the line of this slope.
  if (f.current) fit_intercept_ = f.current_pos;
}

double LineTracker::period_reload() const {
  if (!have_slope_ || ticks_ == 0) return 0;
  return reload_ + slope_ / ticks_;
}

}  // namespace vorda
