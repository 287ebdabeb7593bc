#include <cstdio>
#include <cstdlib>

#include "host/internal.h"
#include "pc/clock.h"
#include "radio/interface.h"

namespace host {

namespace {

bool is_live(const std::string& spec) { return spec == "live" || spec.rfind("live:", 0) == 0; }
std::string live_device(const std::string& spec) { return spec.size() > 5 ? spec.substr(5) : ""; }

[[noreturn]] void give_up(const Options& o, const std::string& message) {
  detail::say(o, message);
  // Inside a run the host still owes the window and the sinks a clean end.
  if (detail::in_run()) throw pc::Halt{2};
  std::exit(2);
}

}  // namespace

void attach_radio(const Options& options, int modemtype, uint16_t base, int irq) {
  radio::InterfaceSettings settings;
  settings.modemtype = modemtype;
  settings.base = base;
  settings.irq = irq;
  attach_radio(options, settings);
}

void attach_radio(const Options& options, radio::InterfaceSettings settings) {
  detail::RunAudio& a = detail::run_audio();
  if (a.detach) detail::finish_audio();
  std::string error;

  if (!options.audio_in.empty()) {
    radio::InputFormat format;
    format.channel = options.channel;
    format.raw_rate = options.audio_raw;
    const std::string shown = options.audio_in == "-" ? "standard input" : options.audio_in;
    a.source = is_live(options.audio_in)
                   ? open_live_source(live_device(options.audio_in), error)
                   : radio::open_input_source(
                         options.audio_in, format,
                         [&] {
                           detail::say(options, "waiting for a program to write to " + shown +
                                                    " (a FIFO with no writer yet)");
                         },
                         error);
    if (!a.source) give_up(options, "audio input: " + error);
  }
  if (!options.audio_out.empty()) {
    a.tx_sink = is_live(options.audio_out)
                    ? open_live_sink(live_device(options.audio_out), options.audio_rate, error)
                    : radio::open_file_sink(options.audio_out, options.audio_rate, error);
    if (!a.tx_sink) give_up(options, "audio output: " + error);
  }
  const bool headless = detail::run_headless() || options.headless;
  // Beeps go to the loudspeaker when someone is there to hear them in real time.
  if (!headless && !options.fast) {
    std::string why;
    a.speaker_sink = open_live_sink("", options.audio_rate, why);
    static bool said = false;  // once a process, not at every attachment
    if (!a.speaker_sink && !said) {
      said = true;
      detail::say(options, "beeps are not heard: " + why);
    }
  }

  settings.am_inputs = options.am_inputs;
  settings.trimmers = options.trim;
  settings.loopback = settings.loopback || options.loopback;
  const pc::ticks_t origin = pc::now();
  radio::attach_interface(settings, a.source.get(), a.tx_sink.get(), a.speaker_sink.get());
  a.detach = [] { radio::detach_interface(); };
  // A stream tells where it ends only when it gets there; a headless run
  // then ends five seconds later, as after a recording.
  if (a.source && !is_live(options.audio_in) && a.source->length() < 0 && headless) {
    const double rate = a.source->sample_rate();
    a.source->set_end_listener([origin, rate](int64_t samples) {
      pc::set_input_end(origin + pc::seconds_to_ticks(static_cast<double>(samples) / rate));
    });
  }
  if (a.source && (is_live(options.audio_in) || (!options.fast && a.source->length() < 0))) {
    // The box's audio starts at the clock time of the attachment, and its
    // centred filters read a little past the clock: hold the clock back by
    // that much behind the audio that has arrived.
    auto* live = a.source.get();
    const pc::ticks_t lookahead = radio::interface_lookahead_ticks();
    pc::set_pacing_limit([live, origin, lookahead] {
      const int64_t arrived = live->available();
      // Past the end of a stream there is nothing left to wait for.
      if (live->length() >= 0) return INT64_MAX;
      return origin + pc::seconds_to_ticks(static_cast<double>(arrived) / live->sample_rate()) -
             lookahead;
    });
  }
  // The box tells the clock where its audio ends; a window run ignores that.
  if (!headless) pc::set_input_end(INT64_MAX);
}

}  // namespace host
