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
// Whether this run has no window (asked for, or no display to show one).
bool run_headless();
// "PROGRAM: message" on standard error.
void say(const Options& options, const std::string& message);
// Detaches the box and finishes the sinks (end of a run); false when the
// transmitted audio could not be written whole (said on standard error).
bool finish_audio();

enum class WindowOutcome { open, no_display, failed };

// The window of a run with a display.
class Window {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();
  // no_display: there is no screen to open it on (error says why); the
  // caller goes on without a window.
  WindowOutcome open(const std::string& title, int scale, std::string& error);
  // Events, keys and at most 60 presents a second; called from the clock.
  void service();
  void present();
  // After the program: keeps showing the screen until a key is pressed or
  // the window is closed.
  void hold_until_key();
  bool closed() const;  // the user has closed the window
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::detail

namespace host {
// Keeps the sound library's own error lines off the terminal; the host says
// in one line of its own what is missing.
void quiet_sound_library();
// Hands every picture the station saves to the --export folder as PNG.
void set_up_picture_export(const Options& options);
}  // namespace host
