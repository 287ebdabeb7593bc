#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/internal.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/export.h"
#include "pc/fonts.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "pc/shipped.h"
#include "pc/textscreen.h"
#include "radio/audio.h"
#include "radio/interface.h"

namespace host {

namespace detail {

namespace {
bool g_in_run = false;
bool g_headless = false;
}  // namespace

RunAudio& run_audio() {
  static RunAudio a;
  return a;
}

bool in_run() { return g_in_run; }
bool run_headless() { return g_headless; }

bool finish_audio() {
  RunAudio& a = run_audio();
  if (a.detach) a.detach();
  a.detach = nullptr;
  bool ok = true;
  if (a.tx_sink) {
    a.tx_sink->finish();
    ok = !a.tx_sink->failed();
  }
  if (a.speaker_sink) a.speaker_sink->finish();
  pc::set_pacing_limit(nullptr);
  a = RunAudio{};
  return ok;
}

void say(const Options& options, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", options.program.empty() ? "program" : options.program.c_str(),
               message.c_str());
}

}  // namespace detail

namespace {

// The key script: a file, a pipe or a FIFO (waited for), read up to the
// size a script may have.
bool read_key_script(const Options& options, std::string& out, std::string& error) {
  const int fd = radio::open_for_reading(
      options.keys_file,
      [&] { detail::say(options, "waiting for a program to write the key script " + options.keys_file); },
      error);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > kMaxKeyScriptBytes) {
      ::close(fd);
      error = "it is larger than " + std::to_string(kMaxKeyScriptBytes >> 20) +
              " MiB, which no key script is";
      return false;
    }
  }
  ::close(fd);
  return true;
}

// A mapped drive must be a folder the programs can write to: otherwise they
// would work until their first save and then stop with a file error.
bool check_drive(char letter, const std::string& dir, std::string& error) {
  struct stat st {};
  const std::string name = std::string("drive ") + letter + ": (" + dir + ")";
  if (::stat(dir.c_str(), &st) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = name + " is not a folder";
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    error = name + " cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool prepare_export_folder(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    error = "--export " + dir + ": " + (ec ? ec.message() : std::string("not a folder"));
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    error = "--export " + dir + " cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Where the files shipped with the programs are: installed beside the
// programs (PREFIX/share/station/SUB for PREFIX/bin), or in the source tree
// of this build. `holds` names a file the folder must have, or "".
std::string shipped_folder(const std::string& sub, const char* source_dir, const char* holds) {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(exe.parent_path().parent_path() / "share" / "station" / sub);
  if (source_dir && *source_dir) candidates.emplace_back(source_dir);
  for (const auto& c : candidates)
    if (fs::is_directory(c, ec) && (!*holds || fs::is_regular_file(c / holds, ec)))
      return c.string();
  return {};
}

// The graphics driver files: named by STATION_DRIVER_DIR, else shipped.
std::string shipped_driver_folder() {
  if (const char* env = std::getenv("STATION_DRIVER_DIR"); env && *env) return env;
#ifdef STATION_SOURCE_DRIVERS
  return shipped_folder("drivers", STATION_SOURCE_DRIVERS, "");
#else
  return shipped_folder("drivers", nullptr, "");
#endif
}

// The user guide that "?" shows (VORDADOC.UK and .DK).
std::string shipped_guide_folder() {
#ifdef STATION_SOURCE_DOCS
  return shipped_folder("", STATION_SOURCE_DOCS, "VORDADOC.UK");
#else
  return shipped_folder("", nullptr, "VORDADOC.UK");
#endif
}

// The lines of the text screen that say something (letters or digits), as
// the program left them. A text written past the last column went on at
// the start of the next row: a row that ends in a character of text (not a
// blank, not a frame or rule) followed by a row that starts in its first
// column make one line, so that a long message (a file name, a system
// error) is not cut in a word.
std::vector<std::string> message_lines() {
  std::vector<std::string> lines;
  const std::string text = pc::text::screen_text();
  std::vector<std::string> rows;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto text_char = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > ' ' && u < 0x7F;  // the frames and rules are drawn beyond ASCII
  };
  std::string carried;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line = carried + rows[r];
    carried.clear();
    if (!line.empty() && text_char(line.back()) && r + 1 < rows.size() && !rows[r + 1].empty() &&
        text_char(rows[r + 1].front())) {
      carried = line;
      continue;
    }
    const size_t last = line.find_last_not_of(' ');
    line = last == std::string::npos ? std::string() : line.substr(0, last + 1);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) line = line.substr(first);
    bool says = false;
    for (unsigned char c : line)
      if (std::isalnum(c)) says = true;
    if (says) lines.push_back(line);
  }
  return lines;
}

// Ends the run's pieces whichever way the program left.
struct RunGuard {
  detail::Window* window = nullptr;
  ~RunGuard() {
    pc::set_service_hook(nullptr);
    pc::set_picture_export(nullptr);
    detail::finish_audio();
    if (window) window->close();
    detail::g_in_run = false;
    detail::g_headless = false;
  }
};

}  // namespace

int run(const Options& options, const std::function<void()>& attach_radio,
        const std::function<int()>& program_main) {
  // A file-size limit must fail the write (a disk write error the program
  // reports) rather than kill the process with a file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  quiet_sound_library();
  std::string error;
  if (!pc::fonts::load_all(error)) {
    detail::say(options, error);
    return 1;
  }

  std::vector<pc::ScriptedKey> keys;
  if (!options.keys_file.empty()) {
    std::string text;
    if (!read_key_script(options, text, error)) {
      detail::say(options, "cannot read the key script " + options.keys_file + ": " + error);
      return 2;
    }
    if (!parse_key_script(text, options.keys_file, keys, error)) {
      detail::say(options, error);
      return 2;
    }
  }
  for (const auto& [letter, dir] : options.drives) {
    if (!check_drive(letter, dir, error)) {
      detail::say(options, error);
      return 2;
    }
  }
  if (!options.export_dir.empty() && !prepare_export_folder(options.export_dir, error)) {
    detail::say(options, error);
    return 2;
  }

  pc::reset_machine();
  pc::shipped::set_driver_folder(shipped_driver_folder());
  pc::shipped::set_guide_folder(shipped_guide_folder());
  if (options.clock_start) pc::set_wall_clock_start(*options.clock_start);
  for (const auto& [letter, dir] : options.drives) pc::dos::map_drive(letter, dir);

  detail::Window window;
  RunGuard guard;
  detail::g_in_run = true;
  bool headless = options.headless;
  if (!headless) {
    const detail::WindowOutcome opened = window.open(options.program, options.scale, error);
    if (opened == detail::WindowOutcome::no_display) {
      // Nobody could see the window or type into it: the run goes on as a
      // headless one, which ends by itself.
      detail::say(options, error + "; running without a window, as with --headless");
      headless = true;
    } else if (opened == detail::WindowOutcome::failed) {
      detail::say(options, error);
      return 2;
    } else {
      guard.window = &window;
    }
  }
  detail::g_headless = headless;

  pc::ClockSettings clock;
  clock.paced = !options.fast;
  clock.until = options.until >= 0 ? pc::seconds_to_ticks(options.until) : -1;
  pc::configure_clock(clock);
  if (headless) {
    // A headless run ends once its keys (none without a script) and its
    // audio (none until the radio is attached) are used up.
    pc::set_key_script(std::move(keys));
    pc::set_input_end(-1);
  } else {
    // A window run lasts as long as the user wants.
    if (!options.keys_file.empty()) pc::set_key_script(std::move(keys), false);
    pc::set_input_end(INT64_MAX);
    pc::set_service_hook([&window] {
      // A held tone must reach live playback now, not at its next change.
      radio::service_interface();
      window.service();
    });
  }
  if (!options.export_dir.empty()) set_up_picture_export(options);

  int code = 0;
  pc::RunEnd run_end = pc::RunEnd::none;
  try {
    if (attach_radio) attach_radio();
    code = program_main ? program_main() : 0;
  } catch (const pc::Halt& h) {
    code = h.code;
    run_end = h.run_end;
  }
  pc::set_service_hook(nullptr);

  // A program that stops with a message ("Please run setup first !!!!", a
  // run-time error) has it seen on the terminal too; a window shows it until
  // the user has read it. So does a headless run that ran out of input
  // while the program showed a text and waited out its time; not one that
  // the user ended (--until) or that ran out of keys at a key prompt.
  const bool said = run_end == pc::RunEnd::none || run_end == pc::RunEnd::input_end;
  const std::vector<std::string> lines =
      said && !pc::graph::active() ? message_lines() : std::vector<std::string>{};
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  if (guard.window) {
    window.present();
    if (!lines.empty() && options.hold_last_message && !window.closed()) window.hold_until_key();
  }

  if (!detail::finish_audio() && code == 0) code = 1;
  if (!options.screenshot.empty() && !write_screenshot(options.screenshot, error)) {
    detail::say(options, error);
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace host
