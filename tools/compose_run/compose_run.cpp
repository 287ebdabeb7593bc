// Composes one transmit script on the virtual PC, as the transmit loops
// do, and leaves the picture on the screen for --screenshot: a way to look
// at (and test) a composition without a transmit screen.
//
//   compose_run [host options] --script=NAME [--mode=N] [--contest=N]
//               [--partners=CALL,CALL,...] [--dump-state FILE]
//
// Drive C: holds VORDA53.CFG and its driver file as for the station. NAME
// is a script in the transmit directory of the mode, "*" (the last received
// picture) or "#" (lines given with --line=TEXT, up to 15). --mode sets the
// current and the second mode number (default: the configuration's start
// mode); --contest and --partners stand in for the contest file and the QSO
// partner dialog; the host's --clock makes compositions with random effects
// repeatable. The state dump gives the abort flag and the last key after
// the run, and the modules' sections (the composer's picture name and cursor).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/saving.h"
#include "host/host.h"
#include "station/state_registry.h"
#include "pc/clock.h"
#include "input/tones.h"

namespace {

struct Request {
  std::string script;
  int mode = -1;
  long contest = -1;
  bool contest_given = false;
  std::vector<std::string> partners;
  std::vector<std::string> lines;
  std::string dump;
  double started = 0;
};

bool value_of(const std::string& arg, const char* name, std::string& value) {
  std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

void write_dump(const Request& r) {
  if (r.dump.empty()) return;
  std::ofstream out(r.dump, std::ios::binary | std::ios::trunc);
  out << "abort=" << int{vorda::core.abort_flag} << "\n"
      << "key_ch=" << int{vorda::core.key_ch} << "\n"
      << "key_scan=" << int{vorda::core.key_scan} << "\n"
      << "compose_start=" << r.started << "\n"
      << "compose_end=" << pc::now_seconds() << "\n"
      << vorda::added_state_dump();
}

int run_composer(Request& r) {
  using namespace vorda;
  reset_program_state();
  read_config();
  register_driver(config.bgidriver);
  open_graphics();
  const uint8_t mode = static_cast<uint8_t>(r.mode >= 0 ? r.mode : config.startMenu);
  core.mode = core.second_mode = mode;
  core.file_context = 255;
  if (r.contest_given) core.contest_number = static_cast<int32_t>(r.contest);
  for (size_t k = 0; k < r.partners.size() && k < 6; ++k) tones.qso_partner[k + 1] = r.partners[k];
  for (size_t k = 0; k < r.lines.size() && k < kScriptLines; ++k)
    vorda::compose.script_text[k + 1] = cut_to(r.lines[k], kScriptLineLength);
  load_last_saved();
  // As the station seeds its generator at start-up.
  seed_random(static_cast<uint32_t>(pc::now()));
  r.started = pc::now_seconds();
  try {
    compose_script(r.script);
  } catch (const pc::Halt&) {
    write_dump(r);
    throw;
  }
  write_dump(r);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options = host::parse_options(
      argc, argv, "COMPOSE_RUN",
      "  --script=NAME                   the script (in the mode's transmit directory), * or #\n"
      "  --line=TEXT                     a line of the script table for # (repeatable)\n"
      "  --mode=N                        current and second mode number\n"
      "  --contest=N                     the contest QSO number\n"
      "  --partners=CALL,CALL,...        the QSO partners (empty entries allowed)\n"
      "  --dump-state FILE               the composer's state at the end\n",
      {"--script", "--line", "--mode", "--contest", "--partners", "--dump-state", "FILE"});
  Request r;
  for (size_t i = 0; i < options.extra.size(); ++i) {
    const std::string& a = options.extra[i];
    std::string v;
    if (value_of(a, "--script", v)) {
      r.script = v;
    } else if (value_of(a, "--line", v)) {
      r.lines.push_back(v);
    } else if (value_of(a, "--mode", v)) {
      r.mode = std::atoi(v.c_str());
    } else if (value_of(a, "--contest", v)) {
      r.contest = std::atol(v.c_str());
      r.contest_given = true;
    } else if (value_of(a, "--partners", v)) {
      size_t start = 0;
      for (;;) {
        size_t comma = v.find(',', start);
        r.partners.push_back(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (value_of(a, "--dump-state", v)) {
      r.dump = v;
    } else if (a == "--dump-state" && i + 1 < options.extra.size()) {
      r.dump = options.extra[++i];
    } else {
      std::fprintf(stderr, "COMPOSE_RUN: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (r.script.empty()) {
    std::fprintf(stderr, "COMPOSE_RUN: --script=NAME is needed\n");
    return 2;
  }
  return host::run(options, nullptr, [&r] { return run_composer(r); });
}
