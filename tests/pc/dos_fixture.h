// A fresh pair of host folders per test: `root` is mapped as C: (the current
// drive), `outside` lies next to it and must never be reachable from C:.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos.h"

namespace dos_test {

namespace fs = std::filesystem;
using namespace pc::dos;
// These names are also the C library's; say which ones are meant.
using pc::dos::close, pc::dos::open, pc::dos::read, pc::dos::rename, pc::dos::truncate,
    pc::dos::write;

class DosFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = make_temp();
    outside = make_temp();
    pc::dos::reset();
    pc::dos::map_drive('C', root);
  }
  void TearDown() override {
    pc::dos::reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(outside, ec);
  }

  static std::string make_temp() {
    std::string t = (fs::temp_directory_path() / "dos_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(t.data()), nullptr);
    return fs::canonical(t).string();
  }
  static void put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string in_root(const std::string& rel) const { return root + "/" + rel; }

  std::string root, outside;
};

}  // namespace dos_test
