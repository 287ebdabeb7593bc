// The SSTV transmit engine: the VIS code, B/W SSTV of 8 and 32 seconds, and
// colour SSTV with its generated header, every pixel read back from the
// screen at the moment it is sent.
//
// All timing comes from the interface drivers' clocks: a line ends when
// line_tick reports a boundary of the line clock (channel 0 at the picture
// divisor), a pixel lasts one wait_pixel slot (pixel divisor / 2 timer input
// clocks). Each tone loop waits for its slot first and then sets the tone
// the slot carries, so a tone set "for n slots" just before such a loop is
// heard for n + 1 slots, and the tone a loop sets right before a line
// boundary lasts only until the next tone is set at that boundary.
//
// Tones, colour SSTV: 1500 + 27 × component; B/W: 1500 + 25 × luminance;
// sync 1200; the VIS bits 1100 (1) and 1300 (0).
#pragma once
#include <cstdint>

namespace vorda {

enum class Component : uint8_t { none, red, green, blue };

// The transmit parameters of one SSTV mode.
struct SstvModeParameters {
  uint8_t mode;
  uint16_t base_divisor;   // channel-0 reload before the transmit offset
  uint8_t ticks_per_line;
  uint16_t pixel_divisor;  // a slot lasts pixel_divisor / 2 timer input clocks
  uint8_t sync_slots;
  int8_t porch_slots;      // -1: the mode sets none, the previous one stays
  uint16_t x_start, x_end; // columns of each component, the end excluded
  uint8_t x_step;          // B/W: 2 for 8 s, 1 for 32 s; colour: 1
  uint16_t progress_column;
  Component order[3];      // component sent at each place of a colour line
  Component header_call[3];  // what the header's call-sign section sends at each place
  uint8_t vis;
};

// nullptr for a mode without transmit parameters (everything but 15, 16, 26..30).
const SstvModeParameters* sstv_mode_parameters(uint8_t mode);

// The parameters in force for the next transmission.
struct SstvSendState {
  uint8_t vis = 0;  // 0: no VIS code is sent
  uint16_t picture_divisor = 0;
  uint16_t pixel_divisor = 0;
  uint8_t sync_slots = 0;
  uint8_t porch_slots = 0;  // 0 after start; kept by a mode that sets none
  uint16_t x_start = 0, x_end = 0;
  uint8_t x_step = 1;
  uint16_t progress_column = 0;
  Component order[3] = {Component::red, Component::green, Component::blue};
  Component header_call[3] = {Component::blue, Component::green, Component::none};
  // The colour mode set up last and its picture divisor, for a colour number
  // without parameters of its own (25); Martin M1, which 25 receives, until
  // one is set up.
  uint8_t colour_mode = 27;
  uint16_t colour_divisor = 0;  // 0: the base divisor with the offset in force

  void reset() { *this = SstvSendState{}; }
};
extern SstvSendState sstv_send;

// The mode's transmit parameters into sstv_send (and its ticks per line into
// the mode variables), with the picture divisor from the mode's transmit
// timer offset as set_mode_parameters left it. A colour number without
// parameters (mode 25 among them) gets those of the colour mode used
// before it; false then, as for every other mode without them.
bool set_sstv_transmit_parameters(uint8_t mode);

// Base divisor plus a transmit timer offset. For the B/W SSTV modes an
// offset of 32767 means none. A sum beyond the counter's 16 bits is held at
// 65535, the longest line the timer can make, rather than wrapping round to
// a line a few milliseconds long.
uint16_t transmit_divisor(uint16_t base, int16_t offset, bool bw_sstv);

// (11 × blue + 59 × green + 30 × red) div 100 of a 15-bit colour.
uint8_t luminance(uint16_t colour);
// One 5-bit component of a 15-bit colour (0 for Component::none).
uint8_t component(uint16_t colour, Component c);

void send_vis(uint8_t code);
// Sends B/W SSTV pictures one after the other until a key is pending. The
// mode (15 or 16) must be set up, transmit_on done.
void send_bw_sstv();
// One colour SSTV transmission: lead-in, VIS, header, picture, closing call.
void send_colour_sstv();
void send_colour_header();

}  // namespace vorda
