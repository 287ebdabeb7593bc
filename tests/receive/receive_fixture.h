// A fresh virtual PC per test with graphics started on a 32768-colour
// driver, a temporary drive C:, and the program's state at its start-up values.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "receive/common.h"
#include "receive/sstv_bw.h"
#include "receive/sstv_colour.h"
#include "station/state_registry.h"

namespace receive_test {

namespace fs = std::filesystem;

class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "receive_test_XXXXXX").string();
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

  void write_text(const std::string& name, const std::string& text) {
    std::ofstream f(root / name, std::ios::binary);
    f << text;
  }

  void start_graphics() {
    write_text("TEST.BGI", "PCGRAPH DRIVER 1\ncolours 32768\nmode 4 640 480\npages 2\n");
    vorda::config.bgidriver = "TEST";
    vorda::config.Grafmode = 4;
    vorda::register_driver(vorda::config.bgidriver);
    vorda::open_graphics();
  }

  // Queues keys by their names, as the keyboard BIOS hands them over.
  void keys(std::initializer_list<const char*> names, bool numlock = false) {
    for (const char* n : names) {
      auto k = pc::key_pair_for(n, numlock);
      ASSERT_TRUE(k.has_value()) << n;
      pc::push_key(*k);
    }
  }

  static uint16_t pixel(int x, int y) { return pc::graph::get_pixel(x, y); }
  static uint16_t gray(uint16_t g) { return vorda::rgb15(g, g, g); }

  fs::path root;
};

}  // namespace receive_test
