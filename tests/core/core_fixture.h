// A fresh virtual PC per test with a temporary folder as drive C:, and the
// program's state back at its start-up values.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "pc/textscreen.h"
#include "station/state_registry.h"

namespace core_test {

namespace fs = std::filesystem;

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "core_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = t;
    pc::reset_machine();
    pc::dos::map_drive('C', root);
    pc::dos::set_current_drive('C');
    vorda::reset_program_state();
    vorda::config = vorda::setup_defaults();
  }
  void TearDown() override {
    pc::reset_machine();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(root / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write_text(const std::string& name, const std::string& text) {
    write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string read_text(const std::string& name) {
    std::ifstream f(root / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  bool host_exists(const std::string& name) { return fs::exists(root / name); }

  // A 32768-colour driver file and graphics started on it.
  void start_graphics(const char* colours = "32768") {
    write_text("TEST.BGI", std::string("PCGRAPH DRIVER 1\ncolours ") + colours +
                               "\nmode 4 640 480\npages 2\n");
    vorda::config.bgidriver = "TEST";
    vorda::config.Grafmode = 4;
    vorda::register_driver(vorda::config.bgidriver);
    vorda::open_graphics();
  }

  // Queues keys by their names, as the keyboard BIOS would hand them over.
  void keys(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      auto k = pc::key_pair_for(n, false);
      ASSERT_TRUE(k.has_value()) << n;
      pc::push_key(*k);
    }
  }
  void type(const std::string& text) {
    for (char c : text) pc::push_key({static_cast<uint8_t>(c), 0});
  }

  // Runs f and returns the exit code it ended the program with (-1: it returned).
  template <typename F>
  int halt_code(F f) {
    try {
      f();
    } catch (const pc::Halt& h) {
      return h.code;
    }
    return -1;
  }

  fs::path root;
};

}  // namespace core_test
