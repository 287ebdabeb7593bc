// The emulated interface boxes and what they share: the inputs that turn
// clock time into demodulated audio, and the tone outputs.
//
// Register map as the program sees it (printer port: data at base, status at
// base + 1, control at base + 2; the UART's modem lines for the HAMCOM box):
//
//   VORDA box      data  bit 0,1  converter strobe: bit 0 set, cleared, then
//                                 the first write with bit 1 set converts
//                        bit 2..5 input 4..1 select (none: a silent input)
//                        bit 6    receive activity   bit 7  transmit switch
//                  status bit 7,3,4,5,6  converter bits 0..4, inverted
//                                 (pins 11, 15, 13, 12, 10); bits 0..2 read 1
//                  control bit 1  driven: 0 while the sync tone is present
//   Variant box    as VORDA, receive only, one input, no sync line
//   ViewPort box   control bit 0 falling edge latches the 8-bit value,
//                  control bit 2 picks the nibble on status bits 4..7
//                  (set: low nibble, clear: high nibble); data register:
//                  0xC0 and above = receive, below = tone divider while
//                  transmitting; a write below 0xC0 in receive followed by
//                  pulses on control bit 1 switches to transmit
//   HAMCOM box     CTS follows the comparator; RTS (modem control bit 1)
//                  is the transmit switch
//
// Not modelled: conversion time of the converter (the value is there at the
// converting write), the receive-activity output (kept, no effect).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/clock.h"
#include "pc/ports.h"
#include "radio/audio.h"
#include "radio/demod.h"
#include "radio/trimmers.h"

namespace radio {

// The conversion characteristic: black 1500 Hz, white 2300 Hz, 800/31 Hz
// per level, each level centred on 1500 + 800 k / 31 Hz (the tone other
// stations send for gray k), rounded and clamped 0..31.
int level_for_frequency(double hz);
// The ViewPort modem's value for a tone (see boxes.cpp for the curve).
int viewport_value_for_frequency(double hz);
// AM input: a full-scale subcarrier (amplitude 1) gives 31.
int level_for_amplitude(double amplitude);
// The VORDA status register for a converter level.
uint8_t vorda_status_for_level(int level);

// What the VORDA box's converter reads while no input is selected: nothing
// (as the station has it), or the signal input through the FM or the AM part.
enum class SignalInput { none, fm, am };

// Audio of the box's inputs by clock time. Sample 0 of the source is heard
// at clock time origin.
class ReceiveInputs {
 public:
  ReceiveInputs(AudioSource* source, pc::ticks_t origin, std::vector<int> am_inputs);
  int64_t index_at(pc::ticks_t t) const;
  // Input 1..4 of the VORDA box; 0 (no input) reads as silence.
  bool is_am(int input) const;
  // A conversion of the input at t: the level 0..31.
  int level(int input, pc::ticks_t t);
  bool sync(int input, pc::ticks_t t);
  // The ViewPort modem's value at a strobe at t.
  int viewport_value(pc::ticks_t t);
  // Hz the audio lies off its nominal frequencies at t, as the sync detector
  // has measured it (the levels are corrected by it).
  double frequency_offset(pc::ticks_t t) { return sync_.offset_at(index_at(t)); }
  // Comparator crossings in clock ticks.
  pc::ticks_t next_crossing_after(pc::ticks_t t);
  bool comparator_high(pc::ticks_t t);
  // Samples past the asked one that a reading depends on.
  int64_t lookahead() const;
  // The same for the levels of a clean signal: the shortest windows. A
  // tone looped back from the computer (the adjustment's test tone) needs
  // no more delay than this; the sync line then answers from the audio that
  // has arrived, a few milliseconds late.
  int64_t level_lookahead() const;
  double rate() const { return samples_.rate(); }
  AudioSource* source() const { return source_; }
  void set_trimmers(const Trimmers& t) {
    trimmers_ = t;
    sync_.set_band_width(1.0 + kSyncWidthPerStep * t.sync);
  }
  void set_signal_input(SignalInput s) { signal_input_ = s; }

 private:
  Trimmers trimmers_;
  SignalInput signal_input_ = SignalInput::none;
  // The program's reads come at its pixel rate; the detectors' windows are
  // held to what that rate leaves room for.
  double read_interval(pc::ticks_t t);
  double fm_frequency(int64_t i, double interval);
  std::unique_ptr<AudioSource> silence_;
  AudioSource* source_;
  pc::ticks_t origin_;
  std::vector<int> am_inputs_;
  SampleCache samples_;
  Baseband fm_band_;
  NoiseMeter noise_;
  ToneMeter tones_;
  SyncDetector sync_;
  FmDiscriminator fm_;
  AmDetector am_;
  ZeroCrossings crossings_;
  static constexpr int kIntervals = 9;
  pc::ticks_t last_read_ = -1;
  pc::ticks_t intervals_[kIntervals] = {};  // the latest read intervals
  int interval_count_ = 0;
  double interval_s_ = 0;  // their median, 0 before the first nine
};

// A phase-continuous sine whose frequency changes at exact clock times.
class ToneRenderer {
 public:
  ToneRenderer(AudioSink* sink, pc::ticks_t origin, double amplitude);
  void set_frequency(double hz, pc::ticks_t t);  // 0 = silence
  void render_to(pc::ticks_t t);                 // writes every sample before t

 private:
  AudioSink* sink_;
  int64_t rate_;
  pc::ticks_t origin_;
  double amplitude_;
  double freq_ = 0;
  pc::ticks_t segment_start_;
  double segment_phase_ = 0;  // cycles at segment_start_
  int64_t next_sample_ = 0;
  std::vector<float> buffer_;
};

// Routes the speaker and the ViewPort generator to the transmit and speaker
// sinks according to the transmit switch.
class ToneOutputs {
 public:
  // generator_transmits: the box sends its own generator (ViewPort), the
  // speaker then only beeps.
  ToneOutputs(AudioSink* tx, AudioSink* speaker, pc::ticks_t origin, bool generator_transmits);
  void speaker_changed(double hz, pc::ticks_t t);
  void generator_changed(double hz, pc::ticks_t t);
  void set_transmitting(bool on, pc::ticks_t t);
  bool transmitting() const { return transmitting_; }
  void render_to(pc::ticks_t t);
  // Told every change of the generator (the loopback listens here).
  std::function<void(double hz, pc::ticks_t t)> generator_tap;

 private:
  void route(pc::ticks_t t);
  std::unique_ptr<ToneRenderer> tx_, speaker_;
  bool generator_transmits_;
  bool transmitting_ = false;
  double speaker_hz_ = 0, generator_hz_ = 0;
};

class VordaBox : public pc::PrinterPortDevice {
 public:
  // variant: the receive-only type 4 (one input, no sync, no transmit).
  VordaBox(ReceiveInputs& inputs, ToneOutputs& outputs, bool variant);
  void data_written(uint8_t data, pc::ticks_t t) override;
  void control_written(uint8_t control, pc::ticks_t t) override {}
  uint8_t status(pc::ticks_t t) override { return vorda_status_for_level(latched_level_); }
  uint8_t control_driven_mask() const override { return variant_ ? 0 : 0x02; }
  uint8_t control_driven_bits(pc::ticks_t t) override;
  int selected_input() const;
  bool receive_activity() const { return (data_ & 0x40) != 0; }

 private:
  ReceiveInputs& inputs_;
  ToneOutputs& outputs_;
  bool variant_;
  uint8_t data_ = 0;
  bool armed_ = false;
  int latched_level_ = 0;
};

class ViewportBox : public pc::PrinterPortDevice {
 public:
  ViewportBox(ReceiveInputs& inputs, ToneOutputs& outputs);
  void data_written(uint8_t data, pc::ticks_t t) override;
  void control_written(uint8_t control, pc::ticks_t t) override;
  uint8_t status(pc::ticks_t t) override;
  static double generator_hz(uint8_t data) { return 250000.0 / (256 - data); }

 private:
  ReceiveInputs& inputs_;
  ToneOutputs& outputs_;
  uint8_t data_ = 0xFF;
  uint8_t control_ = 0;
  int latched_ = -1;  // value taken at the last strobe, -1 before the first
  bool armed_ = false;
  int pulses_ = 0;
};

class HamcomBox : public pc::ModemStatusSource {
 public:
  static constexpr uint8_t kLine = 0x10;  // the comparator drives CTS
  HamcomBox(ReceiveInputs& inputs, ToneOutputs& outputs) : inputs_(inputs), outputs_(outputs) {}
  uint8_t lines(pc::ticks_t t) override { return inputs_.comparator_high(t) ? kLine : 0; }
  pc::ticks_t next_change_after(pc::ticks_t t) override { return inputs_.next_crossing_after(t); }
  void modem_control_written(uint8_t mcr, pc::ticks_t t) override {
    outputs_.set_transmitting((mcr & 0x02) != 0, t);
  }

 private:
  ReceiveInputs& inputs_;
  ToneOutputs& outputs_;
};

}  // namespace radio
