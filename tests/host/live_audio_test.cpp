// Live capture through SDL, fed by SDL's disk audio driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/host.h"
#include "pc/clock.h"

namespace fs = std::filesystem;

namespace {

struct Env {
  std::vector<std::string> names;
  void set(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
    names.push_back(name);
  }
  ~Env() {
    for (const auto& n : names) unsetenv(n.c_str());
  }
};

}  // namespace

TEST(LiveAudio, CapturedSamplesArriveInOrder) {
  fs::path d = fs::path(STATION_BINARY_DIR) / "host-tests" / "capture";
  fs::create_directories(d);
  const size_t n = 8000;
  std::vector<float> ramp(n);
  for (size_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
  std::ofstream(d / "in.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(n * sizeof(float)));
  Env env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILEIN", (d / "in.raw").string());
  env.set("SDL_DISKAUDIOFILE", (d / "out.raw").string());
  env.set("SDL_DISKAUDIODELAY", "0");

  std::string error;
  auto source = host::open_live_source("", error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->length(), -1);
  const double rate = source->sample_rate();
  EXPECT_GT(rate, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (source->available() < int64_t(n) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(source->available(), int64_t(n));
  std::vector<float> got(n + 10, 7.0f);
  source->read(-5, got.size(), got.data());
  EXPECT_EQ(got[0], 0.0f) << "samples before the start read as silence";
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(got[i + 5], ramp[i]) << "sample " << i;
}

TEST(LiveAudio, PlayedSamplesReachTheDeviceInOrder) {
  fs::path d = fs::path(STATION_BINARY_DIR) / "host-tests" / "playback";
  fs::create_directories(d);
  fs::remove(d / "out.raw");
  Env env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", (d / "out.raw").string());
  env.set("SDL_DISKAUDIODELAY", "0");
  std::string error;
  auto sink = host::open_live_sink("", 11025, error);
  ASSERT_TRUE(sink) << error;
  EXPECT_EQ(sink->sample_rate(), 11025);
  std::vector<float> tone(3000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(i + 1) / 4096.0f;
  sink->write(tone.data(), 1000);
  sink->write(tone.data() + 1000, 2000);
  sink->finish();
  std::ifstream f(d / "out.raw", std::ios::binary);
  std::vector<float> played;
  float v;
  while (f.read(reinterpret_cast<char*>(&v), sizeof v)) played.push_back(v);
  // The device may play silence before the first samples are queued.
  auto start = std::find_if(played.begin(), played.end(), [](float x) { return x != 0.0f; });
  ASSERT_GE(played.end() - start, std::ptrdiff_t(tone.size()));
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), start));
}

TEST(LiveAudio, AMachineWithoutCaptureSaysSo) {
  Env env;
  env.set("SDL_AUDIODRIVER", "no-such-sound-system");  // as on a machine without sound hardware
  std::string error;
  EXPECT_FALSE(host::open_live_source("", error));
  EXPECT_EQ(error.rfind("no audio capture device on this machine", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  EXPECT_TRUE(host::list_audio_devices(true).empty());

  env.set("SDL_AUDIODRIVER", "dummy");
  EXPECT_FALSE(host::open_live_source("7", error));
  EXPECT_NE(error.find("audio capture device number 7"), std::string::npos) << error;
}
