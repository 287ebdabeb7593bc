// Live audio through SDL: capture from the radio, playback to the
// transmitter or the speaker. Both run on SDL's own queues, so no thread of
// ours touches them: the capture queue is drained whenever the clock asks
// how far the audio has come.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "host/host.h"
#include "host/internal.h"
#include "pc/clock.h"

namespace host {

namespace {

constexpr int kCaptureRate = 11025;
// Sample history kept for the box to read back (about six minutes).
constexpr size_t kRingSamples = size_t(1) << 22;

bool start_audio(const char* what, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio ") + what + " device on this machine (" + SDL_GetError() + ")";
    return false;
  }
  return true;
}

// "live" → the default device; "live:N" → device number N of the list;
// "live:NAME" → the device of that name.
bool device_name(const std::string& spec, bool capture, std::string& name, std::string& error) {
  name.clear();
  if (spec.empty()) return true;
  int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
  char* end = nullptr;
  long index = std::strtol(spec.c_str(), &end, 10);
  if (*end == '\0') {
    if (index < 0 || index >= count) {
      error = std::string("there is no audio ") + (capture ? "capture" : "playback") +
              " device number " + spec + " (--list-audio shows them)";
      return false;
    }
    name = SDL_GetAudioDeviceName(static_cast<int>(index), capture ? 1 : 0);
    return true;
  }
  name = spec;
  return true;
}

class LiveSource final : public radio::AudioSource {
 public:
  LiveSource(SDL_AudioDeviceID dev, double rate) : dev_(dev), rate_(rate), ring_(kRingSamples) {}
  ~LiveSource() override {
    // The host's pacing limit reads this source; it must not outlive it.
    pc::set_pacing_limit(nullptr);
    SDL_CloseAudioDevice(dev_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  double sample_rate() const override { return rate_; }
  void read(int64_t first, size_t count, float* out) override {
    pump();
    for (size_t i = 0; i < count; ++i) {
      int64_t idx = first + static_cast<int64_t>(i);
      bool kept = idx >= 0 && idx < total_ && total_ - idx <= static_cast<int64_t>(ring_.size());
      out[i] = kept ? ring_[static_cast<size_t>(idx) % ring_.size()] : 0.0f;
    }
  }
  int64_t length() const override { return -1; }
  int64_t available() const override {
    const_cast<LiveSource*>(this)->pump();
    return total_;
  }

 private:
  void pump() {
    float buf[2048];
    for (;;) {
      Uint32 got = SDL_DequeueAudio(dev_, buf, sizeof buf);
      size_t n = got / sizeof(float);
      for (size_t i = 0; i < n; ++i) ring_[static_cast<size_t>(total_++) % ring_.size()] = buf[i];
      if (got < sizeof buf) break;
    }
  }

  SDL_AudioDeviceID dev_;
  double rate_;
  std::vector<float> ring_;
  int64_t total_ = 0;
};

class LiveSink final : public radio::AudioSink {
 public:
  LiveSink(SDL_AudioDeviceID dev, double rate) : dev_(dev), rate_(rate) {}
  ~LiveSink() override { close(); }
  double sample_rate() const override { return rate_; }
  void write(const float* samples, size_t count) override {
    if (dev_ && count) SDL_QueueAudio(dev_, samples, static_cast<Uint32>(count * sizeof(float)));
  }
  void finish() override {
    if (!dev_) return;
    // Let what is queued play out, but never hang on a stuck device.
    double queued_s = SDL_GetQueuedAudioSize(dev_) / sizeof(float) / rate_;
    Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(queued_s * 1000) + 500;
    while (SDL_GetQueuedAudioSize(dev_) > 0 && SDL_GetTicks64() < deadline) SDL_Delay(10);
    close();
  }

 private:
  void close() {
    if (!dev_) return;
    SDL_CloseAudioDevice(dev_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    dev_ = 0;
  }
  SDL_AudioDeviceID dev_;
  double rate_;
};

// Both directions use one float channel in small blocks, so live audio
// follows the clock closely; 0 when the device cannot be opened.
SDL_AudioDeviceID open_mono_device(const std::string& name, bool capture, int rate) {
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  return SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &want, &have,
                             0);
}

// ALSA's error handler takes printf-style arguments.
void ignore_sound_library_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_sound_library() {
  // SDL loads ALSA by itself when it looks for devices; ALSA then prints a
  // page of its configuration errors on a machine without a sound card.
  // Its handler is global to the library, so setting it here holds for SDL's
  // use of it too. Without ALSA there is nothing to quiet.
  static const bool done = [] {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
      set(&ignore_sound_library_error);
    return true;
  }();
  (void)done;
}

std::unique_ptr<radio::AudioSource> open_live_source(const std::string& device, std::string& error) {
  if (!start_audio("capture", error)) return nullptr;
  std::string name;
  if (!device_name(device, true, name, error)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_AudioDeviceID dev = open_mono_device(name, true, kCaptureRate);
  if (dev == 0) {
    int count = SDL_GetNumAudioDevices(1);
    if (name.empty() && count <= 0)
      error = std::string("no audio capture device on this machine (") + SDL_GetError() + ")";
    else
      error = "cannot open the audio capture device " +
              (name.empty() ? std::string("(default)") : "\"" + name + "\"") + ": " +
              SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  auto source = std::make_unique<LiveSource>(dev, static_cast<double>(kCaptureRate));
  SDL_PauseAudioDevice(dev, 0);
  return source;
}

std::unique_ptr<radio::AudioSink> open_live_sink(const std::string& device, int rate,
                                                 std::string& error) {
  if (!start_audio("playback", error)) return nullptr;
  std::string name;
  if (!device_name(device, false, name, error)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_AudioDeviceID dev = open_mono_device(name, false, rate);
  if (dev == 0) {
    error = "cannot open the audio playback device " +
            (name.empty() ? std::string("(default)") : "\"" + name + "\"") + ": " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(dev, 0);
  return std::make_unique<LiveSink>(dev, static_cast<double>(rate));
}

std::vector<std::string> list_audio_devices(bool capture) {
  quiet_sound_library();
  std::vector<std::string> names;
  std::string error;
  if (!start_audio("", error)) return names;
  int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < count; ++i)
    if (const char* n = SDL_GetAudioDeviceName(i, capture ? 1 : 0)) names.emplace_back(n);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

}  // namespace host
