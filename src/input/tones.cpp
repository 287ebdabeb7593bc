// Tone generator, Morse calls, fax signals, melody and manual tones.
#include "input/tones.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/ports.h"

namespace vorda {

ToneState tones;

namespace {

constexpr uint16_t kTimer2 = 0x42, kTimerControl = 0x43, kSystemPort = 0x61;

constexpr uint8_t encode(std::string_view elements) {
  uint8_t code = 1;  // the marker bit
  for (char e : elements) code = static_cast<uint8_t>((code << 1) | (e == '-' ? 1 : 0));
  return code;
}

constexpr std::array<uint8_t, 64> make_morse_table() {
  std::array<uint8_t, 64> t{};
  auto set = [&t](char c, std::string_view e) { t[static_cast<uint8_t>(c) - 0x20] = encode(e); };
  constexpr std::string_view letters[26] = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
      ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
      "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  for (int i = 0; i < 26; ++i) set(static_cast<char>('A' + i), letters[i]);
  constexpr std::string_view digits[10] = {"-----", ".----", "..---", "...--", "....-",
                                           ".....", "-....", "--...", "---..", "----."};
  for (int i = 0; i < 10; ++i) set(static_cast<char>('0' + i), digits[i]);
  set('"', ".-..-.");
  set('(', "-.--.-");
  set(')', "-.--.-");
  set(',', ".----.");
  set('-', "-....-");
  set('/', "-..-.");
  set('=', "-...-");
  set('?', "..--..");
  set('[', ".-.-");
  set('\\', "---.");
  set(']', ".--.-");
  return t;
}

uint8_t modemtype() { return config.modemtype; }
bool speaker_interface() { return modemtype() == 1 || modemtype() == 3; }

void fill_box(int x1, int y1, int x2, int y2, uint16_t colour) {
  pc::graph::set_fill_style(1, RealFillColor(colour));
  pc::graph::bar(x1, y1, x2, y2);
}

// A saved screen rectangle in the graphics library's image layout.
struct SavedRect {
  int x = 0, y = 0;
  std::vector<uint8_t> image;
  SavedRect(int x1, int y1, int x2, int y2) : x(x1), y(y1) {
    image.resize(pc::graph::image_size(x1, y1, x2, y2));
    pc::graph::get_image(x1, y1, x2, y2, image.data());
  }
  void put_back() const { pc::graph::put_image(x, y, image.data(), pc::graph::copy_put); }
};

void wait_key_pending() {
  while (!pc::key_waiting()) {
  }
}

// The table frequency of the fax signals of the current mode: columns 1/2
// for B/W fax 1..8, 3/4 for colour fax 17..24; 0 for every other mode.
int16_t fax_signal_tone(bool start) {
  const uint8_t m = core.mode;
  if (!is_fax(m)) return 0;
  const ModeRow* row = mode_row(m);
  return config.delay(row->tone_column + (start ? 0 : 1), row->timer_row);
}

}  // namespace

const std::array<uint8_t, 64> morse_table = make_morse_table();

uint8_t morse_code(uint8_t c) { return (c >= 0x20 && c <= 0x5F) ? morse_table[c - 0x20] : 0; }

std::string morse_elements(uint8_t code) {
  if (code == 0) return {};
  int top = 7;
  while (top > 0 && !(code & (1u << top))) --top;
  std::string s;
  for (int b = top - 1; b >= 0; --b) s.push_back((code >> b) & 1 ? '-' : '.');
  return s;
}

// --- Tone output ------------------------------------------------------------

void speaker_tone(uint16_t f) {
  if (f <= 18) return;  // the divisor would not fit the counter
  const uint16_t divisor = static_cast<uint16_t>(1193181u / f);
  const uint8_t v = pc::inb(kSystemPort);
  if ((v & 3) == 0) {
    pc::outb(kSystemPort, static_cast<uint8_t>(v | 3));
    pc::outb(kTimerControl, 0xB6);
  } else if ((v & 3) != 3) {
    // Gate or speaker data alone is silence (the first manual tone after a
    // tone_off, or a beep while the HAMCOM counter runs): switch on the
    // missing bit; the channel is already in its square-wave mode.
    pc::outb(kSystemPort, static_cast<uint8_t>(v | 3));
  }
  pc::outb(kTimer2, static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(kTimer2, static_cast<uint8_t>(divisor >> 8));
}

void speaker_off() {
  pc::outb(kSystemPort, static_cast<uint8_t>(pc::inb(kSystemPort) & 0xFC));
}

void set_tone(uint16_t f) {
  if (speaker_interface()) {
    speaker_tone(f);
  } else if (modemtype() == 2) {
    if (f == 0) return;
    pc::outb(config.Base, static_cast<uint8_t>(256 - 250000 / f));
  }
}

void tone_off() {
  if (speaker_interface()) {
    speaker_off();
  } else if (modemtype() == 2) {
    speaker_off();
    pc::outb(config.Base, 255);
    pc::outb(config.Base, 0);
  }
}

void cw_tone_on(uint16_t f) {
  if (modemtype() != 2) {
    speaker_tone(f);
    return;
  }
  // The ViewPort keys its own CW tone; the frequency is the modem's.
  const uint16_t data = config.Base;
  const uint16_t control = static_cast<uint16_t>(data + 2);
  pc::outb(data, 255);
  pc::outb(data, 0);
  for (int i = 0; i < 9; ++i) {
    pc::outb(control, 2);
    pc::delay(1);
    pc::outb(control, 0);
    pc::delay(1);
  }
  pc::delay(10);
  pc::outb(data, 1);
  pc::delay(1);
}

void cw_tone_off() {
  if (modemtype() == 2) {
    pc::outb(config.Base, 0xC0);
  } else {
    speaker_off();
  }
}

void viewport_tx_prepare() {
  if (modemtype() != 2) return;
  const uint16_t data = config.Base;
  const uint16_t control = static_cast<uint16_t>(data + 2);
  speaker_off();
  pc::outb(data, 255);
  pc::delay(10);
  pc::outb(data, 0);
  pc::delay(10);
  for (int i = 0; i < 9; ++i) {
    pc::outb(control, 2);
    pc::delay(2);
    pc::outb(control, 0);
    pc::delay(2);
  }
}

void start_period_counter() {
  pc::outb(kTimerControl, 0xB6);
  pc::outb(kTimer2, 0xFF);
  pc::outb(kTimer2, 0xFF);
  pc::outb(kSystemPort, static_cast<uint8_t>((pc::inb(kSystemPort) & 0xFC) | 1));
}

void beep(uint16_t f, uint16_t ms) {
  const bool counter_running = modemtype() == 3 && (pc::inb(kSystemPort) & 1) != 0;
  speaker_tone(f);
  pc::delay(ms);
  speaker_off();
  // The beep borrowed channel 2 from the HAMCOM period measurement; without
  // this every period after the beep would be measured against the beep's
  // divisor instead of 65535.
  if (counter_running) start_period_counter();
}

void wait_units(uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) wait_step(kCwUnitDivisor);
}

// --- Morse call ---------------------------------------------------------------

std::string cw_call_text(uint8_t kind) {
  std::string text;
  if (kind == 2) {
    for (int i = 1; i <= 6; ++i)
      if (!tones.qso_partner[i].empty()) text += tones.qso_partner[i] + " ";
  }
  text += "DE " + config.call;
  return upcase_text(text);
}

void send_cw_call(uint8_t kind) {
  cw_tone_off();
  if (!core.callsign_configured || kind == 0) return;

  const int w = config.oploesn_x;
  const int h = config.oploesn_y;
  SavedRect strip(0, h - 10, w, h);
  fill_box(0, h - 10, w, h, kBlack);

  const std::string text = cw_call_text(kind);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    pc::graph::out_text_xy(8 * static_cast<int>(i + 1), h - 10, std::string(1, text[i]));
    const uint8_t code = morse_code(c);
    if (code == 0) {
      wait_units(100);
      continue;
    }
    const std::string elements = morse_elements(code);
    for (char e : elements) {
      cw_tone_on(config.cwtone);
      wait_units(e == '-' ? 60 : 20);
      cw_tone_off();
      wait_units(20);
    }
    wait_units(60);
  }

  fill_box(0, h - 10, w, h, kBlack);
  strip.put_back();
}

// --- Fax signals and melody -----------------------------------------------------

void send_fax_signal(uint8_t which) {
  const int16_t f = fax_signal_tone(which == 1);
  if (f <= 0) return;

  set_line_clock(65535);
  const uint32_t end = which == 1 ? 20 : 160;
  // Below 37 Hz a half period would not fit the counter's range and the
  // timer quotient would never change.
  const uint16_t b = static_cast<uint16_t>(std::min<uint32_t>(kTimerHz / static_cast<uint32_t>(f), 32767));
  const bool viewport = modemtype() == 2;
  while (pc::bios_ticks() <= end) {
    if (viewport) {
      pc::outb(config.Base, 0x93);
    } else {
      speaker_tone(2300);
    }
    wait_step(b);
    if (viewport) {
      pc::outb(config.Base, 0x58);
    } else {
      speaker_tone(1500);
    }
    wait_step(b);
  }
  if (!viewport) speaker_tone(1500);
  set_line_clock(receive_reload());
}

void send_lead_in_melody() {
  static constexpr uint16_t kNotes[6] = {440, 587, 659, 698, 659, 687};
  static constexpr uint16_t kLengths[6] = {300, 150, 150, 300, 150, 150};
  static constexpr uint8_t kViewportNotes[6] = {0, 44, 66, 77, 66, 74};
  if (speaker_interface()) {
    for (int i = 0; i < 6; ++i) {
      set_tone(kNotes[i]);
      pc::delay(kLengths[i]);
      tone_off();
      pc::delay(1);
    }
  } else if (modemtype() == 2) {
    viewport_tx_prepare();
    for (int i = 0; i < 6; ++i) {
      pc::outb(config.Base, kViewportNotes[i]);
      pc::delay(kLengths[i]);
    }
  }
  tone_off();
}

// --- Manual tones ---------------------------------------------------------------

void speaker_prepare() {
  pc::cli();
  tones.speaker_saved = pc::inb(kSystemPort);
  pc::outb(kSystemPort, static_cast<uint8_t>(tones.speaker_saved + 0x32));
  pc::sti();
}

void speaker_restore() {
  pc::cli();
  pc::outb(kSystemPort, static_cast<uint8_t>(tones.speaker_saved & 0xBB));
  start_period_counter();
  pc::outb(kSystemPort, static_cast<uint8_t>(pc::inb(kSystemPort) & 0xBB));
  pc::sti();
}

void send_test_tone() {
  const int w = config.oploesn_x;
  const int h = config.oploesn_y;
  SavedRect area(w / 2, h - 60, w - 1, h - 1);
  fill_box(w / 2, h - 60, w, h, kBlack);
  const uint16_t colour = pc::graph::colour();
  pc::graph::set_colour(RealDrawColor(kWhite));
  pc::graph::out_text_xy(w / 2 + 8, h - 35, "Sending test tone.  EXIT: press <Enter>");
  const std::string answer = line_input(w / 2 + 8, h - 15, "Enter testtone frequency in Hz..:");
  pc::graph::set_colour(colour);
  if (!answer.empty()) {
    const int32_t v = decimal_value(answer);
    const uint16_t f = (v > 0 && v <= 65535) ? static_cast<uint16_t>(v) : 0;
    speaker_prepare();
    transmit_on();
    viewport_tx_prepare();
    set_tone(f);
    wait_key_pending();
    receive_on();
    speaker_restore();
  }
  tone_off();
  area.put_back();
}

// transmit_on leaves the ViewPort modem alone (its tone side keys it), so
// the manual tones key it themselves; on the other interfaces that is a no-op.
void send_steady_tone() {
  speaker_prepare();
  transmit_on();
  viewport_tx_prepare();
  set_tone(1200);
  wait_key_pending();
  receive_on();
  tone_off();
  speaker_restore();
}

bool manual_tone_key() {
  switch (core.key_ch) {
    case '$': send_test_tone(); break;
    case '!':
    case 0xAB: send_steady_tone(); break;
    default: return false;
  }
  core.key_ch = kKeyToneSent;
  return true;
}

// --- QSO partners ---------------------------------------------------------------

void edit_qso_partners() {
  auto row_y = [](int i) { return 320 + 15 * (i - 1); };
  auto partner_line = [](int i) {
    return "QSO partner no. " + std::to_string(i) + ": " + tones.qso_partner[i];
  };
  const uint16_t colour = pc::graph::colour();

  SavedRect area(0, 300, 300, 410);
  fill_box(0, 300, 300, 410, kBlack);
  for (int i = 1; i <= 6; ++i) pc::graph::out_text_xy(5, row_y(i), partner_line(i));
  pc::graph::set_colour(RealDrawColor(kWhite));
  pc::graph::out_text_xy(5, 305, "Number of CALL 1..6 (" + std::to_string(tones.partner_count) + "): ");
  const std::string count = line_input(207, 305, "");
  pc::graph::set_colour(colour);
  if (!count.empty()) {
    // More than six entries would run past the list.
    tones.partner_count = static_cast<uint8_t>(std::clamp<int32_t>(decimal_value(count), 0, 6));
  }

  for (int i = 1; i <= tones.partner_count; ++i) {
    const int y = row_y(i);
    fill_box(0, y, 300, y + 12, kBlack);
    pc::graph::out_text_xy(5, y, partner_line(i));
    if (tones.qso_partner[i].empty()) pc::graph::out_text_xy(156, y, "______");
    const std::string entry = line_input(156, y, "");
    if (!entry.empty()) tones.qso_partner[i] = upcase_text(entry).substr(0, 20);
    fill_box(0, 300, 300, 410, kBlack);
    for (int j = 1; j <= i; ++j) pc::graph::out_text_xy(5, 305 + 15 * j, partner_line(j));
  }

  for (int i = tones.partner_count + 1; i <= 6; ++i) tones.qso_partner[i].clear();
  area.put_back();

  if (!tones.qso_partner[1].empty() && screen_for_mode(core.mode) == ScreenKind::colour_sstv) {
    fill_box(350, 430, config.oploesn_x, 455, kBlack);
    std::string first = " Call: ";
    for (int i = 1; i <= 3; ++i) first += tones.qso_partner[i] + " ";
    std::string second = "       ";
    for (int i = 4; i <= 6; ++i) second += tones.qso_partner[i] + " ";
    pc::graph::out_text_xy(400, 430, first);
    pc::graph::out_text_xy(400, 445, second);
  }
}

}  // namespace vorda
