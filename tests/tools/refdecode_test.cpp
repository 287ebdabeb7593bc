// The reference decoder on recordings made from the published figures by
// the test-signal synthesizer, clean and as a real receiver hands them over
// (noise, a mistuned receiver, a sound card's clock error): the VIS code and
// the picture come back.
#include <gtest/gtest.h>

#include "refdecode/refdecode.hpp"
#include "synth/compare.hpp"
#include "synth/modes.hpp"
#include "synth/signal.hpp"
#include "synth/test_pictures.hpp"

namespace {

struct SstvCase {
  const char* name;
  const char* synth_mode;
  const char* standard;
  std::optional<double> snr;
  double offset_hz, ppm;
  double min_psnr;
};

class RefdecodeSstv : public ::testing::TestWithParam<SstvCase> {};

TEST_P(RefdecodeSstv, VisCodeAndPicture) {
  const SstvCase c = GetParam();
  const synth::Mode mode = *synth::parse_mode(c.synth_mode);
  synth::Options opt;
  opt.snr_db = c.snr;
  opt.freq_offset_hz = c.offset_hz;
  opt.rate_error_ppm = c.ppm;
  opt.lead_silence_s = 0.7;
  const synth::Picture sent = synth::prepare_picture(mode, synth::photo_like(320, 256));
  const std::vector<float> audio = synth::render(synth::build_timeline(mode, sent), opt);
  const refdecode::SstvStandard& standard = *refdecode::sstv_standard(c.standard);
  const refdecode::SstvPicture got = refdecode::decode_sstv(audio, opt.sample_rate, standard);
  ASSERT_TRUE(got.vis.found);
  EXPECT_EQ(got.vis.code & 0x7F, standard.vis);
  EXPECT_TRUE(got.vis.parity_ok);
  EXPECT_NEAR(got.vis.offset_hz, c.offset_hz, 15);
  EXPECT_NEAR(got.line_s / standard.line_s, 1 + c.ppm * 1e-6, 2e-5) << "the line period the syncs give";
  synth::CompareOptions co;
  co.scale_x = static_cast<double>(standard.width) / sent.width;
  co.scale_y = 1.0;
  co.max_shift_x = 4;
  co.max_shift_y = 4;
  co.gray = standard.layout == refdecode::Layout::bw;
  const synth::CompareResult r = synth::compare_pictures(sent, got.picture, co);
  EXPECT_GE(r.psnr, c.min_psnr) << "shift " << r.shift_x << "," << r.shift_y;
  EXPECT_EQ(r.shift_y, 0) << "line 0 is the first after the VIS code";
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RefdecodeSstv,
    ::testing::Values(SstvCase{"M1Clean", "m1", "m1", std::nullopt, 0, 0, 35},
                      SstvCase{"M1Noisy", "m1", "m1", 15.0, 40, 150, 22},
                      SstvCase{"S1Mistuned", "s1", "s1", 25.0, -60, -200, 24},
                      SstvCase{"Bw8Noisy", "bw8", "bw8", 15.0, 30, 100, 22}),
    [](const ::testing::TestParamInfo<SstvCase>& i) { return std::string(i.param.name); });

TEST(RefdecodeFax, StartSignalPhasingAndPicture) {
  const synth::Mode mode = *synth::parse_mode("fax240");
  synth::Options opt;
  opt.snr_db = 25.0;
  opt.freq_offset_hz = 25;
  opt.rate_error_ppm = 30;
  opt.lead_silence_s = 0.4;
  synth::ModeOptions mo;
  mo.lines = 60;
  mo.start_s = 3.0;
  mo.phasing_s = 5.0;
  mo.stop_s = 3.0;
  mo.black_s = 1.0;
  const synth::Picture sent = synth::prepare_picture(mode, synth::photo_like(1810, 905), mo);
  const std::vector<float> audio = synth::render(synth::build_timeline(mode, sent, mo), opt);
  refdecode::FaxOptions fo;
  fo.lpm = 240;
  const refdecode::FaxPicture got = refdecode::decode_fax(audio, opt.sample_rate, fo);
  ASSERT_TRUE(got.start_found);
  EXPECT_NEAR(got.start_end_s, 0.4 + 3.0, 0.05);
  EXPECT_NEAR(got.phasing_lines, 5.0 * 4, 1);
  synth::CompareOptions co;
  co.scale_x = 1.0;
  co.scale_y = 1.0;
  co.max_shift_x = 8;
  co.max_shift_y = 4;
  co.gray = true;
  const synth::CompareResult r = synth::compare_pictures(sent, got.picture, co);
  EXPECT_GE(r.psnr, 24.0) << "shift " << r.shift_x << "," << r.shift_y;
  EXPECT_NEAR(r.shift_x, 0, 2) << "the phasing pulse's edge is the line start";
}

}  // namespace
