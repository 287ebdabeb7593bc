// Audio read forward as it comes: standard input, pipes and FIFOs, WAV
// streams and raw 16-bit samples. A stream gives the box the same samples a
// recording by path does, and says where it ends when it gets there.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "radio_fixture.h"

namespace radio_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 11025;

std::vector<short> tone_samples() {
  std::vector<short> out;
  double phase = 0;
  for (double hz : kToneSteps)
    for (int n = 0; n < kRate * 30 / 1000; ++n) {
      out.push_back(static_cast<short>(16000 * std::sin(phase)));
      phase += 2 * M_PI * hz / kRate;
    }
  return out;
}

class StreamTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    dir_ = fs::path(STATION_BINARY_DIR) / "radio_stream_files" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    RadioTest::TearDown();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string wav_bytes() {
    const std::string file = path("tones.wav");
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    const auto samples = tone_samples();
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string raw_bytes() {
    const auto samples = tone_samples();
    std::string out;
    for (short s : samples) {
      out += static_cast<char>(s & 0xFF);
      out += static_cast<char>((s >> 8) & 0xFF);
    }
    return out;
  }

  // A FIFO that a thread fills with `bytes` after `delay`. With `hold`, the
  // writer keeps it open until release() so that the reader cannot have met
  // the end before the test looks.
  std::string fifo_with(const std::string& bytes, std::chrono::milliseconds delay = {},
                        bool hold = false) {
    const std::string fifo = path("audio.fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::shared_future<void> released;
    if (hold) released = release_.get_future().share();
    writer_ = std::thread([fifo, bytes, delay, released] {
      std::this_thread::sleep_for(delay);
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (released.valid()) released.wait();
      if (fd >= 0) ::close(fd);
    });
    return fifo;
  }
  void release() { release_.set_value(); }


  fs::path dir_;
  std::promise<void> release_;
  std::thread writer_;
};

TEST_F(StreamTest, AWavStreamReadsAsTheRecordingDoesAndSaysWhereItEnds) {
  const std::string bytes = wav_bytes();
  int waits = 0;
  std::string error;
  auto source = radio::open_input_source(fifo_with(bytes, {}, true), {}, [&] { ++waits; }, error);
  if (source == nullptr) release();
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->sample_rate(), kRate);
  EXPECT_EQ(source->length(), -1) << "a stream's length is known only at its end";
  release();
  int64_t ended_at = -1;
  source->set_end_listener([&](int64_t n) { ended_at = n; });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tone_step_levels(source.get()), kToneStepLevels);
  const int64_t total = static_cast<int64_t>(tone_samples().size());
  float past[4];
  source->read(total - 2, 4, past);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(past[2], 0.0f);
  EXPECT_EQ(past[3], 0.0f);
  EXPECT_EQ(ended_at, total);
  EXPECT_EQ(source->length(), total);
  EXPECT_NE(said.find("ended after 0.2 s"), std::string::npos) << said;
}

TEST_F(StreamTest, TheEndIsSaidWhenTheReadingGetsThereNotWhenTheReaderDoes) {
  radio::InputFormat raw;
  raw.raw_rate = kRate;
  std::string error;
  auto stream = radio::open_input_source(fifo_with(raw_bytes()), raw, nullptr, error);
  ASSERT_NE(stream, nullptr) << error;
  writer_.join();
  const int64_t total = static_cast<int64_t>(tone_samples().size());
  // The reader thread has the whole stream long before the station reads it.
  for (int i = 0; i < 2000 && stream->length() < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(stream->length(), total);
  int64_t ended_at = -1;
  stream->set_end_listener([&](int64_t n) { ended_at = n; });
  float early[4];
  ::testing::internal::CaptureStderr();
  stream->read(0, 4, early);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ended_at, total) << "the run may learn its end as soon as it is known";
  float past[4];
  ::testing::internal::CaptureStderr();
  stream->read(total - 2, 4, past);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ended after 0.2 s"), std::string::npos);
}

TEST_F(StreamTest, RawSixteenBitSamplesAtAGivenRate) {
  radio::InputFormat raw;
  raw.raw_rate = kRate;
  std::string error;
  auto stream = radio::open_input_source(fifo_with(raw_bytes()), raw, nullptr, error);
  ASSERT_NE(stream, nullptr) << error;
  EXPECT_EQ(tone_step_levels(stream.get()), kToneStepLevels);
  writer_.join();

  // A raw recording by path reads the same, by position.
  std::ofstream(path("tones.raw"), std::ios::binary) << raw_bytes();
  auto file = radio::open_input_source(path("tones.raw"), raw, nullptr, error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->length(), static_cast<int64_t>(tone_samples().size()));
  EXPECT_EQ(tone_step_levels(file.get()), kToneStepLevels);

  raw.channel = 2;
  EXPECT_EQ(radio::open_input_source(path("tones.raw"), raw, nullptr, error), nullptr);
}

TEST_F(StreamTest, AFifoWithoutAWriterIsWaitedForAndSaidSo) {
  int waits = 0;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  auto source = radio::open_input_source(fifo_with(wav_bytes(), std::chrono::milliseconds(700)),
                                         {}, [&] { ++waits; }, error);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(waits, 1);
  EXPECT_GT(waited, 0.6);
  EXPECT_EQ(tone_step_levels(source.get()), kToneStepLevels);
}

TEST_F(StreamTest, WhatCannotBeAStreamIsRefusedWithItsReason) {
  std::string error;
  EXPECT_EQ(radio::open_input_source(dir_.string(), {}, nullptr, error), nullptr);
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

  // A writer that closes without a byte: no audio, not an empty success.
  EXPECT_EQ(radio::open_input_source(fifo_with(""), {}, nullptr, error), nullptr);
  EXPECT_NE(error.find("holds no audio"), std::string::npos) << error;
  writer_.join();
  fs::remove(path("audio.fifo"));

  EXPECT_EQ(radio::open_input_source(fifo_with("not a sound file at all, just words"), {},
                                     nullptr, error),
            nullptr);
  EXPECT_NE(error.find("audio.fifo"), std::string::npos) << error;
}

}  // namespace
}  // namespace radio_test
