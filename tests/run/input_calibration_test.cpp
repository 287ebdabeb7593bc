// The timer-offset calibration screen (Alt+Z) on a one-second tick signal:
// each tick becomes a dot, one row per second. With the timer on frequency
// the dots stack up in one column; with the timer 200 ppm off they slant by
// 200 µs a row, about 0.13 of a sample step (1.56 ms).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/receive_support.h"

namespace run_test {
namespace {

// Rows painted before the run ends, and the first one measured: row 0
// starts wherever the painting started, not at a line start.
constexpr int kRows = 50;
constexpr int kFirstRow = 2;

struct Dots {
  std::vector<double> row, column;  // centre of the white dots, per row that has them
};

bool white(const synth::Picture& p, int x, int y) {
  const uint8_t* c = p.at(x, y);
  return c[0] > 240 && c[1] > 240 && c[2] > 240;
}

Dots find_dots(const synth::Picture& p) {
  Dots d;
  for (int y = kFirstRow; y < kRows; ++y) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < p.width; ++x)
      if (white(p, x, y)) {
        sum += x;
        ++n;
      }
    if (n > 0) {
      d.row.push_back(y);
      d.column.push_back(sum / n);
    }
  }
  return d;
}

// Least-squares slope in columns per row.
double slope(const Dots& d) {
  const double n = static_cast<double>(d.row.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < d.row.size(); ++i) {
    sx += d.row[i];
    sy += d.column[i];
    sxx += d.row[i] * d.row[i];
    sxy += d.row[i] * d.column[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double max_residual(const Dots& d, double k) {
  double mean_row = 0, mean_col = 0;
  for (size_t i = 0; i < d.row.size(); ++i) {
    mean_row += d.row[i];
    mean_col += d.column[i];
  }
  mean_row /= static_cast<double>(d.row.size());
  mean_col /= static_cast<double>(d.row.size());
  double worst = 0;
  for (size_t i = 0; i < d.row.size(); ++i)
    worst = std::max(worst, std::fabs(d.column[i] - (mean_col + k * (d.row[i] - mean_row))));
  return worst;
}

Result calibrate_on(double ppm, const std::string& name) {
  synth::Options opt;
  opt.sample_rate = 11025;
  opt.lead_silence_s = 0.3;
  opt.rate_error_ppm = ppm;
  synth::ModeOptions mo;
  mo.tick_seconds = kRows + 20;
  // The receiver tuned so that the 1000 Hz tick sounds at the 1200 Hz of
  // the interface's sync detector.
  mo.tick_hz = 1200;
  mo.tick_burst_s = 0.005;
  const receive::Recording rec =
      receive::record(name, "tick", synth::Picture(1, 1), opt, mo);
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 9;  // no receive screen: the dispatcher reads the keys
  // Alt+Z after the banner, then a key to end the 25-tick wait.
  r.keys = {"3.0 Alt+Z", "+1.0 Space"};
  r.args = {"--audio-in", rec.wav, "--until", std::to_string(4.5 + kRows + 1)};
  return run_program(r);
}

TEST(CalibrationRun, TimerOnFrequencyStacksTheTicks) {
  const Result out = calibrate_on(0, "calibration_0ppm");
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::Picture screen = receive::screen_of(out);
  const Dots d = find_dots(screen);
  ASSERT_GE(d.row.size(), static_cast<size_t>(kRows - kFirstRow - 2));
  const double k = slope(d);
  std::printf("[ figure   ] calibration on frequency: %.4f columns per row, column %.1f\n", k,
              d.column.front());
  // 20 ticks of 59659 counts are 0.99999 s: 0.006 columns a row of its own.
  EXPECT_NEAR(k, 0.0, 0.02);
  EXPECT_LT(max_residual(d, k), 2.0);
  // The grid shows through as dots on every 21st column.
  const uint8_t* grid = screen.at(21, 10);
  EXPECT_GT(grid[1], 200);  // the second grid column is green
  EXPECT_LT(grid[0], 50);
}

TEST(CalibrationRun, TimerOff200PpmSlantsTheTicks) {
  const Result out = calibrate_on(200, "calibration_200ppm");
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const Dots d = find_dots(receive::screen_of(out));
  ASSERT_GE(d.row.size(), static_cast<size_t>(kRows - kFirstRow - 2));
  const double k = slope(d);
  std::printf("[ figure   ] calibration 200 ppm off: %.4f columns per row\n", k);
  // A tick 200 µs later every second, at 640 samples a second.
  EXPECT_NEAR(k, 200e-6 * 640, 0.025);
  EXPECT_LT(max_residual(d, k), 2.0);
}

}  // namespace
}  // namespace run_test
