// File sources and sinks through libsndfile, and the generated sources.
#include "radio/audio.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace radio {

namespace {

constexpr double kMinRate = 8000;
constexpr double kMaxRate = 96000;

// A recording may run for hours, so it is read in blocks as the clock reaches
// them. The boxes read forward with a short look-back, so a handful of blocks
// is enough to never read a block twice in a normal run.
class FileSource : public AudioSource {
 public:
  FileSource(SNDFILE* file, const SF_INFO& info, int channel, std::string path)
      : file_(file), info_(info), channel_(channel - 1), path_(std::move(path)),
        length_(info.frames) {
    for (auto& b : blocks_) b.samples.resize(kBlockFrames);
    frame_buffer_.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(info.channels));
  }
  ~FileSource() override { sf_close(file_); }

  double sample_rate() const override { return info_.samplerate; }
  int64_t length() const override { return length_; }
  int64_t available() const override { return length_; }

  void read(int64_t first, size_t count, float* out) override {
    int64_t n = first;
    const int64_t end = first + static_cast<int64_t>(count);
    while (n < end) {
      if (n < 0) {
        const int64_t stop = std::min<int64_t>(end, 0);
        std::fill(out, out + (stop - n), 0.0f);
        out += stop - n;
        n = stop;
        continue;
      }
      if (n >= length_) {
        std::fill(out, out + (end - n), 0.0f);
        announce_end();
        return;
      }
      const Block& b = block_for(n / kBlockFrames);
      const int64_t offset = n - b.index * kBlockFrames;
      const int64_t stop = std::min({end, b.index * kBlockFrames + b.valid, length_});
      if (stop <= n) {
        // The block came back short: the file ends at or before n (block_for
        // has cut the length to what was read; a first read past the cut
        // must not move it out again).
        length_ = std::min(length_, n);
        continue;
      }
      std::copy(b.samples.begin() + offset, b.samples.begin() + offset + (stop - n), out);
      out += stop - n;
      n = stop;
    }
  }

 private:
  static constexpr int64_t kBlockFrames = 1 << 15;
  struct Block {
    int64_t index = -1;
    int64_t valid = 0;
    uint64_t used = 0;
    std::vector<float> samples;
  };

  const Block& block_for(int64_t index) {
    ++use_counter_;
    Block* oldest = &blocks_[0];
    for (auto& b : blocks_) {
      if (b.index == index) {
        b.used = use_counter_;
        return b;
      }
      if (b.used < oldest->used) oldest = &b;
    }
    Block& b = *oldest;
    b.index = index;
    b.used = use_counter_;
    b.valid = 0;
    if (sf_seek(file_, index * kBlockFrames, SEEK_SET) >= 0) {
      const sf_count_t got = sf_readf_float(file_, frame_buffer_.data(), kBlockFrames);
      b.valid = std::max<sf_count_t>(got, 0);
      for (int64_t i = 0; i < b.valid; ++i)
        b.samples[static_cast<size_t>(i)] =
            frame_buffer_[static_cast<size_t>(i * info_.channels + channel_)];
    }
    if (b.valid < kBlockFrames && index * kBlockFrames + b.valid < length_) {
      // A damaged or truncated file: what could be read is all there is.
      length_ = index * kBlockFrames + b.valid;
    }
    return b;
  }

  void announce_end() {
    if (end_announced_) return;
    end_announced_ = true;
    std::fprintf(stderr, "audio input %s ended after %.1f s; silence from here on\n",
                 path_.c_str(), static_cast<double>(length_) / info_.samplerate);
  }

  SNDFILE* file_;
  SF_INFO info_;
  int channel_;
  std::string path_;
  int64_t length_;
  std::array<Block, 4> blocks_;
  std::vector<float> frame_buffer_;
  uint64_t use_counter_ = 0;
  bool end_announced_ = false;
};

class FileSink : public AudioSink {
 public:
  FileSink(SNDFILE* file, int rate) : file_(file), rate_(rate) {}
  ~FileSink() override { finish(); }
  double sample_rate() const override { return rate_; }
  void write(const float* samples, size_t count) override {
    if (file_) sf_writef_float(file_, samples, static_cast<sf_count_t>(count));
  }
  void finish() override {
    if (file_) sf_close(file_);
    file_ = nullptr;
  }

 private:
  SNDFILE* file_;
  int rate_;
};

}  // namespace

std::unique_ptr<AudioSource> open_file_source(const std::string& path, int channel,
                                              std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  auto fail = [&](const std::string& why) -> std::unique_ptr<AudioSource> {
    sf_close(file);
    error = "cannot use audio file " + path + ": " + why;
    return nullptr;
  };
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
    return fail("sample rate " + std::to_string(info.samplerate) + " Hz is outside 8000..96000 Hz");
  if (channel < 1 || channel > info.channels)
    return fail("it has " + std::to_string(info.channels) + " channel(s), channel " +
                std::to_string(channel) + " was asked for");
  if (info.frames <= 0) return fail("it holds no audio");
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::make_unique<FileSource>(file, info, channel, path);
}

std::unique_ptr<AudioSink> open_file_sink(const std::string& path, int rate, std::string& error) {
  if (rate < kMinRate || rate > kMaxRate) {
    error = "cannot write audio file " + path + ": rate " + std::to_string(rate) +
            " Hz is outside 8000..96000 Hz";
    return nullptr;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  // Out-of-range samples are clipped rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::make_unique<FileSink>(file, rate);
}

GeneratorSource::GeneratorSource(double sample_rate, std::vector<ToneSegment> segments)
    : rate_(sample_rate) {
  double t = 0, phase = 0;
  for (const auto& s : segments) {
    if (s.seconds <= 0) continue;
    pieces_.push_back({static_cast<int64_t>(std::ceil(t * rate_)), t, s.freq_hz, s.amplitude,
                       phase});
    phase += s.freq_hz * s.seconds;
    phase -= std::floor(phase);
    t += s.seconds;
  }
  length_ = static_cast<int64_t>(std::ceil(t * rate_));
}

void GeneratorSource::read(int64_t first, size_t count, float* out) {
  // Pieces are found by sample index; a piece owns the samples from the first
  // one at or after its start time.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), first,
                             [](int64_t n, const Piece& p) { return n < p.first; });
  for (size_t i = 0; i < count; ++i) {
    const int64_t n = first + static_cast<int64_t>(i);
    while (it != pieces_.end() && it->first <= n) ++it;
    if (n < 0 || n >= length_ || it == pieces_.begin()) {
      out[i] = 0;
      continue;
    }
    const Piece& p = *(it - 1);
    const double t = static_cast<double>(n) / rate_ - p.start_time;
    double cycles = p.phase + p.freq * t;
    cycles -= std::floor(cycles);
    out[i] = static_cast<float>(p.amplitude * std::sin(2 * std::numbers::pi * cycles));
  }
}

void MemorySource::read(int64_t first, size_t count, float* out) {
  const auto size = static_cast<int64_t>(samples_.size());
  for (size_t i = 0; i < count; ++i) {
    const int64_t n = first + static_cast<int64_t>(i);
    out[i] = (n >= 0 && n < size) ? samples_[static_cast<size_t>(n)] : 0.0f;
  }
}

}  // namespace radio
