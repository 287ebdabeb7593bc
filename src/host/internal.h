// What the parts of the host share during one run.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "host/host.h"

namespace host::detail {

// The audio ends opened by attach_radio, kept until the run is over.
struct RunAudio {
  std::unique_ptr<radio::AudioSource> source;
  std::unique_ptr<radio::AudioSink> tx_sink;
  std::unique_ptr<radio::AudioSink> speaker_sink;
  // Set by attach_radio: takes the box off the ports. Kept as a function so
  // that runs without a radio link none of it.
  std::function<void()> detach;
};
RunAudio& run_audio();
bool in_run();
// Detaches the box and finishes the sinks (end of a run).
void finish_audio();

// The window of a run with a display.
class Window {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();
  bool open(const std::string& title, int scale, std::string& error);
  // Events, keys and at most 60 presents a second; called from the clock.
  void service();
  void present();
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::detail
