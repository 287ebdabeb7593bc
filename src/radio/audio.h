// Audio sources and sinks of the radio side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
};

// Transmitted audio and beeps.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual double sample_rate() const = 0;
  virtual void write(const float* samples, size_t count) = 0;
  virtual void finish() {}  // flush and close (end of the run)
};

// A file through libsndfile (WAV, FLAC ...; any rate; channel is 1-based).
// On failure: nullptr and error says which file and why.
std::unique_ptr<AudioSource> open_file_source(const std::string& path, int channel,
                                              std::string& error);
// A 16-bit WAV file at the given rate.
std::unique_ptr<AudioSink> open_file_sink(const std::string& path, int rate, std::string& error);

}  // namespace radio
