// The boxes on the virtual PC's ports.
#include "radio/interface.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "pc/clock.h"
#include "pc/ports.h"
#include "radio/boxes.h"
#include "radio/loopback.h"

namespace radio {

namespace {

struct Attachment {
  InterfaceSettings settings;
  std::unique_ptr<Loopback> loopback;
  std::unique_ptr<ReceiveInputs> inputs;
  std::unique_ptr<ToneOutputs> outputs;
  std::unique_ptr<pc::PrinterPortDevice> printer_box;
  std::unique_ptr<HamcomBox> serial_box;
};

std::unique_ptr<Attachment>& current() {
  static std::unique_ptr<Attachment> a;
  return a;
}

pc::ticks_t audio_end_time(const AudioSource* source, pc::ticks_t origin) {
  if (!source) return -1;
  if (source->length() < 0) return INT64_MAX;
  const double seconds = static_cast<double>(source->length()) / source->sample_rate();
  const double ticks = std::ceil(seconds * static_cast<double>(pc::kTicksPerSecond));
  // A stream read through a pipe may not say how long it is, and then claims
  // a length no run could reach: its end is not known, as for a live device.
  if (!(ticks < static_cast<double>(INT64_MAX / 2))) return INT64_MAX;
  return origin + static_cast<pc::ticks_t>(ticks);
}

}  // namespace

void attach_interface(const InterfaceSettings& settings, AudioSource* source, AudioSink* tx_sink,
                      AudioSink* speaker_sink) {
  detach_interface();
  auto a = std::make_unique<Attachment>();
  a->settings = settings;
  const pc::ticks_t origin = pc::now();
  if (settings.loopback) a->loopback = std::make_unique<Loopback>(source, origin);
  a->inputs = std::make_unique<ReceiveInputs>(a->loopback ? a->loopback.get() : source, origin,
                                              settings.am_inputs);
  a->inputs->set_trimmers(settings.trimmers);
  a->inputs->set_signal_input(settings.signal_input);
  // Late by the detectors' look-ahead (and a sample for the rounding of
  // clock time to sample index), so that every reading is causal.
  if (a->loopback) a->loopback->set_delay(a->inputs->level_lookahead() + 2);
  a->outputs = std::make_unique<ToneOutputs>(tx_sink, speaker_sink, origin, settings.modemtype == 2);
  switch (settings.modemtype) {
    case 1:
    case 4:
      a->printer_box = std::make_unique<VordaBox>(*a->inputs, *a->outputs, settings.modemtype == 4);
      break;
    case 2:
      a->printer_box = std::make_unique<ViewportBox>(*a->inputs, *a->outputs);
      break;
    case 3:
      a->serial_box = std::make_unique<HamcomBox>(*a->inputs, *a->outputs);
      break;
    default:  // no box the program knows: the port stays unconnected
      break;
  }
  if (a->printer_box) pc::attach_printer_port(settings.base, a->printer_box.get());
  if (a->serial_box) pc::attach_uart(settings.base, settings.irq, a->serial_box.get());
  ToneOutputs* outputs = a->outputs.get();
  Loopback* loop = a->loopback.get();
  // The ViewPort's signal output is its own generator; the others' the speaker.
  const bool generator_loops = loop && settings.modemtype == 2;
  if (generator_loops)
    outputs->generator_tap = [loop](double hz, pc::ticks_t t) { loop->tone_changed(hz, t); };
  pc::set_speaker_listener([outputs, loop, generator_loops](double hz, pc::ticks_t t) {
    outputs->speaker_changed(hz, t);
    if (loop && !generator_loops) loop->tone_changed(hz, t);
  });
  pc::set_input_end(audio_end_time(source, origin));
  current() = std::move(a);
}

void detach_interface() {
  auto& a = current();
  if (!a) return;
  a->outputs->render_to(pc::now());
  pc::set_speaker_listener(nullptr);
  if (a->printer_box) pc::attach_printer_port(a->settings.base, nullptr);
  if (a->serial_box) pc::attach_uart(a->settings.base, a->settings.irq, nullptr);
  a.reset();
}

void service_interface() {
  if (auto& a = current()) a->outputs->render_to(pc::now());
}

pc::ticks_t interface_lookahead_ticks() {
  auto& a = current();
  if (!a) return 0;
  return static_cast<pc::ticks_t>(std::ceil(static_cast<double>(a->inputs->lookahead()) /
                                            a->inputs->rate() *
                                            static_cast<double>(pc::kTicksPerSecond)));
}

}  // namespace radio
