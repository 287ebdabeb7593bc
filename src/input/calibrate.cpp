// Timer-offset calibration screen.
#include "input/calibrate.h"

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "pc/bios.h"
#include "pc/graph.h"

namespace vorda {

namespace {

constexpr uint16_t kGridColours[3] = {kRed, kGreen, kBlue};

void yellow_text(int x, int y, const char* text) {
  pc::graph::set_colour(RealDrawColor(rgb15(31, 31, 0)));
  pc::graph::out_text_xy(x, y, text);
}

int centred(const char* text) { return (W() - pc::graph::text_width(text)) / 2; }

}  // namespace

void calibrate_timer_offset() {
  open_graphics();
  modes.ticks_per_line = kCalibrationTicksPerLine;
  set_line_clock(kCalibrationReload);
  modes.rx_offset = 0;
  modes.lpm = kCalibrationLpm;
  set_pixel_step();

  yellow_text(30, 10, "For adjustmed timeroffset");
  yellow_text(30, 30, "Tune your receiver on a 1 secound signal-");
  yellow_text(30, 45, "transmitter f.ex. WWV, on 2.5, 5, 10 MHz or ect.");
  yellow_text(30, 60, "Continiue then press any key");
  wait_seconds(25);

  const int w = W();
  const int h = H();
  for (;;) {
    pc::graph::clear_device();
    int colour_index = 0;
    for (int x = 0; x <= w; x += kCalibrationGrid) {
      pc::graph::set_colour(RealDrawColor(kGridColours[colour_index]));
      colour_index = (colour_index + 1) % 3;
      pc::graph::line(x, 0, x, h - 80);
    }

    const char* plus = "(+) factor  -------->";
    const char* exit_text = "EXIT then press <Q> or <Esc>";
    yellow_text(0, h - 70, "<--------  (-) factor");
    yellow_text(w - pc::graph::text_width(plus), h - 70, plus);
    yellow_text(w / 2 - 21, h - 70, "-> 5 <-");
    yellow_text(centred(exit_text), h - 40, exit_text);

    // One row per second: every sample shows the sync indication, and the
    // grid shows through as dots on the columns it crosses.
    int x = 0;
    int y = 0;
    colour_index = 0;
    while (!pc::key_waiting() && y <= h - 80) {
      wait_pixel();
      pc::graph::put_pixel(x, y, RealColor(sync_present() ? kWhite : kBlack));
      if (x % kCalibrationGrid == 0) {
        pc::graph::put_pixel(x, y, RealColor(kGridColours[colour_index]));
        colour_index = (colour_index + 1) % 3;
      }
      ++x;
      if (line_tick()) {
        ++y;
        x = 0;
        colour_index = 0;
      }
    }

    const char* again = "Continiue then press any key";
    yellow_text(centred(again), h - 10, again);
    read_key_extended();
    if (core.key_ch == 27 || core.key_ch == 'q' || core.key_ch == 'Q') break;
  }
  close_graphics();
}

}  // namespace vorda
