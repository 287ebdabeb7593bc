// Audio and keys from pipes and FIFOs, as a user connects another program
// (a receiver's software, sox) to the station: the same recording decodes
// to the same picture by path, through standard input, through a FIFO and
// as raw samples; a FIFO nobody writes to yet is waited for with a word.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "run/receive_support.h"

namespace run_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Feeds a file's bytes into a FIFO from a thread, optionally after a pause.
class FifoFeed {
 public:
  FifoFeed(const fs::path& fifo, std::string bytes, std::chrono::milliseconds delay = {})
      : path_(fifo) {
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo.string());
    thread_ = std::thread([this, bytes = std::move(bytes), delay] {
      std::this_thread::sleep_for(delay);
      const int fd = ::open(path_.c_str(), O_WRONLY);
      for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader has gone
        done += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~FifoFeed() {
    // A reader that never came: open the other end so the writer can finish.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    if (fd >= 0) ::close(fd);
    ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::thread thread_;
};

const receive::Recording& m1_recording() {
  static const receive::Recording rec = [] {
    synth::Options opt;
    opt.lead_silence_s = 2;
    opt.trail_silence_s = 1;
    return receive::record("stream_m1", "m1", synth::photo_like(320, 256), opt);
  }();
  return rec;
}

// The colour SSTV screen with autostart and autosave, as the demo sets it up.
RunSpec colour_run(const std::vector<std::string>& audio_args) {
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 27;
  r.config->autostartflag = 1;
  r.config->autosave = 1;
  r.args = audio_args;
  r.args.insert(r.args.end(), {"--until", std::to_string(m1_recording().seconds + 4)});
  return r;
}

TEST(InputStreams, APipeAFifoAndRawSamplesDecodeTheSamePictureAsTheFile) {
  const receive::Recording& rec = m1_recording();
  const Result by_path = run_program(colour_run({"--audio-in", rec.wav}));
  ASSERT_EQ(by_path.exit_code, 0) << by_path.output;
  const std::string picture = by_path.file("-SNAP-00.BMP");
  ASSERT_FALSE(picture.empty()) << by_path.output;
  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 48;
  EXPECT_GE(synth::compare_pictures(rec.sent, receive::picture_file(by_path, "-SNAP-00.BMP"), co)
                .psnr,
            24.0);

  const fs::path dir = receive::recording_dir();
  const std::string wav = slurp(rec.wav);
  {
    // cat m1.wav | vorda53 --audio-in -
    FifoFeed feed(dir / "stdin.fifo", wav);
    RunSpec r = colour_run({"--audio-in", "-"});
    r.stdin_path = feed.path().string();
    const Result piped = run_program(r);
    ASSERT_EQ(piped.exit_code, 0) << piped.output;
    EXPECT_EQ(piped.file("-SNAP-00.BMP"), picture) << piped.output;
  }
  {
    FifoFeed feed(dir / "audio.fifo", wav);
    const Result fifo = run_program(colour_run({"--audio-in", feed.path().string()}));
    ASSERT_EQ(fifo.exit_code, 0) << fifo.output;
    EXPECT_EQ(fifo.file("-SNAP-00.BMP"), picture) << fifo.output;
  }
  {
    // Headerless samples, as a receiver's software writes them.
    SF_INFO info{};
    SNDFILE* in = sf_open(rec.wav.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<short> samples(static_cast<size_t>(info.frames));
    sf_read_short(in, samples.data(), info.frames);
    sf_close(in);
    std::string raw(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
      raw[2 * i] = static_cast<char>(samples[i] & 0xFF);
      raw[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
    FifoFeed feed(dir / "raw.fifo", raw);
    RunSpec r = colour_run({"--audio-in", "-", "--audio-raw", std::to_string(info.samplerate)});
    r.stdin_path = feed.path().string();
    const Result piped = run_program(r);
    ASSERT_EQ(piped.exit_code, 0) << piped.output;
    EXPECT_EQ(piped.file("-SNAP-00.BMP"), picture) << piped.output;
  }
}

TEST(InputStreams, AStreamEndsAHeadlessRunAsARecordingDoes) {
  // Without --until the run ends five seconds after the stream has ended,
  // saying how long it was; it does not wait for ever.
  synth::Options opt;
  opt.lead_silence_s = 1;
  const receive::Recording rec =
      receive::record("stream_bw8", "bw8", synth::photo_like(320, 256), opt);
  FifoFeed feed(receive::recording_dir() / "end.fifo", slurp(rec.wav));
  RunSpec r;
  r.config = receive::receive_config();
  r.config->startMenu = 15;
  r.stdin_path = feed.path().string();
  r.args = {"--audio-in", "-"};
  r.timeout_seconds = 120;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_NE(out.output.find("audio input (standard input) ended after"), std::string::npos)
      << out.output;
}

TEST(InputStreams, AFifoWithoutAWriterIsWaitedForWithAWord) {
  // The key script comes late through a FIFO: the program says it waits,
  // then takes the keys (Esc ends the setup program at once).
  FifoFeed keys(receive::recording_dir() / "keys.fifo", "0.5 Esc\n+0.3 Enter\n",
                std::chrono::milliseconds(800));
  RunSpec r;
  r.program = "vorset53";
  r.dump_state = false;
  r.args = {"--keys", keys.path().string()};
  r.timeout_seconds = 60;
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  EXPECT_NE(out.output.find("VORSET53: waiting for a program to write the key script"),
            std::string::npos)
      << out.output;
  EXPECT_FALSE(out.file("VORDA53.CFG").empty()) << "Esc and Enter save a fresh setup";

  FifoFeed audio(receive::recording_dir() / "late.fifo", slurp(m1_recording().wav),
                 std::chrono::milliseconds(800));
  const Result late = run_program(colour_run({"--audio-in", audio.path().string()}));
  EXPECT_EQ(late.exit_code, 0) << late.output;
  EXPECT_NE(late.output.find("VORDA53: waiting for a program to write to"), std::string::npos)
      << late.output;
  EXPECT_TRUE(fs::exists(late.drive / "-SNAP-00.BMP")) << late.output;
}

}  // namespace
}  // namespace run_test
