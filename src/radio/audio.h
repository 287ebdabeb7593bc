// Audio sources and sinks of the radio side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace radio {

// Read by sample index; the boxes turn clock time into an index with the
// source's sample rate. Samples past the end (or not yet arrived from a
// live device) read as silence (0).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual double sample_rate() const = 0;
  virtual void read(int64_t first, size_t count, float* out) = 0;  // -1..1
  virtual int64_t length() const = 0;     // samples in a file; -1 for a live device
  virtual int64_t available() const = 0;  // samples that have arrived so far
  // A stream (a pipe, a FIFO) learns its length only when it ends; it then
  // calls this once, on the thread that reads it, with the number of samples.
  virtual void set_end_listener(std::function<void(int64_t samples)> listener) {}
};

// Transmitted audio and beeps.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual double sample_rate() const = 0;
  virtual void write(const float* samples, size_t count) = 0;
  virtual void finish() {}  // flush and close (end of the run)
  virtual bool failed() const { return false; }  // something written was lost (and said so)
};

// A file through libsndfile (WAV, FLAC ...; any rate; channel is 1-based).
// On failure: nullptr and error says which file and why.
std::unique_ptr<AudioSource> open_file_source(const std::string& path, int channel,
                                              std::string& error);

// The rates a recording may have and the WAV writer writes.
inline constexpr int kMinAudioRate = 8000;
inline constexpr int kMaxAudioRate = 96000;

// How an input is to be read: which channel, and for a recording without a
// header (raw_rate > 0) its rate; such a recording is one channel of signed
// 16-bit samples, low byte first.
struct InputFormat {
  int channel = 1;
  int raw_rate = 0;
};

// Any audio input by name: a recording (read by position), or a stream read
// forward only as it comes: "-" (standard input), a pipe, a FIFO or a
// device. A FIFO that no program writes to yet is waited for; `waiting` is
// called once, when that wait begins, so that the caller can say so.
std::unique_ptr<AudioSource> open_input_source(const std::string& path, const InputFormat& format,
                                               const std::function<void()>& waiting,
                                               std::string& error);

// Opens a file or a stream for reading (the FIFO rule above); a folder, a
// terminal given as "-" or a missing file is refused. -1 and error when it
// cannot be had; the caller closes the descriptor.
int open_for_reading(const std::string& path, const std::function<void()>& waiting,
                     std::string& error);
// A 16-bit WAV file at the given rate, in place of an older one only once
// it is complete.
std::unique_ptr<AudioSink> open_file_sink(const std::string& path, int rate, std::string& error);

// One piece of generated audio: a sine of freq_hz (0 = silence) at the given
// peak amplitude, for seconds. The phase runs on across pieces, so a change
// of frequency is a clean FM step.
struct ToneSegment {
  double seconds = 0;
  double freq_hz = 0;
  double amplitude = 0.5;
};

// Audio computed on demand from a list of segments: tones, steps, sequences
// and AM (a run of segments on one frequency with different amplitudes).
// Reads past the last segment are silence.
class GeneratorSource : public AudioSource {
 public:
  GeneratorSource(double sample_rate, std::vector<ToneSegment> segments);
  double sample_rate() const override { return rate_; }
  void read(int64_t first, size_t count, float* out) override;
  int64_t length() const override { return length_; }
  int64_t available() const override { return length_; }

 private:
  struct Piece {
    int64_t first;  // first sample index
    double start_time, freq, amplitude, phase;  // phase in cycles at start_time
  };
  double rate_;
  std::vector<Piece> pieces_;
  int64_t length_ = 0;
};

// Samples held in memory (tests, loopback).
class MemorySource : public AudioSource {
 public:
  MemorySource(double sample_rate, std::vector<float> samples)
      : rate_(sample_rate), samples_(std::move(samples)) {}
  double sample_rate() const override { return rate_; }
  void read(int64_t first, size_t count, float* out) override;
  int64_t length() const override { return static_cast<int64_t>(samples_.size()); }
  int64_t available() const override { return length(); }

 private:
  double rate_;
  std::vector<float> samples_;
};

// Collects what is written (tests).
class MemorySink : public AudioSink {
 public:
  explicit MemorySink(double sample_rate) : rate_(sample_rate) {}
  double sample_rate() const override { return rate_; }
  void write(const float* samples, size_t count) override {
    data.insert(data.end(), samples, samples + count);
  }
  std::vector<float> data;

 private:
  double rate_;
};

}  // namespace radio
