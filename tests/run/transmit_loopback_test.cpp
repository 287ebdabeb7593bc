// Transmitting, end to end: txdriver puts a picture on the screen and sends
// it with the transmit engines into a WAV file; the station receives that
// file with its own receive screens, and the reference decoder (written to
// the published standards, sharing no code with the station) decodes it as
// another station would. Both must give the picture back.
#include <cmath>
#include <random>

#include "refdecode/refdecode.hpp"
#include "run/transmit_support.h"

namespace run_test {
namespace {

using receive::describe;
using transmit::average_slot;
using transmit::best_turn;
using transmit::receive_with_station;
using transmit::rows;

struct Sent {
  std::string wav;
  synth::Picture window;  // the screen area as the engine read it
  double seconds = 0;
};

// The station that sends: a callsign, fax start tones of 300 Hz, the Morse
// calls as asked.
vorda::Config sending_config(uint8_t cw_start, uint8_t cw_stop) {
  vorda::Config c = receive::receive_config();
  c.call = "OZ9TST";
  c.cw_start_flag = cw_start;
  c.CW_stop_flag = cw_stop;
  return c;
}

// lead: seconds of silence put before the transmission, as a recording
// starts at no particular moment.
Sent transmit(const std::string& name, int mode, const vorda::Config& config,
              std::vector<std::string> keys = {}, double lead = 0) {
  Sent s;
  s.wav = (receive::recording_dir() / (name + ".wav")).string();
  const std::string sent = (receive::recording_dir() / (name + "_sent.bmp")).string();
  RunSpec r;
  r.program = "tools/txdriver/txdriver";
  r.config = config;
  r.dump_state = false;
  r.keys = std::move(keys);
  r.args = {"--audio-out", s.wav, "--mode", std::to_string(mode), "--picture",
            (source_dir() / "tools/pictures/photo_320x256.png").string(), "--sent", sent};
  const Result out = run_program(r);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  s.window = synth::load_picture(sent);
  double rate = 0;
  std::vector<float> audio = synth::read_wav(s.wav, rate);
  if (lead > 0) {
    audio.insert(audio.begin(), static_cast<size_t>(lead * rate), 0.f);
    synth::write_wav(s.wav, audio, rate);
  }
  s.seconds = static_cast<double>(audio.size()) / rate;
  return s;
}

// One channel of a picture as a grey picture.
synth::Picture channel(const synth::Picture& p, int c) {
  synth::Picture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t v = p.at(x, y)[c];
      out.set(x, y, v, v, v);
    }
  return out;
}

// The sent picture in the decoded one, every component aligned on its own
// (a standard receiver puts each component a pixel or two from where the
// engine's slots put it), near where the whole picture was found.
void expect_components(const synth::Picture& sent, const synth::Picture& got, synth::CompareOptions co,
                       const synth::CompareResult& whole, double min_psnr, const std::string& what) {
  constexpr int kNear = 16;
  co.gray = true;
  co.region = {std::max(0, whole.shift_x), std::max(0, whole.shift_y), 0, 0};
  co.max_shift_x = co.max_shift_y = kNear;
  const char* names[3] = {"red", "green", "blue"};
  for (int c = 0; c < 3; ++c) {
    const synth::CompareResult r = synth::compare_pictures(channel(sent, c), channel(got, c), co);
    receive::report(what + " " + names[c], r);
    EXPECT_GE(r.psnr, min_psnr) << what << " " << names[c] << ": " << describe(r);
  }
}

refdecode::SstvPicture reference_sstv(const Sent& s, const std::string& standard) {
  double rate = 0;
  const std::vector<float> audio = synth::read_wav(s.wav, rate);
  return refdecode::decode_sstv(audio, rate, *refdecode::sstv_standard(standard));
}

// --- Colour SSTV -------------------------------------------------------------------

struct ColourCase {
  const char* name;
  int mode;
  const char* standard;   // the reference decoder's mode
  int vis;                // the eight bits sent
  double reload, slot_divisor, station_divisor;  // the engine's and the station's clocks
  int receive_start;      // the station starts in this mode (and must find the sent one)
  bool autostart;         // or is set to the mode and synced by hand (G during the header)
  double min_station_psnr = 24.0;
  bool radio_path = false;  // also decode a copy with noise and a sound card's clock error
};

// The transmission as another station records it: white noise at `snr_db`
// in 3 kHz and a sound card sampling `ppm` fast.
std::vector<float> over_the_air(const std::vector<float>& x, double rate, double snr_db, double ppm) {
  std::vector<float> y(static_cast<size_t>(static_cast<double>(x.size()) * (1 + ppm * 1e-6)));
  for (size_t n = 0; n + 1 < y.size(); ++n) {
    const double t = static_cast<double>(n) / (1 + ppm * 1e-6);
    const size_t i = static_cast<size_t>(t);
    if (i + 1 >= x.size()) break;
    y[n] = static_cast<float>(x[i] + (t - static_cast<double>(i)) * (x[i + 1] - x[i]));
  }
  double power = 0;
  size_t sounding = 0;
  for (float v : x)
    if (v != 0.f) {
      power += static_cast<double>(v) * v;
      ++sounding;
    }
  std::mt19937 random(11);
  std::normal_distribution<double> noise(
      0, std::sqrt(synth::noise_variance(power / static_cast<double>(sounding), snr_db, rate)));
  for (float& v : y) v = static_cast<float>(v + noise(random));
  return y;
}

class ColourLoopback : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourLoopback, StationAndReferenceDecoderGiveThePictureBack) {
  const ColourCase c = GetParam();
  const Sent s = transmit(std::string("tx_") + c.name, c.mode, sending_config(0, 1));

  vorda::Config rx = receive::receive_config();
  rx.startMenu = static_cast<uint8_t>(c.receive_start);
  rx.autostartflag = c.autostart ? 1 : 0;
  rx.autosave = c.autostart ? 1 : 0;
  // Without autostart: G (re-sync, skip two lines, rows from 0) in the
  // last header lines, as an operator does when a picture begins.
  const double line = refdecode::sstv_standard(c.standard)->line_s;
  std::vector<std::string> keys;
  if (!c.autostart) keys.push_back(std::to_string(2.1 + 12.5 * line) + " g");
  const Result out = receive_with_station(s, rx, keys);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), std::to_string(c.mode));
  synth::Picture received;
  if (c.autostart) {
    ASSERT_TRUE(receive::drive_has(out, "-SNAP-00.BMP")) << "the picture was saved when it was complete";
    received = receive::picture_file(out, "-SNAP-00.BMP");
  } else {
    received = rows(receive::screen_of(out), 0, 240);
  }
  // Both clocks step the same way at each reload: the average slot and the
  // average sample give the picture's width in the other's pixels.
  const double slot = average_slot(c.reload, c.slot_divisor);
  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = slot / average_slot(c.reload, c.station_divisor);
  co.scale_y = 1.0;
  co.max_shift_x = 24;
  co.max_shift_y = 48;
  co.min_overlap = 0.8;
  const synth::CompareResult own = synth::compare_pictures(s.window, received, co);
  receive::report(std::string(c.name) + " through the station", own);
  EXPECT_GE(own.psnr, c.min_station_psnr) << describe(own);

  const refdecode::SstvPicture ref = reference_sstv(s, c.standard);
  ASSERT_TRUE(ref.vis.found);
  EXPECT_EQ(ref.vis.code, c.vis);
  EXPECT_TRUE(ref.vis.parity_ok);
  co.region = {};
  co.scale_x = slot / refdecode::sstv_standard(c.standard)->pixel_s;
  co.max_shift_x = 32;
  co.max_shift_y = 24;  // the 15 header lines come first
  const synth::CompareResult ours = synth::compare_pictures(s.window, ref.picture, co);
  receive::report(std::string(c.name) + " through the reference decoder", ours);
  EXPECT_GE(ours.psnr, 18.0) << describe(ours);
  expect_components(s.window, ref.picture, co, ours, 18.0, std::string(c.name) + " reference");

  if (c.radio_path) {
    double rate = 0;
    const std::vector<float> clean = synth::read_wav(s.wav, rate);
    const std::vector<float> air = over_the_air(clean, rate, 20, 120);
    const refdecode::SstvPicture noisy = refdecode::decode_sstv(air, rate, *refdecode::sstv_standard(c.standard));
    ASSERT_TRUE(noisy.vis.found);
    EXPECT_EQ(noisy.vis.code, c.vis);
    const synth::CompareResult r = synth::compare_pictures(s.window, noisy.picture, co);
    receive::report(std::string(c.name) + " over a noisy path, 120 ppm fast", r);
    EXPECT_GE(r.psnr, 18.0) << describe(r);
  }
}

// DX and mode 26 send components longer than a third of their line (323
// and 320 slots): the station, which divides the line it measures into
// three, takes each component 5 to 16 pixels early, and the colours do not
// meet well enough for 24 dB (about 22 and 21 dB; luma about 24 dB).
INSTANTIATE_TEST_SUITE_P(
    Modes, ColourLoopback,
    ::testing::Values(ColourCase{"m1", 27, "m1", 0xAC, 59188, 1080, 1090, 28, true, 24.0, true},
                      // The receive trims place S1's components for the
                      // published timing; this engine's slots are 1.35 %
                      // longer, and its picture comes back 0.1 dB lower.
                      ColourCase{"s1", 28, "s1", 0x3C, 63866, 1050, 1036, 27, true, 23.5},
                      ColourCase{"wr180", 29, "sc2-180", 0xB7, 60600, 1760, 1760, 27, true},
                      ColourCase{"dx", 30, "sdx", 0xCC, 62660, 2608, 2541, 27, true, 21.0},
                      ColourCase{"mode26", 26, "sc2-120", 0x3F, 63038, 1196, 1196, 26, false, 21.0}),
    [](const ::testing::TestParamInfo<ColourCase>& i) { return std::string(i.param.name); });

// --- B/W SSTV -------------------------------------------------------------------------

struct BwCase {
  const char* name;
  int mode;
  const char* standard;
  int vis;
  double key_s;          // a key during the second picture's last lines
  int cell_x, cell_w, cell_h;  // where the station paints the second picture
  double reload, station_divisor;  // the engine's line clock; the station's sample divisor
  int step;              // columns a slot and rows a line
};

class BwLoopback : public ::testing::TestWithParam<BwCase> {};

TEST_P(BwLoopback, StationAndReferenceDecoderGiveThePictureBack) {
  const BwCase c = GetParam();
  const Sent s = transmit(std::string("tx_") + c.name, c.mode, sending_config(0, 0),
                          {std::to_string(c.key_s) + " g"});
  vorda::Config rx = receive::receive_config();
  rx.startMenu = static_cast<uint8_t>(c.mode);
  const Result out = receive_with_station(s, rx);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // The rows sent before the key (the second picture's last lines were not).
  const synth::Picture sent = rows(s.window, 0, 200);
  const double slot = average_slot(c.reload, 840);
  synth::CompareOptions co;
  co.region = {c.cell_x, 0, c.cell_w, c.cell_h};
  co.scale_x = slot / c.step / average_slot(65535, c.station_divisor);
  co.scale_y = 1.0 / c.step;
  co.max_shift_x = 16;
  co.max_shift_y = 24;
  co.gray = true;
  const synth::CompareResult own = synth::compare_pictures(sent, receive::screen_of(out), co);
  receive::report(std::string(c.name) + " through the station", own);
  EXPECT_GE(own.psnr, 24.0) << describe(own);

  const refdecode::SstvPicture ref = reference_sstv(s, c.standard);
  ASSERT_TRUE(ref.vis.found);
  EXPECT_EQ(ref.vis.code, c.vis);
  // The reference spreads the video between two syncs over its width.
  const refdecode::SstvStandard& st = *refdecode::sstv_standard(c.standard);
  co.region = {};
  co.scale_x = slot / c.step / ((ref.line_s - st.sync_s * ref.line_s / st.line_s) / st.width);
  const synth::CompareResult ours = synth::compare_pictures(sent, ref.picture, co);
  receive::report(std::string(c.name) + " through the reference decoder", ours);
  EXPECT_GE(ours.psnr, 18.0) << describe(ours);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BwLoopback,
    ::testing::Values(BwCase{"bw8", 15, "bw8", 0x12, 19.0, 160, 160, 150, 38080, 850, 2},
                      BwCase{"bw32", 16, "bw32", 0x1E, 63.0, 320, 320, 300, 36592, 900, 1}),
    [](const ::testing::TestParamInfo<BwCase>& i) { return std::string(i.param.name); });

// --- Fax --------------------------------------------------------------------------------

struct FaxCase {
  const char* name;
  int mode;
  bool colour;
  int lpm;
  double key_s;  // ends the picture after some 50 rows
  std::vector<std::string> receive_keys;
};

class FaxLoopback : public ::testing::TestWithParam<FaxCase> {};

TEST_P(FaxLoopback, StationAndReferenceDecoderGiveThePictureBack) {
  const FaxCase c = GetParam();
  // A recording starts at no particular moment: a little silence first.
  const Sent s = transmit(std::string("tx_") + c.name, c.mode, sending_config(1, 0),
                          {std::to_string(c.key_s) + " g"}, 0.1);
  // The rows sent before the key: compare those.
  const synth::Picture sent = rows(s.window, 0, 40);

  vorda::Config rx = receive::receive_config();
  rx.startMenu = static_cast<uint8_t>(c.mode);
  const Result out = receive_with_station(s, rx, c.receive_keys);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  synth::CompareOptions co = transmit::fax_station_comparison(c.lpm, c.colour);
  const synth::Picture got = transmit::received_fax(out, c.colour, co);
  const synth::CompareResult own = best_turn(sent, got, co, c.colour);
  receive::report(std::string(c.name) + " through the station", own);
  EXPECT_GE(own.psnr, 24.0) << describe(own);

  // A receiver that takes the lines after phasing in threes as red, green
  // and blue sees the colours right.
  transmit::expect_fax_reference_decoder(sent, s.wav, c.lpm, c.colour, c.name);
}

// The start waits for the Morse call; the station's interlace is set to 1
// (B/W: F1 then the mode key; colour: "1", then z to arm the start wait).
INSTANTIATE_TEST_SUITE_P(
    Modes, FaxLoopback,
    ::testing::Values(FaxCase{"fax120", 4, false, 120, 52.0, {"0.1 F1", "0.2 F4"}},
                      FaxCase{"fax240", 3, false, 240, 36.0, {"0.1 F3"}},
                      FaxCase{"cfax120", 20, true, 120, 120.0, {"2.5 \"1\"", "2.7 z"}},
                      FaxCase{"cfax240", 19, true, 240, 68.0, {"2.5 \"1\"", "2.7 z"}}),
    [](const ::testing::TestParamInfo<FaxCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
