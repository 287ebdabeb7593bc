// Boxes on a fresh virtual PC, read with the port sequences of the program.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "radio/audio.h"
#include "radio/interface.h"

namespace radio_test {

using pc::ticks_t;
constexpr uint16_t kLpt = 0x378;
constexpr uint16_t kCom = 0x2F8;

inline ticks_t ms_to_ticks(double ms) { return pc::seconds_to_ticks(ms / 1000.0); }

inline void spend_to(ticks_t t) {
  if (t > pc::now()) pc::spend(t - pc::now());
}

// The settling wait between printer-port accesses (delay unit 12, 36 MHz bus).
inline void settle(unsigned units = 4) { pc::delay_loop(units * 12); }

// The VORDA reader: strobe with the other data bits kept, read the status,
// gather the five bits from lines 7, 3, 4, 5, 6 and invert.
// converted_at receives the time of the converting write.
inline int vorda_read_sample(uint16_t base = kLpt, ticks_t* converted_at = nullptr) {
  const uint8_t d = pc::inb(base);
  pc::outb(base, d | 0x01);
  settle();
  pc::outb(base, d & 0xFE);
  settle();
  pc::outb(base, (d & 0xFE) | 0x02);
  if (converted_at) *converted_at = pc::now();
  settle();
  const uint8_t s = pc::inb(static_cast<uint16_t>(base + 1));
  const int v = ((s >> 7) & 1) | ((s >> 3) & 1) << 1 | ((s >> 4) & 1) << 2 | ((s >> 5) & 1) << 3 |
                ((s >> 6) & 1) << 4;
  return v ^ 31;
}

// Sync: control bit 1 reads 0 while the tone is there.
inline bool vorda_sync_present(uint16_t base = kLpt) {
  return (pc::inb(static_cast<uint16_t>(base + 2)) & 0x02) == 0;
}

// The variant's reader: absolute strobe values, masks 0x78 / 0x7C, and-mask
// 124, shift 2, xor 31.
inline int variant_read_sample(uint16_t base = kLpt) {
  pc::outb(base, 1);
  settle(2);
  pc::outb(base, 0);
  settle(2);
  pc::outb(base, 2);
  settle(2);
  const uint8_t s = pc::inb(static_cast<uint16_t>(base + 1));
  const unsigned m = (s & 0x80) ? 0x7C : 0x78;
  return static_cast<int>(((s & m & 124u) >> 2) ^ 31u);
}

// The ViewPort reader: strobe low, low nibble with control bit 2 set, high
// nibble with it clear, strobe high. Returns the 8-bit value.
inline int viewport_read_value(uint16_t base = kLpt) {
  const uint16_t control = static_cast<uint16_t>(base + 2), status = static_cast<uint16_t>(base + 1);
  settle(2);
  pc::outb(control, pc::inb(control) & 0xFE);
  settle(2);
  const uint8_t k = pc::inb(control);
  settle(2);
  pc::outb(control, k | 0x04);
  settle(2);
  const int low = pc::inb(status) >> 4;
  settle(2);
  pc::outb(control, k & 0xFB);
  settle(2);
  const int high = pc::inb(status) & 0xF0;
  settle(2);
  pc::outb(control, pc::inb(control) | 0x01);
  return low + high;
}

inline int viewport_level(int v) { return v >= 150 ? std::min((v - 95) / 5, 31) : 0; }

class RadioTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::reset_machine(); }
  void TearDown() override {
    radio::detach_interface();
    pc::reset_machine();
  }
  // Attaches the box with the given audio; keeps the source alive.
  void attach(int modemtype, std::unique_ptr<radio::AudioSource> source,
              radio::AudioSink* tx = nullptr, radio::AudioSink* speaker = nullptr,
              std::vector<int> am_inputs = {3, 4}) {
    source_ = std::move(source);
    radio::InterfaceSettings s;
    s.modemtype = modemtype;
    s.base = modemtype == 3 ? kCom : kLpt;
    s.irq = 3;
    s.am_inputs = std::move(am_inputs);
    radio::attach_interface(s, source_.get(), tx, speaker);
  }
  std::unique_ptr<radio::AudioSource> source_;
};

// Six tones of 30 ms each (the recordings and streams of the audio tests)
// and the levels the VORDA box reads at the middle of each.
// (1913 Hz is level 16's own tone; 1900 Hz lies on the edge of 15 and 16.)
inline constexpr double kToneSteps[] = {1500, 1913, 2300, 1200, 1700, 2100};
inline const std::vector<int> kToneStepLevels = {0, 16, 31, 0, 8, 23};

inline std::vector<int> tone_step_levels(radio::AudioSource* source) {
  std::vector<int> out;
  radio::InterfaceSettings s;
  const ticks_t start = pc::now();  // the audio starts when the box is attached
  radio::attach_interface(s, source, nullptr, nullptr);
  pc::outb(kLpt, 32);
  for (size_t i = 0; i < std::size(kToneSteps); ++i) {
    spend_to(start + ms_to_ticks(30.0 * i + 15));
    out.push_back(vorda_read_sample());
  }
  radio::detach_interface();
  return out;
}

inline std::unique_ptr<radio::AudioSource> tone(double hz, double seconds = 1.0,
                                                double rate = 11025, double amplitude = 0.5) {
  return std::make_unique<radio::GeneratorSource>(
      rate, std::vector<radio::ToneSegment>{{seconds, hz, amplitude}});
}

}  // namespace radio_test
