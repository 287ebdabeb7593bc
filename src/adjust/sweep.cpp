// The graphics screens: the test-tone sweeps of both interfaces and the
// AM part's oscilloscope trace.
#include <array>
#include <cstdio>

#include "adjust/adjust.h"
#include "adjust/base.h"
#include "adjust/io.h"
#include "adjust/screens.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/ports.h"
#include "pc/textscreen.h"

namespace voradj {

namespace g = pc::graph;

namespace {

// The 16 colours of the VGA mode.
enum : uint16_t {
  kBlack = 0, kGreen = 2, kCyan = 3, kRed = 4, kLightGray = 7, kDarkGray = 8, kLightGreen = 10,
  kLightRed = 12, kWhite = 15
};

// The colour stays set until the next call, so each drawing step here sets its own before it
// draws.
void colour(uint16_t c) { g::set_colour(c); }
void fill(int x1, int y1, int x2, int y2, uint16_t c) {
  g::set_fill_style(1, c);
  g::bar(x1, y1, x2, y2);
}
void text_at(int x, int y, const std::string& s, uint16_t c) {
  colour(c);
  g::out_text_xy(x, y, s);
}
// The size is doubled before text_width measures the string, as the width depends on the current
// style, and goes back to 1 because centred and text_at use whatever size is set.
void centred_big(int y, const std::string& s) {
  g::set_text_style(g::default_font, g::horiz_dir, 2);
  text_at((g::max_x() - g::text_width(s)) / 2, y, s, kWhite);
  g::set_text_style(g::default_font, g::horiz_dir, 1);
}
void centred(int y, const std::string& s, uint16_t c) {
  text_at((g::max_x() - g::text_width(s)) / 2, y, s, c);
}

// Whether the interface said anything during one pass: a status other
// than all lines high, or a sync line that moved.
struct AnswerWatch {
  // Callers keep one watch for a whole pass. Status 0xFF throughout with an unchanging sync leaves
  // this false.
  bool answered = false;
  // -1 means no reading yet. Callers pass 0 or 1, so the first reading replaces it and is then
  // compared with itself, which cannot count as a movement.
  int first_sync = -1;
  void see(uint8_t status, int sync) {
    if (status != 0xFF) answered = true;
    if (first_sync < 0) first_sync = sync;
    if (sync != first_sync) answered = true;
  }
};

// ---------------------------------------------------------------- VORDA

constexpr int kVordaTop = 70;
// Three hertz share a column: 800 Hz is column 0, 900 Hz column 33 and 2600 Hz column 600. The
// scale and the sweep both use this, so they must change together.
int column_of(int f) { return (f - 800) / 3; }

void vorda_scale() {
  const int mx = g::max_x(), my = g::max_y();
  g::clear_device();
  g::set_text_style(g::default_font, g::horiz_dir, 1);
  for (int k = 1; k <= 16; ++k) {
    const int y = my - 24 * k;
    colour(kDarkGray);
    g::line(35, y, mx - 40, y);
    // Lines lie 24 pixels apart and the sweep draws 12 pixels per level, so each line is worth two
    // levels: k = 1 is labelled 0 and k = 16 is labelled 30.
    const std::string label = std::to_string(2 * (k - 1));
    text_at(5, y - 4, label, kLightGray);
    text_at(mx - 32, y - 4, label, kLightGray);
  }
  text_at(mx - 50, my - 20, "Hz", kLightGray);
  text_at(mx / 2, 1, "Hz", kLightGray);
  for (int f = 800; f <= 2600; f += 100) {
    const int x = column_of(f);
    colour(kDarkGray);
    g::line(x, kVordaTop, x, my - 24);
    if ((f - 800) % 300 == 0) {
      const std::string s = std::to_string(f);
      // At 800 Hz the column is 0 and a centred label would start left of the screen, so it is
      // held at 0.
      const int tx = std::max(0, x - g::text_width(s) / 2);
      text_at(tx, my - 20, s, kLightGray);
      text_at(tx, 17, s, kLightGray);
    }
  }
  // Where a good interface's answer lies: the sync band, the ramp of the
  // picture band and the white above it.
  fill(105, 70, 161, 450, kRed);
  // Each step is two columns wide and 2.9 pixels higher. The last, i = 127, is 368 pixels high at
  // column 484, which column_of gives to about 2252 Hz; the first, column 230, is about 1490 Hz.
  for (int i = 0; i < 128; ++i) {
    const int h = static_cast<int>(2.9 * i);
    fill(230 + 2 * i, my - 24 - h, 231 + 2 * i, my - 24, kRed);
  }
  fill(488, 81, 600, 453, kRed);
  fill(400, 47, 575, 60, kLightGreen);
  text_at(400, 50, "<-- Adjust with P1 -->", kBlack);
  fill(175, 470, 350, 480, kLightGreen);
  text_at(175, 472, "<-- Adjust with P4 -->", kBlack);
  colour(kCyan);
  g::line(250, 450, 250, 470);
  g::line(500, 60, 500, 80);
}

// Blanking a column also wipes its pixel of every level line; this puts the 16 pixels back.
void scale_dots(int x) {
  const int my = g::max_y();
  for (int k = 1; k <= 16; ++k) g::put_pixel(x, my - 24 * k, kDarkGray);
}

}  // namespace

// Type 2 alone is the ViewPort; every other value, 0 included, gets the VORDA name.
std::string modem_name(uint8_t type) { return type == 2 ? "ViewPort interface" : "VORDA interface"; }

// Callers draw straight after this without checking, so a failed start must not return: it goes
// back to text mode, leaves the message up for the delay and halts with code 1.
void open_graphics() {
  g::start_builtin_vga16();
  if (g::result() == g::grOk) return;
  pc::text::set_text_mode();
  pc::text::clrscr();
  centre(11, "You can only use VGA card!!!");
  pc::delay(5000);
  pc::halt(1);
}

// Sweeps until a key is taken. For each frequency the tone is set before the strobe and the read,
// so that the reading belongs to that tone.
void vorda_sweep() {
  open_graphics();
  const int my = g::max_y();
  const bool port = printer_port_answers(adjust.base);
  bool quiet = false;  // the last pass had no answer
  for (;;) {
    // Every pass starts from a cleared screen, since the sweep paints over the red pattern column
    // by column. A message must therefore be written again after it.
    vorda_scale();
    if (!port) centred(33, no_port_problem(adjust.base_text), kLightRed);
    else if (quiet) centred(33, no_answer_problem(adjust.base_text), kLightRed);
    AnswerWatch watch;
    for (int f = 900; f <= 2600; f += 2) {
      tone(static_cast<uint16_t>(f));
      strobe(40, 80);
      const Registers r = read_registers();
      const int level = vorda_level(r.status);
      const bool sync = sync_present(r.control);
      watch.see(r.status, sync ? 0 : 1);
      const int x = column_of(f);
      colour(kBlack);
      // Old contents go first, down to the baseline; then cyan for sync, and green over it for the
      // level. Changing this order would hide the bar.
      g::line(x, kVordaTop, x, 455);
      if (sync) {
        colour(kCyan);
        g::line(x, kVordaTop, x, my - 24);
      }
      colour(kGreen);
      g::line(x, my - 25 - 12 * level, x, my - 24);
      scale_dots(x);
      // Turns the column back into hertz. With 3 Hz per column just one column in each 100 Hz has
      // a remainder below 3: column 34 gives 902 and passes, column 35 gives 905 and does not.
      if (!sync && (800 + 3 * x) % 100 < 3) {  // a 100 Hz line of the scale
        colour(kDarkGray);
        g::line(x, kVordaTop, x, my - 26 - 12 * level);
      }
      // Comes before the key test, so that the step that ends the sweep also writes its 0.
      pc::outb(adjust.base, 0);
      if (key_taken()) {
        tone_off();
        g::close();
        return;
      }
    }
    // The verdict needs a complete pass, so the message appears at the start of the next one.
    quiet = !watch.answered;
  }
}

// ---------------------------------------------------------------- ViewPort

namespace {

void viewport_scale() {
  const int my = g::max_y();
  g::clear_device();
  centred_big(20, "GRAPHICS ADJUSTMENT");
  centred_big(50, "FOR VIEWPORT INTERFACE");
  for (int level = 0; level <= 250; level += 50) {
    // One level is one pixel here, with level 0 at my - 100; viewport_sweep draws its bars from
    // the same baseline.
    const int y = my - 100 - level;
    colour(kDarkGray);
    g::line(30, y, 520, y);
    text_at(2, y - 4, std::to_string(level), kLightGray);
  }
  colour(kLightRed);
  // By the sweep's column formula the ends lie at 1100 Hz, column 66, and 2300 Hz, column 466.
  g::line(66, my - 100, 466, my - 356);
  text_at(400, 100, "ADJUST WITH Rv", kWhite);
  text_at(400, 110, "<------------>", kWhite);
  text_at(4, 405, "ADJUST WITH Ro", kWhite);
  text_at(4, 395, "<------------>", kWhite);
}

}  // namespace

void viewport_sweep() {
  open_graphics();
  const int my = g::max_y();
  const bool port = printer_port_answers(adjust.base);
  viewport_scale();
  if (!port) centred(80, no_port_problem(adjust.base_text), kLightRed);
  // Done once before the first tone; viewport_release is its counterpart on the way out.
  viewport_prepare();
  for (;;) {
    bool any_value = false;
    for (int f = 1000; f <= 2400; ++f) {
      viewport_tone(static_cast<uint16_t>(f));
      const int v = viewport_read();
      // A reading of 255 counts as no answer, so one other value anywhere in the pass is enough.
      if (v != 255) any_value = true;
      const int x = (f - 900) / 3;
      colour(kBlack);
      g::line(x, my - 100 - 256, x, my - 100);
      colour(kGreen);
      g::line(x, my - 100 - v, x, my - 100);
      if (f % 100 == 0) {
        colour(kDarkGray);
        g::line(x, my - 100 - 256, x, my - 100 - v - 1);
        char s[8];
        // Hertz become kilohertz with one decimal: 1500 gives "1.5". Only multiples of 100 get
        // here, so no digits are lost.
        std::snprintf(s, sizeof s, "%d.%d", f / 1000, (f % 1000) / 100);
        text_at(x - 10, my - 65, s, kLightGray);
      }
      pc::outb(adjust.base, 0);
      if (key_taken()) {
        viewport_release();
        g::close();
        return;
      }
    }
    if (port) {
      // The sweep's columns do not reach row 80, so an old message has to be wiped here. Without a
      // port this is skipped and the first message stays.
      if (any_value) fill(0, 80, g::max_x(), 88, kBlack);
      else centred(80, no_answer_problem(adjust.base_text), kLightRed);
    }
  }
}

// ---------------------------------------------------------------- AM

void am_adjustment() {
  open_graphics();
  const int my = g::max_y();
  g::clear_device();
  centred_big(5, "ADJUSTMENT OF AM-PBC");
  for (int k = 1; k <= 32; ++k) {
    colour(kDarkGray);
    g::line(40, my - 12 * k, 600, my - 12 * k);
    text_at(10, my - 12 * k - 4, std::to_string(k), kLightGray);
  }
  centred(40, "Place P1 on frontpanel in centerposition", kWhite);
  centred(50, "Pulses centerposition adjustment width Tr.2 on AM-PCB", kWhite);
  centred(60, "Puls hight adjustment width Tr.3 on AM-PCB", kWhite);
  const bool port = printer_port_answers(adjust.base);
  if (!port) centred(75, no_port_problem(adjust.base_text), kLightRed);
  std::array<int, 641> trace{};  // the y of each column's point
  trace.fill(my - 12);
  AnswerWatch watch;
  for (;;) {
    for (int x = 40; x <= 600; ++x) {
      strobe();
      const Registers r = read_registers();
      watch.see(r.status, sync_present(r.control) ? 0 : 1);
      const int y = my - 12 * vorda_level(r.status) - 12;
      colour(kBlack);
      g::line(x, my - 12 * 32, x, my - 12);
      for (int k = 1; k <= 32; ++k) g::put_pixel(x, my - 12 * k, kDarkGray);
      trace[static_cast<size_t>(x)] = y;
      colour(kGreen);
      // Joins this point to the one stored a step earlier. The first column has no left neighbour
      // in this pass and draws a single point.
      g::line(x == 40 ? x : x - 1, x == 40 ? y : trace[static_cast<size_t>(x - 1)], x, y);
      if (key_taken()) {
        g::close();
        return;
      }
    }
    if (port) {
      if (!watch.answered) centred(75, no_answer_problem(adjust.base_text), kLightRed);
      else fill(0, 75, g::max_x(), 83, kBlack);
    }
    // The next pass is judged afresh; otherwise one early answer would keep the message away after
    // the interface fell silent.
    watch = AnswerWatch{};
  }
}

}  // namespace voradj
