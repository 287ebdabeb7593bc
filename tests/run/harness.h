// Whole-program runs: a built program started headless on a temporary
// drive C:, with a configuration written by the station's own writer, a key
// script, and the screen and program state read back when it ends.
//
//   run_test::RunSpec r;
//   r.config = run_test::station_config();        // or leave empty: no VORDA53.CFG
//   r.keys = {"3.0 F5", "+0.5 Esc"};              // key script lines
//   run_test::Result out = run_test::run_program(r);
//   EXPECT_EQ(out.exit_code, 0);
//   EXPECT_NE(out.screen_text.find("..."), std::string::npos);
//   EXPECT_EQ(out.state["mode"], "15");           // from --dump-state
//
// See tests/run/README.md.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"

namespace run_test {

namespace fs = std::filesystem;

// The settings a fresh setup writes, with the 32768-colour driver chosen
// (as the setup program's video screen leaves them) and a callsign.
vorda::Config station_config();

struct RunSpec {
  std::string program = "vorda53";          // a program in the build folder
  std::optional<vorda::Config> config;      // written as C:\VORDA53.CFG when set
  std::vector<std::string> keys;            // key script lines ("2.5 F5", "+0.2 \"9\"")
  std::map<std::string, std::string> files; // more files for C: (name → content)
  std::vector<std::string> args;            // further options (--audio-in, --until ...)
  std::string drive_dir;  // a host folder to map as C: instead of the fresh one
  bool driver_file = true;  // copy the driver file the configuration names onto C:
  bool dump_state = true;   // pass --dump-state (vorda53 only)
  double timeout_seconds = 300;  // real time before the run is killed
  std::string stdin_path;   // opened as the program's standard input (a FIFO: a pipe)
  std::map<std::string, std::string> env;  // more environment for the program
  long file_size_limit = -1;  // bytes any file may grow to (RLIMIT_FSIZE); -1 none
};

// A temporary folder removed with the last Result that refers to it.
struct Folder {
  fs::path path;
  explicit Folder(fs::path p) : path(std::move(p)) {}
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

struct Result {
  int exit_code = -1;                        // -1: killed or did not start
  std::string screen_text;                   // the text screen at the end (UTF-8)
  std::map<std::string, std::string> state;  // name=value lines of --dump-state
  std::string output;                        // what the program printed
  fs::path drive;                            // the folder that was C:
  fs::path screenshot;                       // the BMP of the screen at the end
  std::shared_ptr<Folder> folder;            // keeps drive and screenshot alive

  std::string file(const std::string& name) const;  // a file of drive C:, "" when missing
};

Result run_program(const RunSpec& run);

// The folder holding the built programs and the source tree.
fs::path binary_dir();
fs::path source_dir();

}  // namespace run_test
