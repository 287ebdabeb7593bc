/*
 * Plays test tones, reads the interface at each one and tells the user which trimmer to turn,
 * until a key is pressed. For the VORDA, a sweep from 900 to 2600 Hz feeds FmSweep::step tone by
 * tone; finish, fm_report, show_report and reset then follow in that order. The ViewPort loop
 * keeps its own state and judges the mean of ten readings at two alternating tones. Both reach the
 * port through the shared adjust state.
 */
#include "adjust/fm.h"

#include "adjust/adjust.h"
#include "adjust/base.h"
#include "adjust/io.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/textscreen.h"

namespace voradj {

namespace tx = pc::text;

// Tones must come in rising order: start keeps the first tone with sync, stop the last, and later
// tones may overrule earlier verdicts.
void FmSweep::step(uint16_t f, int v, int s) {
  if (v > 0) level_seen = true;
  if (first_sync < 0) first_sync = s;
  if (s != first_sync) sync_changed = true;

  if (s == 1) {
    absent = true;
  } else {
    // 0 means no sync so far, which works because the sweep never plays 0 Hz.
    if (start == 0) start = f;
    stop = f;
    // Only tones with sync count here. One between 1076 and 1324 Hz sets window, one above 1325 Hz
    // clears it again, and exactly 1075 or 1325 Hz leaves it as it was.
    if (f < 1075) {
      window = 0;
    } else if (f > 1075 && f < 1325) {
      if (window == 0) window = 1;
    } else if (f > 1325) {
      window = 0;
    }
  }
  // Halving the difference rounds down: sync from 1100 to 1301 Hz gives 201 / 2 + 1100 = 1200.
  centre = static_cast<uint16_t>((stop - start) / 2 + start);

  // The last matching tone decides. A level of 6 at 1400 Hz sets 1, a level of 2 at 1550 Hz turns
  // that into 0, and a level of 0 at 1650 Hz makes it -1.
  if (v > 4 && f < 1500) p4 = 1;
  if (v < 2 && f > 1600) p4 = -1;
  if (v == 2 && f >= 1500 && f <= 1700) p4 = 0;
  // The same scheme at the upper end, around a level of 26 near 2250 Hz. If no condition ever
  // matches, p1 stays kNoVerdict and its line stays blank.
  if (v > 28 && f < 2250) p1 = -1;
  if (v < 26 && f > 2250) p1 = 1;
  if (v == 26 && f >= 2150 && f <= 2350) p1 = 0;
}

// Call finish() on the sweep first: the bandwidth is judged here but not computed, and without
// that call it is still 0.
FmReport fm_report(const FmSweep& w, const std::string& base_text) {
  FmReport r;
  r.sync_values = {"Syncfrequens start.....: " + std::to_string(w.start) + "Hz",
                   "Syncfrequens center....: " + std::to_string(w.centre) + "Hz",
                   "Syncfrequens stop .....: " + std::to_string(w.stop) + "Hz",
                   "Syncfrequens bandwide..: " + std::to_string(w.bandwidth) + "Hz"};
  r.sync_left = "NO valid sync detected";
  r.sync_right = "Turn sync pot.met.";
  const bool band_ok = w.bandwidth >= 150 && w.bandwidth <= 250;
  if (w.absent && band_ok) {
    r.sync_left = "Synk OK";
    r.sync_right = "";
  }
  // The test for absent keeps a sync line that is low at every tone from earning trimmer advice;
  // such a sweep spans 1700 Hz but keeps the "NO valid sync" text.
  if (w.absent && w.bandwidth > 250) {
    r.sync_left = "Turn sync pot.met. down";
    r.sync_right = "Turn pot.met. against + voltage";
  }
  // Sync at a single tone of 1200 Hz has bandwidth 0 and lands here. With no sync at all the
  // bandwidth is 0 too, but window is 0 and the default text stays.
  if (w.window == 1 && w.bandwidth < 150) {
    r.sync_left = "Turn sync pot.met. up";
    r.sync_right = "Turn pot.met. against \xF6 voltage";
  }

  if (!w.answered()) {
    // All lines high through a whole sweep: nothing on this port answers,
    // and a trimmer verdict drawn from that would send the user astray.
    r.p4_line = no_answer_problem(base_text);
    r.p1_line = "Check the cable, the power supply and the base address (9 in the menu)";
    return r;
  }
  switch (w.p4) {
    case 0: r.p4_line = "Tr.pot <P4> is OK "; break;
    case -1: r.p4_line = "Turn tr.pot <P4> counterclockwise"; break;
    case 1: r.p4_line = "Turn tr.pot <P4> clockwise"; break;
    default: break;
  }
  // P1 is judged only once P4 is right; until then its line stays empty and show_report clears it.
  if (w.p4 == 0) {
    switch (w.p1) {
      case 0: r.p1_line = "Tr.pot <P1> is OK "; break;
      case 1: r.p1_line = "Turn tr.pot <P1> counterclockwise"; break;
      case -1: r.p1_line = "Turn tr.pot <P1> clockwise"; break;
      default: break;
    }
    if (w.p1 == 1 || w.p1 == -1) {
      r.remarks = {"REMARKS:",
                   "If tr.pot <P1> is turned to the counterclockwise outside position, please try",
                   "to turn <P2> to the opposite position"};
    }
  }
  r.ready = w.p4 == 0 && w.p1 == 0 && w.window == 1 && band_ok;
  return r;
}

namespace {

void fm_screen() {
  tx::textbackground(tx::Blue);
  tx::textcolor(tx::Yellow);
  tx::clrscr();
  centre(1, "PROGRAM FOR ADJUSTMENT OF VORDA INTERFACE");
  centre(3, "Interface signalinput must be connected to signaloutput on the computer");
  centre(4, "and interfaceoutput (DB25) to the computers printerport");
  put(1, 5, std::string(80, '\xCD'));
  centre(6, "S S T V   S Y N C   P A R T");
  put(1, 12, std::string(80, '\xC4'));
  centre(13, "S S T V    A N A L O G / D I G I T A L    P A R T");
  centre(14, "If it is first time you run this program, please do following:");
  centre(15, "Turn tr.pot <P1> to the counterclockwise outside ");
  centre(16, "Turn brightnes pot.met. on frontpanel in centerposition");
}

void show_report(const FmReport& r) {
  for (int i = 0; i < 4; ++i) {
    clear_line(7 + i);
    put(1, 7 + i, r.sync_values[static_cast<size_t>(i)]);
  }
  clear_line(11);
  put(1, 11, r.sync_left);
  if (!r.sync_right.empty()) put(40, 11, r.sync_right);
  clear_line(19);
  put(1, 19, r.p4_line);
  clear_line(20);
  put(1, 20, r.p1_line);
  for (int i = 0; i < 3; ++i) {
    clear_line(22 + i);
    if (!r.remarks[static_cast<size_t>(i)].empty()) centre(22 + i, r.remarks[static_cast<size_t>(i)]);
  }
  if (r.ready) {
    tx::textcolor(tx::LightGreen + tx::Blink);
    centre(24, kInterfaceReady);
    tx::textcolor(tx::Yellow);
  }
}

// Waits ms milliseconds; true (and the key taken) when a key ends the wait.
bool wait_or_key(unsigned ms) {
  for (unsigned i = 0; i < ms; ++i) {
    if (key_taken()) return true;
    pc::delay(1);
  }
  // One more look after the last millisecond, so a key typed during it counts.
  return key_taken();
}

}  // namespace

void fm_adjustment() {
  fm_screen();
  // Probed once on entry. The sweeps run even without a port, and each report is then overwritten
  // below with the port message.
  const bool port = printer_port_answers(adjust.base);
  if (!port) {
    put(1, 19, no_port_problem(adjust.base_text));
    put(1, 20, "Change the base address with 9 in the menu");
  }
  FmSweep sweep;
  for (;;) {
    for (uint16_t f = 900; f <= 2600; ++f) {
      tone(f);
      strobe(20, 60);
      const Registers r = read_registers();
      sweep.step(f, fm_adjust_level(r.status), sync_present(r.control) ? 0 : 1);
      pc::outb(adjust.base, 0);
      // Keys are checked at each tone, so a sweep can end midway; its partial results are dropped
      // and the speaker is silenced before returning.
      if (key_taken()) {
        tone_off();
        return;
      }
    }
    sweep.finish();
    FmReport report = fm_report(sweep, adjust.base_text);
    if (!port) {
      report.p4_line = no_port_problem(adjust.base_text);
      report.p1_line = "Change the base address with 9 in the menu";
      report.remarks = {};
      report.ready = false;
    }
    show_report(report);
    // Without this, start, the verdicts and the sync flags of one sweep would carry over into the
    // next.
    sweep.reset();
  }
}

void viewport_adjustment() {
  tx::textbackground(tx::Blue);
  tx::textcolor(tx::Yellow);
  tx::clrscr();
  centre(1, "PROGRAM FOR ADJUSTMENT OF VIEWPORT INTERFACE");
  centre(3, "Interface signalinput must be connected to signaloutput on the interface");
  centre(4, "and interfaceoutput (DB25) to the computers printerport");
  centre(7, "S S T V    A N A L O G / D I G I T A L    P A R T");
  centre(9, "If it is first time you run this program, please do following:");
  centre(11, "Turn tr.pot <RV> in the centerposition");
  centre(12, "Turn tr.pot <Ro> in the centerposition");
  if (!printer_port_answers(adjust.base)) centre(14, no_port_problem(adjust.base_text));
  viewport_prepare();
  bool ro = false;
  int high_means = 0;  // tones in a row that read 255: every line high
  for (bool low = true;; low = !low) {
    const uint16_t f = low ? 1200 : 2200;
    viewport_tone(f);
    bool stop = wait_or_key(100);
    int sum = 0;
    for (int i = 0; i < 10 && !stop; ++i) {
      sum += viewport_read();
      stop = wait_or_key(10);
    }
    if (stop) break;
    // Since a reading is at most 255, the truncated mean reaches 255 only when each of the ten
    // readings does.
    const int mean = sum / 10;
    high_means = mean == 255 ? high_means + 1 : 0;
    if (high_means >= 2)
      centre(14, no_answer_problem(adjust.base_text));
    else if (high_means == 0)
      clear_line(14);
    if (low) {
      ro = ro_ok(mean);
      clear_line(16);
      put(1, 16, "A/D value is: " + num(mean, 3) + "  must be about: 24");
      clear_line(17);
      put(1, 17, ro ? "Tr.pot <Ro> is OK " : "Adjust <Ro> Tr.Pot");
      // Rv is judged only while Ro is right, so its reading, verdict and ready text are wiped as
      // soon as Ro drifts out of 20..28.
      if (!ro) {
        clear_line(19);
        clear_line(20);
        clear_line(23);
      }
    } else if (ro) {
      const bool rv = rv_ok(mean);
      clear_line(19);
      put(1, 19, "A/D value is: " + num(mean, 3) + "  must be about: 232");
      clear_line(20);
      put(1, 20, rv ? "Tr.pot <Rv> is OK " : "Adjust <Rv> Tr.Pot");
      clear_line(23);
      if (rv) {
        tx::textcolor(tx::White + tx::Blink);
        centre(23, "I N T E R F A C E  I S  R E A D Y");
        tx::textcolor(tx::Yellow);
      }
    }
    if (wait_or_key(100)) break;
  }
  // Both exits from the loop are breaks, so the modem returns to receive however the screen ends.
  viewport_release();
}

}  // namespace voradj
