#include <SDL.h>

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/internal.h"
#include "radio/interface.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/fonts.h"
#include "pc/machine.h"

namespace host {

namespace detail {

namespace {
bool g_in_run = false;
}

RunAudio& run_audio() {
  static RunAudio a;
  return a;
}

bool in_run() { return g_in_run; }

void finish_audio() {
  RunAudio& a = run_audio();
  if (a.detach) a.detach();
  a.detach = nullptr;
  if (a.tx_sink) a.tx_sink->finish();
  if (a.speaker_sink) a.speaker_sink->finish();
  pc::set_pacing_limit(nullptr);
  a = RunAudio{};
}

}  // namespace detail

namespace {

bool read_text(const std::string& path, std::string& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

// Ends the run's pieces whichever way the program left.
struct RunGuard {
  detail::Window* window = nullptr;
  ~RunGuard() {
    pc::set_service_hook(nullptr);
    detail::finish_audio();
    if (window) window->close();
    detail::g_in_run = false;
  }
};

}  // namespace

int run(const Options& options, const std::function<void()>& attach_radio,
        const std::function<int()>& program_main) {
  const std::string& prog = options.program.empty() ? std::string("program") : options.program;
  // A file-size limit must fail the write (a disk write error the program
  // reports) rather than kill the process with a file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string error;
  if (!pc::fonts::load_all(error)) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
    return 1;
  }

  std::vector<pc::ScriptedKey> keys;
  if (!options.keys_file.empty()) {
    std::string text;
    if (!read_text(options.keys_file, text, error)) {
      std::fprintf(stderr, "%s: cannot read the key script %s: %s\n", prog.c_str(),
                   options.keys_file.c_str(), error.c_str());
      return 2;
    }
    if (!parse_key_script(text, options.keys_file, keys, error)) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return 2;
    }
  }

  pc::reset_machine();
  if (options.clock_start) pc::set_wall_clock_start(*options.clock_start);
  for (const auto& [letter, dir] : options.drives) pc::dos::map_drive(letter, dir);

  pc::ClockSettings clock;
  clock.paced = !options.fast;
  clock.until = options.until >= 0 ? pc::seconds_to_ticks(options.until) : -1;
  pc::configure_clock(clock);
  if (options.headless) {
    // A headless run ends once its keys (none without a script) and its
    // audio (none until the radio is attached) are used up.
    pc::set_key_script(std::move(keys));
    pc::set_input_end(-1);
  } else {
    // A window run lasts as long as the user wants.
    if (!options.keys_file.empty()) pc::set_key_script(std::move(keys), false);
    pc::set_input_end(INT64_MAX);
  }

  detail::Window window;
  RunGuard guard;
  detail::g_in_run = true;
  if (!options.headless) {
    if (!window.open(prog, options.scale, error)) {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
      return 2;
    }
    guard.window = &window;
    pc::set_service_hook([&window] {
      // A held tone must reach live playback now, not at its next change.
      radio::service_interface();
      window.service();
    });
  }

  int code = 0;
  try {
    if (attach_radio) attach_radio();
    code = program_main ? program_main() : 0;
  } catch (const pc::Halt& h) {
    code = h.code;
  }
  pc::set_service_hook(nullptr);
  if (!options.headless) window.present();

  if (!options.screenshot.empty() && !write_screenshot(options.screenshot, error)) {
    std::fprintf(stderr, "%s: %s\n", prog.c_str(), error.c_str());
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace host
