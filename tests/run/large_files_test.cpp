// Files far larger than their format: read only as far as the format goes,
// or refused with a clear message, never read whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "run/harness.h"

namespace run_test {
namespace {

struct Drive {
  fs::path path;
  Drive() {
    std::string t = (fs::temp_directory_path() / "station_large_XXXXXX").string();
    EXPECT_NE(::mkdtemp(t.data()), nullptr);
    path = t;
  }
  ~Drive() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void put(const std::string& name, const std::vector<uint8_t>& bytes, std::uintmax_t size) {
    std::ofstream(path / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::resize_file(path / name, size);  // sparse: costs no disk
  }
};

constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;

TEST(LargeFiles, AHugeConfigurationIsReadAsFarAsItsFieldsGo) {
  Drive d;
  vorda::Config c = station_config();
  c.call = "OZ1BIG";
  d.put("VORDA53.CFG", vorda::encode_config(c), kGiB);
  const std::string driver = (source_dir() / "drivers" / "VGA32K.B4").string();
  fs::copy_file(driver, d.path / "VGA32K.BGI");
  RunSpec r;
  r.drive_dir = d.path.string();
  r.args = {"--until", "3"};
  r.timeout_seconds = 60;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("call"), "OZ1BIG");
}

TEST(LargeFiles, AHugeDriverFileIsNoDriverAndSaysSo) {
  Drive d;
  d.put("VORDA53.CFG", vorda::encode_config(station_config()), 1024);
  std::ifstream in(source_dir() / "drivers" / "VGA32K.B4", std::ios::binary);
  const std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)), {});
  d.put("VGA32K.BGI", text, kGiB);
  RunSpec r;
  r.drive_dir = d.path.string();
  r.args = {"--until", "5"};
  r.timeout_seconds = 60;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 1) << out.output;
  // The message wraps at the screen's 80 columns; the terminal has it on one
  // line, not cut where the row ended.
  const size_t said = out.output.find("Graphic error: ");
  ASSERT_NE(said, std::string::npos) << out.output;
  const std::string line = out.output.substr(said, out.output.find('\n', said) - said);
  EXPECT_GT(line.size(), 80u) << out.output;
  EXPECT_NE(line.find("it is 1073741824 byte"), std::string::npos) << out.output;
  EXPECT_NE(line.find("not a driver file"), std::string::npos) << out.output;
}

}  // namespace
}  // namespace run_test

namespace run_test {
namespace {

TEST(FullDevice, AStateDumpThatCannotBeWrittenFailsTheRun) {
  RunSpec r;
  r.config = station_config();
  r.dump_state = false;
  r.args = {"--dump-state", "/dev/full", "--until", "3"};
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 1) << out.output;
  EXPECT_NE(out.output.find("VORDA53: cannot write the state dump /dev/full"), std::string::npos)
      << out.output;
}

}  // namespace
}  // namespace run_test
