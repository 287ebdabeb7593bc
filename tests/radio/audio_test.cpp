// File sources and sinks: every sample format and rate gives the same
// levels, damaged files are handled, the WAV sink writes what it is given.
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "radio_fixture.h"

namespace radio_test {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own under the build tree, named after the test, so two tests
// can use the same file name without meeting. Nothing is removed afterwards; files of an earlier
// run are still there and are written over.
class AudioFileTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    dir_ = fs::path(STATION_BINARY_DIR) / "radio_test_files" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The tone steps of the fixture, the signal on channel `channel` of
// `channels`, the other channels holding a different tone.

void write_file(const std::string& file, int format, int rate, int channels = 1, int channel = 1) {
  // Channels count from 1 here, as in open_file_source. The checks inside are fatal only to this
  // function: after a failed sf_open the calling test carries on without its file.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Whole frames only, the fraction dropped: 330 frames at 11025 Hz, not 330.75. The length check
  // in the format test uses the same integer expression, so the two must change together.
  const int per_tone = rate * 30 / 1000;
  std::vector<float> frames(static_cast<size_t>(per_tone * channels));
  // The phase runs on from one tone into the next, so the steps change frequency without a jump in
  // the waveform. It advances once a frame, after all channels have been filled.
  double phase = 0;
  for (double hz : kToneSteps) {
    for (int n = 0; n < per_tone; ++n) {
      for (int c = 0; c < channels; ++c)
        frames[static_cast<size_t>(n * channels + c)] =
            c + 1 == channel ? static_cast<float>(0.5 * std::sin(phase))
                             : static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * n / rate));
      phase += 2 * M_PI * hz / rate;
    }
    // The writef call counts frames, not single samples, so the interleaved buffer of per_tone *
    // channels floats goes out as per_tone.
    sf_writef_float(f, frames.data(), per_tone);
  }
  sf_close(f);
}


TEST_F(AudioFileTest, EverySampleFormatAndRateGivesTheSameLevels) {
  const std::vector<int>& expected = kToneStepLevels;
  const struct {
    const char* name;
    int format;
  } formats[] = {{"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                 {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                 {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                 {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                 {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}};
  for (const int rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
    for (const auto& f : formats) {
      SCOPED_TRACE(testing::Message() << f.name << " at " << rate);
      // Rate and name together make the file, as in 8000u8.wav, so each combination reads its own.
      const std::string file = path(std::to_string(rate) + f.name);
      write_file(file, f.format, rate);
      std::string error;
      auto source = radio::open_file_source(file, 1, error);
      ASSERT_NE(source, nullptr) << error;
      EXPECT_EQ(source->sample_rate(), rate);
      // At 11025 Hz this is 6 * 330 = 1980 frames.
      EXPECT_EQ(source->length(), 6 * (rate * 30 / 1000));
      EXPECT_EQ(tone_step_levels(source.get()), expected);
    }
  }
}

TEST_F(AudioFileTest, ChosenChannelIsRead) {
  const std::string file = path("stereo.wav");
  // Three channels with the tone steps on the middle one: a reader that mixed the channels or
  // miscounted the interleaving could not pass both level checks below.
  write_file(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 3, 2);
  std::string error;
  auto second = radio::open_file_source(file, 2, error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(tone_step_levels(second.get()), kToneStepLevels);
  auto first = radio::open_file_source(file, 1, error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(tone_step_levels(first.get()), (std::vector<int>(6, 0)));  // 1000 Hz throughout
  // A channel the file does not have is refused, not replaced by another, and the message has to
  // name both the file and the channel.
  EXPECT_EQ(radio::open_file_source(file, 4, error), nullptr);
  EXPECT_NE(error.find("stereo.wav"), std::string::npos);
  EXPECT_NE(error.find("channel 4"), std::string::npos);
}

TEST_F(AudioFileTest, LongFileIsReadInBlocksForwardAndBack) {
  // Ten minutes at 8 kHz: reads far apart, and back to the start, see the
  // samples that were written.
  const int rate = 8000;
  const std::string file = path("long.wav");
  {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> block(static_cast<size_t>(rate));
    for (int s = 0; s < 600; ++s) {
      // Each sample tells its own place: the second times 50 plus a small sawtooth. The largest
      // value, 599 * 50 + 6 = 29956, still fits a short.
      for (int n = 0; n < rate; ++n) block[static_cast<size_t>(n)] = static_cast<short>(s * 50 + n % 7);
      sf_write_short(f, block.data(), rate);
    }
    sf_close(f);
  }
  std::string error;
  auto source = radio::open_file_source(file, 1, error);
  ASSERT_NE(source, nullptr) << error;
  // Near the start, into the last second, back to the middle, then to the start again. The third
  // read straddles a second: from frame 2399998 it must give 14954, 14955, 15000, 15001.
  for (const int64_t at : {int64_t{123}, int64_t{rate} * 599 + 5, int64_t{rate} * 300 - 2, int64_t{7}}) {
    float x[4];
    source->read(at, 4, x);
    for (int i = 0; i < 4; ++i) {
      const int64_t n = at + i;
      // The source delivers samples scaled to one, so multiplying by 32768 restores the 16-bit
      // number written.
      EXPECT_FLOAT_EQ(x[i] * 32768, static_cast<float>(n / rate * 50 + n % rate % 7)) << n;
    }
  }
}

TEST_F(AudioFileTest, TruncatedWavEndsInSilenceWithOneNotice) {
  const std::string file = path("cut.wav");
  write_file(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025);
  const auto full = fs::file_size(file);
  // 1980 frames of two bytes and a 44-byte header make 4004 bytes, cut to 2003. That leaves 979
  // whole frames and one odd byte, just short of the third tone's end at 990.
  fs::resize_file(file, full / 2 + 1);  // the data chunk still claims the whole length
  std::string error;
  auto source = radio::open_file_source(file, 1, error);
  ASSERT_NE(source, nullptr) << error;
  testing::internal::CaptureStderr();
  // The first tones are there; past the cut the box reads a silent input.
  const std::vector<int> levels = tone_step_levels(source.get());
  std::vector<float> tail(100);
  // A second read beyond the cut, which must give zeros and add no second line to the notice.
  source->read(source->length() + 10, tail.size(), tail.data());
  const std::string notice = testing::internal::GetCapturedStderr();
  EXPECT_EQ(levels, (std::vector<int>{0, 16, 31, 0, 0, 0}));
  for (float v : tail) EXPECT_EQ(v, 0.0f);
  // The length has to come down from the claimed 1980 frames to at most 991.
  EXPECT_LE(source->length(), 3 * (11025 * 30 / 1000) + 1);
  EXPECT_NE(notice.find("cut.wav"), std::string::npos) << notice;
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << notice;
}

TEST_F(AudioFileTest, AFirstReadPastTheCutDoesNotLengthenTheFile) {
  // A cut FLAC file still claims its whole length; the frames past the cut
  // cannot be decoded. Ten seconds: several of the source's read blocks.
  const std::string file = path("cut.flac");
  {
    SF_INFO info{};
    info.samplerate = 11025;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> x(110250);
    for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(0.5 * std::sin(0.3 * k));
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
  }
  // The writer's block has closed the file by now, so the size halved here is that of the complete
  // file.
  fs::resize_file(file, fs::file_size(file) / 2);
  std::string error;
  auto source = radio::open_file_source(file, 1, error);
  ASSERT_NE(source, nullptr) << error;
  // Taken before any read, because reading is what lowers the length.
  const int64_t claimed = source->length();
  ASSERT_EQ(claimed, 110250);
  testing::internal::CaptureStderr();
  std::vector<float> x(10);
  // The very first read goes to frame 82687, beyond what half the file can supply, with no earlier
  // read to have found the cut.
  source->read(claimed * 3 / 4, x.size(), x.data());
  testing::internal::GetCapturedStderr();
  for (float v : x) EXPECT_EQ(v, 0.0f);
  // The length comes down to what could be read, never out to where the read went.
  EXPECT_LT(source->length(), claimed * 3 / 4);
}

TEST_F(AudioFileTest, UnreadableFilesNameTheFileAndTheReason) {
  std::string error;
  EXPECT_EQ(radio::open_file_source(path("missing.wav"), 1, error), nullptr);
  EXPECT_NE(error.find("missing.wav"), std::string::npos);
  // The message must be longer than the path alone, so that a reason stands beside the name.
  EXPECT_GT(error.size(), path("missing.wav").size() + 10) << error;

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // open.
  std::ofstream(path("text.wav")) << "this is not audio\n";
  EXPECT_EQ(radio::open_file_source(path("text.wav"), 1, error), nullptr);
  EXPECT_NE(error.find("text.wav"), std::string::npos);

  write_file(path("header.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025);
  // Twenty bytes hold the RIFF header and the start of the format chunk, but none of its fields.
  fs::resize_file(path("header.wav"), 20);
  EXPECT_EQ(radio::open_file_source(path("header.wav"), 1, error), nullptr);
  EXPECT_NE(error.find("header.wav"), std::string::npos);

  // A well-formed file this time, refused for its rate alone.
  write_file(path("slow.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000);
  EXPECT_EQ(radio::open_file_source(path("slow.wav"), 1, error), nullptr);
  EXPECT_NE(error.find("4000"), std::string::npos) << error;
}

TEST_F(AudioFileTest, WavSinkWritesSixteenBitAtItsRate) {
  std::string error;
  auto sink = radio::open_file_sink(path("out.wav"), 22050, error);
  ASSERT_NE(sink, nullptr) << error;
  const float samples[] = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f};
  sink->write(samples, 5);
  sink->finish();
  SF_INFO info{};
  SNDFILE* f = sf_open(path("out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 22050);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  short back[5];
  ASSERT_EQ(sf_read_short(f, back, 5), 5);
  sf_close(f);
  EXPECT_EQ(back[0], 0);
  // The tolerance of one admits scaling by 32767 as well as by 32768.
  EXPECT_NEAR(back[1], 16384, 1);
  EXPECT_NEAR(back[2], -16384, 1);
  EXPECT_EQ(back[3], 32767);  // clipped, not wrapped
  EXPECT_LE(back[4], -32767);

  // Missing directories are not created; opening the sink fails instead.
  EXPECT_EQ(radio::open_file_sink((dir_ / "no" / "such" / "dir.wav").string(), 22050, error), nullptr);
  EXPECT_NE(error.find("dir.wav"), std::string::npos);
}

TEST_F(AudioFileTest, AWavSinkReplacesTheOldFileOnlyWhenComplete) {
  std::ofstream(path("tx.wav")) << "an older recording";
  std::string error;
  auto sink = radio::open_file_sink(path("tx.wav"), 11025, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::vector<float> samples(11025, 0.25f);
  sink->write(samples.data(), samples.size());
  // Between write and finish the name must still hold the older contents.
  std::ifstream old(path("tx.wav"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "an older recording");
  sink->finish();
  EXPECT_FALSE(sink->failed());
  SF_INFO info{};
  SNDFILE* f = sf_open(path("tx.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.frames, 11025);
  sf_close(f);

  // A device that takes nothing refuses at once.
  EXPECT_EQ(radio::open_file_sink("/dev/full", 11025, error), nullptr);
  // Each write to /dev/full fails for want of space, and the system's own reason has to reach the
  // caller.
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;

  // A limit reached mid-way: the loss is said, and the older file stays.
  const std::string target = path("tx.wav");
  // Runs in the child process of EXPECT_EXIT, so the limit and the ignored signal end with it.
  // Unignored, SIGXFSZ would kill the child before the sink could report the failed write.
  auto write_past_a_limit = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // One second of 16-bit samples takes 22050 bytes, far over these 4096.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string e;
    auto s = radio::open_file_sink(target, 11025, e);
    // Separate exit codes tell a sink that never opened (3) from a loss that went unreported (4).
    if (!s) std::_Exit(3);
    s->write(samples.data(), samples.size());
    s->finish();
    std::_Exit(s->failed() ? 0 : 4);
  };
  EXPECT_EXIT(write_past_a_limit(), ::testing::ExitedWithCode(0), "cannot write audio file .*tx.wav");
  f = sf_open(target.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  // A partial replacement could hold only some two thousand frames under the limit, so the full
  // count shows the older file.
  EXPECT_EQ(info.frames, 11025) << "the complete older file";
  sf_close(f);
}

TEST_F(AudioFileTest, HeadlessRunEndsFiveSecondsAfterTheAudio) {
  // The box tells the clock where the audio ends: 1.5 s of audio attached
  // at 0.25 s ends the run at 6.75 s.
  spend_to(ms_to_ticks(250));
  attach(1, tone(1900, 1.5));
  // Times are absolute, not steps. Stopping 10 ms before the end and then 10 ms after it pins the
  // moment from both sides.
  spend_to(ms_to_ticks(6740));
  EXPECT_THROW(spend_to(ms_to_ticks(6760)), pc::Halt);
}

TEST_F(AudioFileTest, AStreamOfUnknownLengthDoesNotEndTheRun) {
  // Read from a pipe, a file whose header leaves its size open reports a
  // length of some 4.6e18 frames. Its end is unknown, not in the past.
  struct Unsized : radio::MemorySource {
    using MemorySource::MemorySource;
    // The shift is done in 64 bits; a plain int could not hold it.
    int64_t length() const override { return int64_t{1} << 62; }
  };
  spend_to(ms_to_ticks(250));
  attach(1, std::make_unique<Unsized>(11025, std::vector<float>(11025, 0.1f)));
  // Judged by its one second of samples, this run would have ended at 6.25 s.
  EXPECT_NO_THROW(spend_to(ms_to_ticks(60000)));
}

TEST_F(AudioFileTest, WithoutAudioTheRunEndsFiveSecondsIn) {
  // A null source stands for no audio, so the five seconds count from the start of the run.
  attach(1, nullptr);
  spend_to(ms_to_ticks(4990));
  EXPECT_THROW(spend_to(ms_to_ticks(5010)), pc::Halt);
}

TEST(GeneratorSource, SegmentsArePhaseContinuousAndEndInSilence) {
  // Each segment is seconds, hertz and amplitude; a millisecond at 8000 Hz is 8 frames, 16 in all.
  radio::GeneratorSource g(8000, {{0.001, 1000, 1.0}, {0.001, 2000, 1.0}});
  EXPECT_EQ(g.length(), 16);
  float x[20];
  // Starting two frames early puts frame 0 at x[2], leaving two frames of silence to check at
  // either end.
  g.read(-2, 20, x);
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(x[1], 0.0f);
  for (int n = 0; n < 8; ++n) EXPECT_NEAR(x[n + 2], std::sin(2 * M_PI * 1000 * n / 8000.0), 1e-6);
  // The second tone starts where the first one's phase left off (a whole cycle).
  for (int n = 8; n < 16; ++n)
    EXPECT_NEAR(x[n + 2], std::sin(2 * M_PI * 2000 * (n - 8) / 8000.0), 1e-6);
  EXPECT_EQ(x[18], 0.0f);
  EXPECT_EQ(x[19], 0.0f);
}

}  // namespace
}  // namespace radio_test
