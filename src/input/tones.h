// Every sound the station sends: tones for the transmit engines, silence,
// the Morse call, the fax start and stop signals, the lead-in melody, the
// operator's manual tones and the alert beeps.
//
// Two generators exist. The VORDA box and the HAMCOM interface pass the
// square wave of the PC speaker timer (channel 2, gated and switched through
// port 0x61 bits 0 and 1) to the transmitter; the ViewPort modem has its own
// generator, set by a divider byte in the printer port's data register
// (v gives 250000 / (256 − v) Hz). The receive-only variant (type 4) sends no
// picture tones, but its Morse calls and fax signals sound on the speaker.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vorda {

struct ToneState {
  std::string qso_partner[7];  // entries 1..6, upper-cased, up to 20 characters
  uint8_t partner_count = 0;   // entries in use, 0..6
  uint8_t speaker_saved = 0;   // port 0x61 as speaker_prepare found it

  void reset() { *this = ToneState{}; }
};
extern ToneState tones;

// One byte per character 0x20..0x5F: leading zeros, a 1 marker bit, then one
// bit per element from the most significant, 1 = dash, 0 = dot. 0 = no code.
extern const std::array<uint8_t, 64> morse_table;
// The code of a character (0 outside 0x20..0x5F and for characters without one).
uint8_t morse_code(uint8_t c);
// The elements of a code as dots and dashes (".-" for A), empty for 0.
std::string morse_elements(uint8_t code);

// CW unit: the pixel wait with divisor 5376, i.e. 2688 timer input clocks.
inline constexpr uint16_t kCwUnitDivisor = 5376;

// Tone output by interface type.
void set_tone(uint16_t f);
void tone_off();
void cw_tone_on(uint16_t f);
void cw_tone_off();
void viewport_tx_prepare();
// The speaker timer alone, whatever the interface.
void speaker_tone(uint16_t f);
void speaker_off();
void beep(uint16_t f, uint16_t ms);

void wait_units(uint16_t n);

// kind: 0 none, 1 "DE" + call sign, 2 the QSO partners, then "DE" + call sign.
std::string cw_call_text(uint8_t kind);
void send_cw_call(uint8_t kind);
// which: 1 start signal, 0 stop signal.
void send_fax_signal(uint8_t which);
void send_lead_in_melody();

// The manual tones: "$" test tone, "!" and "½" (171) the steady 1200 Hz
// tone. Acts on the last key; afterwards its code is 218. True when it acted.
bool manual_tone_key();
void send_test_tone();
void send_steady_tone();
void speaker_prepare();
void speaker_restore();
// Channel 2 free-running at 65535 with the speaker silent (the HAMCOM
// period counter).
void start_period_counter();

void edit_qso_partners();

}  // namespace vorda
