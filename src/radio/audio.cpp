// File sources and sinks through libsndfile, and the generated sources.
#include "radio/audio.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>

#include "pc/safe_file.h"

namespace radio {

namespace {

constexpr double kMinRate = kMinAudioRate;
constexpr double kMaxRate = kMaxAudioRate;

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

// Audio read forward only, as it comes: standard input, a pipe, a FIFO. A
// thread of its own reads the stream into a ring, so that a paced run can ask
// how much has arrived without waiting; a read of samples that have not yet
// come waits for them (or for the end), so a fast run decodes a stream
// exactly as it would the same recording by path.
class StreamSource : public AudioSource {
 public:
  // Takes the stream and its descriptor over.
  StreamSource(SNDFILE* file, int fd, const SF_INFO& info, int channel, std::string name)
      : shared_(std::make_shared<Shared>()), rate_(info.samplerate), name_(std::move(name)) {
    shared_->ring.resize(kRingFrames);
    // The first block is read before the program starts, so that a stream
    // without any audio is refused as an empty file is.
    Shared& s = *shared_;
    s.file = file;
    s.fd = fd;
    s.channels = info.channels;
    s.channel = channel - 1;
    pump_block(s);
    std::thread(reader, shared_).detach();
  }
  ~StreamSource() override {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->space.notify_all();
    // The reader may sit in a read of the pipe; it finds the flag when that
    // returns, and the last owner of the shared part closes the stream.
  }

  bool empty() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->total == 0 && shared_->ended;
  }

  double sample_rate() const override { return rate_; }
  int64_t length() const override {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended ? shared_->total : -1;
  }
  int64_t available() const override {
    std::unique_lock lock(shared_->mutex);
    const int64_t total = shared_->total;
    const bool ended = shared_->ended;
    lock.unlock();
    if (ended) const_cast<StreamSource*>(this)->note_end(total);
    return total;
  }
  void set_end_listener(std::function<void(int64_t)> listener) override {
    listener_ = std::move(listener);
  }

  void read(int64_t first, size_t count, float* out) override {
    Shared& s = *shared_;
    const int64_t end = first + static_cast<int64_t>(count);
    std::unique_lock lock(s.mutex);
    // What lies behind this read may be dropped, less a margin for the
    // look-back of the detectors.
    s.floor = std::max(s.floor, first - kKeepBehind);
    s.space.notify_all();
    s.arrived.wait(lock, [&] { return s.total >= end || s.ended; });
    const int64_t total = s.total;
    const bool ended = s.ended;
    for (size_t i = 0; i < count; ++i) {
      const int64_t n = first + static_cast<int64_t>(i);
      const bool kept = n >= 0 && n < total && total - n <= kRingFrames;
      out[i] = kept ? s.ring[static_cast<size_t>(n % kRingFrames)] : 0.0f;
    }
    lock.unlock();
    if (ended) {
      note_end(total);
      // Said when the station's reading gets there, not when the reader
      // thread, which runs far ahead of it, meets the end.
      if (end > total) say_end(total);
    }
  }

 private:
  static constexpr int64_t kRingFrames = int64_t{1} << 21;
  static constexpr int64_t kKeepBehind = int64_t{1} << 20;
  static constexpr int kBlockFrames = 1024;

  struct Shared {
    std::mutex mutex;
    std::condition_variable arrived, space;
    std::vector<float> ring;
    int64_t total = 0;  // frames read so far
    int64_t floor = 0;  // frames below this are no longer asked for
    bool ended = false;
    bool stop = false;
    std::string error;
    SNDFILE* file = nullptr;
    int fd = -1;
    int channels = 1, channel = 0;
    std::vector<float> frames;
    ~Shared() {
      if (file) sf_close(file);
      if (fd >= 0) ::close(fd);
    }
  };

  // One block from the stream into the ring (the stream itself is read
  // without holding the lock). False at the end.
  static bool pump_block(Shared& s) {
    s.frames.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(s.channels));
    const sf_count_t got = sf_readf_float(s.file, s.frames.data(), kBlockFrames);
    std::lock_guard lock(s.mutex);
    for (sf_count_t i = 0; i < got; ++i) {
      s.ring[static_cast<size_t>(s.total % kRingFrames)] =
          s.frames[static_cast<size_t>(i * s.channels + s.channel)];
      ++s.total;
    }
    if (got <= 0) {
      s.ended = true;
      if (sf_error(s.file) != SF_ERR_NO_ERROR) s.error = sf_strerror(s.file);
    }
    s.arrived.notify_all();
    return got > 0;
  }

  static void reader(std::shared_ptr<Shared> shared) {
    Shared& s = *shared;
    for (;;) {
      {
        std::unique_lock lock(s.mutex);
        // Never overwrite what a read may still ask for.
        s.space.wait(lock, [&] {
          return s.stop || s.ended || s.total + kBlockFrames - s.floor <= kRingFrames;
        });
        if (s.stop || s.ended) return;
      }
      if (!pump_block(s)) return;
    }
  }

  void note_end(int64_t total) {
    if (end_noted_) return;
    end_noted_ = true;
    if (listener_) listener_(total);
  }

  void say_end(int64_t total) {
    if (end_said_) return;
    end_said_ = true;
    std::string why;
    {
      std::lock_guard lock(shared_->mutex);
      why = shared_->error;
    }
    std::fprintf(stderr, "audio input %s ended after %.1f s%s; silence from here on\n",
                 name_.c_str(), static_cast<double>(total) / rate_,
                 why.empty() ? "" : (" (" + why + ")").c_str());
  }

  std::shared_ptr<Shared> shared_;
  double rate_;
  std::string name_;
  std::function<void(int64_t)> listener_;
  bool end_noted_ = false;
  bool end_said_ = false;
};

// A WAV file written as the transmitted audio comes; it replaces an older
// file of the name only when it is finished whole (safe_file.h).
class FileSink : public AudioSink {
 public:
  FileSink(SNDFILE* file, pc::SafeWrite out, std::string path, int rate)
      : file_(file), out_(std::move(out)), path_(std::move(path)), rate_(rate) {}
  ~FileSink() override { finish(); }
  double sample_rate() const override { return rate_; }
  void write(const float* samples, size_t count) override {
    if (!file_ || failed_) return;
    const auto n = static_cast<sf_count_t>(count);
    if (sf_writef_float(file_, samples, n) != n) fail(sf_strerror(file_));
  }
  void finish() override {
    if (!file_) return;
    if (sf_close(file_) != 0 && !failed_) fail("the file could not be completed");
    file_ = nullptr;
    std::string error;
    if (failed_)
      out_.abandon();
    else if (!out_.commit(error))
      fail(error);
  }
  bool failed() const override { return failed_; }

 private:
  void fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "cannot write audio file %s: %s\n", path_.c_str(), why.c_str());
  }
  SNDFILE* file_;
  pc::SafeWrite out_;
  std::string path_;
  int rate_;
  bool failed_ = false;
};

}  // namespace

namespace {

// Rate, channel and content checks shared by recordings and streams.
std::string unusable_because(const SF_INFO& info, int channel) {
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
    return "sample rate " + std::to_string(info.samplerate) + " Hz is outside 8000..96000 Hz";
  if (channel < 1 || channel > info.channels)
    return "it has " + std::to_string(info.channels) + " channel(s), channel " +
           std::to_string(channel) + " was asked for";
  return {};
}

SF_INFO raw_info(int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  return info;
}

std::unique_ptr<AudioSource> open_recording(const std::string& path, const InputFormat& format,
                                            std::string& error) {
  SF_INFO info = format.raw_rate > 0 ? raw_info(format.raw_rate) : SF_INFO{};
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
  if (std::string why = unusable_because(info, format.channel); !why.empty()) return fail(why);
  if (info.frames <= 0) return fail("it holds no audio");
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::make_unique<FileSource>(file, info, format.channel, path);
}

}  // namespace

int open_for_reading(const std::string& path, const std::function<void()>& waiting,
                     std::string& error) {
  if (path == "-") {
    if (::isatty(0)) {
      error = "standard input is a terminal; pipe a recording into it";
      return -1;
    }
    int fd = ::dup(0);
    if (fd < 0) error = std::strerror(errno);
    return fd;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "it is a folder, not a file";
    return -1;
  }
  if (!S_ISFIFO(st.st_mode)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) error = std::strerror(errno);
    return fd;
  }
  // Opening a FIFO blocks until a writer comes; open it without waiting and
  // wait for its first bytes instead, saying so when they are slow to come.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  pollfd p{fd, POLLIN, 0};
  int timeout_ms = 250;
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) {
      error = std::strerror(errno);
      ::close(fd);
      return -1;
    }
    if (r == 0 && timeout_ms > 0) {
      if (waiting) waiting();
      timeout_ms = -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::unique_ptr<AudioSource> open_file_source(const std::string& path, int channel,
                                              std::string& error) {
  InputFormat format;
  format.channel = channel;
  return open_input_source(path, format, nullptr, error);
}

std::unique_ptr<AudioSource> open_input_source(const std::string& path, const InputFormat& format,
                                               const std::function<void()>& waiting,
                                               std::string& error) {
  const std::string name = path == "-" ? std::string("(standard input)") : path;
  struct stat st {};
  if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return open_recording(path, format, error);
  std::string why;
  const int fd = open_for_reading(path, waiting, why);
  if (fd < 0) {
    error = "cannot read audio file " + name + ": " + why;
    return nullptr;
  }
  if (format.raw_rate > 0 && format.channel != 1) {
    ::close(fd);
    error = "cannot use audio file " + name + ": a raw recording has one channel only";
    return nullptr;
  }
  // A writer that went away without a byte sent nothing to recognise.
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  if (!(p.revents & POLLIN) && (p.revents & POLLHUP)) {
    ::close(fd);
    error = "cannot use audio file " + name + ": it holds no audio (nothing was written to it)";
    return nullptr;
  }
  SF_INFO info = format.raw_rate > 0 ? raw_info(format.raw_rate) : SF_INFO{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file) {
    error = "cannot read audio file " + name + ": " + sf_strerror(nullptr);
    ::close(fd);
    return nullptr;
  }
  if (std::string bad = unusable_because(info, format.channel); !bad.empty()) {
    sf_close(file);
    ::close(fd);
    error = "cannot use audio file " + name + ": " + bad;
    return nullptr;
  }
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  auto source = std::make_unique<StreamSource>(file, fd, info, format.channel, name);
  if (source->empty()) {
    error = "cannot use audio file " + name + ": it holds no audio";
    return nullptr;
  }
  return source;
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
  pc::SafeWrite out;
  std::string why;
  if (!out.begin(path, false, why)) {
    error = "cannot write audio file " + path + ": " + why;
    return nullptr;
  }
  SNDFILE* file = sf_open_fd(out.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!file) {
    error = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  // Out-of-range samples are clipped rather than wrapped.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::make_unique<FileSink>(file, std::move(out), path, rate);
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
