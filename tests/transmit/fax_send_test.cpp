// The fax engine measured in the audio it sends: line times at several
// output rates, phasing pulses, the banner bit by bit, the interlace order
// of the rows, and what a key or a missing start tone leaves out.
#include "transmit/transmit_fixture.h"

namespace transmit_test {
namespace {

class FaxTest : public TransmitTest {
 protected:
  void SetUp() override {
    TransmitTest::SetUp();
    vorda::config.cw_start_flag = 0;
    vorda::config.CW_stop_flag = 0;
  }
  // The pixel divisor and line clock of a mode as the engine uses them.
  static uint16_t divisor(uint8_t mode) {
    return vorda::fax_pixel_divisor(640, vorda::mode_timing(mode)->lpm, mode >= 17);
  }
  // The phasing pulses: white runs of about 36 slots.
  static std::vector<ToneRun> phasing_pulses(const Audio& a, uint8_t mode) {
    const double slot = slot_seconds(divisor(mode));
    std::vector<ToneRun> out;
    for (const ToneRun& r : a.runs)
      if (std::fabs(r.hz - speaker_hz(2300)) < 8 && std::fabs(r.length() - 36 * slot) < 1.5 * slot) out.push_back(r);
    return out;
  }
  // Line boundaries of the phasing and banner clock, fitted to the pulses.
  static double first_boundary(const std::vector<ToneRun>& pulses, double line) {
    double sum = 0;
    for (size_t k = 0; k < pulses.size(); ++k) sum += pulses[k].start - k * line;
    return sum / static_cast<double>(pulses.size());
  }
};

TEST(FaxPixelDivisor, TheTableOfEveryRateAndNoDivisionByZero) {
  struct Case {
    uint32_t lpm;
    uint16_t bw, colour;
  } cases[] = {{480, 446, 466}, {360, 595, 621}, {240, 893, 932},
               {120, 1788, 1864}, {90, 2386, 2485}, {60, 3583, 3728}};
  for (const Case& c : cases) {
    EXPECT_EQ(vorda::fax_pixel_divisor(640, c.lpm, false), c.bw) << c.lpm;
    EXPECT_EQ(vorda::fax_pixel_divisor(640, c.lpm, true), c.colour) << c.lpm;
  }
  // (width × LPM) div 115 of 0: the longest slot instead of a division by zero.
  EXPECT_EQ(vorda::fax_pixel_divisor(0, 120, false), 0xFFFF);
  EXPECT_EQ(vorda::fax_pixel_divisor(1, 60, true), 0xFFFF);
  EXPECT_EQ(vorda::fax_pixel_divisor(1, 240, false), 0xFFFF) << "1193182 does not fit the counter";
}

class FaxLineTime : public FaxTest, public ::testing::WithParamInterface<int> {};

// Phasing runs on the receive divisor (60 / LPM s a line), the picture on
// the transmit divisor: here 300 counts longer, 0.5025 s a line. The
// figures come out the same at every output rate.
TEST_P(FaxLineTime, PhasingAndPictureLinesAtEveryOutputRate) {
  const int rate = GetParam();
  set_mode(4);
  vorda::modes.tx_offset = 300;
  vorda::core.interlace = 1;
  paint(0, 0, 640, 458, [](int x, int) { return x < 20 ? vorda::kWhite : vorda::kBlack; });
  keys_at({22.0});
  const Audio a = transmit(1, rate, [] { vorda::send_fax(false); });

  const double line = 60.0 / 120;
  const double slot = slot_seconds(1788);
  const std::vector<ToneRun> pulses = phasing_pulses(a, 4);
  ASSERT_GE(pulses.size(), 8u);
  const double phasing = (pulses.back().start - pulses.front().start) / (pulses.size() - 1);
  EXPECT_NEAR(phasing, 10 * 59659 / kTimerHz, 1.0 / rate / (pulses.size() - 1) * 3);
  EXPECT_NEAR(phasing, line, 2e-5) << "60 / LPM";
  // A pulse is 36 slots from a boundary (short ones after each reload).
  std::vector<double> lengths;
  for (const ToneRun& p : pulses) lengths.push_back(p.length());
  EXPECT_NEAR(median(lengths), slot_edges(0, 59659, 1788, 36)[36], 3.0 / rate);

  // Picture lines: 5 black slots, then the 20 white columns.
  std::vector<double> starts;
  for (const ToneRun& r : a.runs)
    if (std::fabs(r.hz - speaker_hz(1500 + 27 * 31)) < 8 && std::fabs(r.length() - 20 * slot) < 2 * slot)
      starts.push_back(r.start);
  ASSERT_GE(starts.size(), 5u);
  const double picture = (starts.back() - starts.front()) / (starts.size() - 1);
  EXPECT_NEAR(picture, 10 * 59959 / kTimerHz, 3.0 / rate / (starts.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Rates, FaxLineTime, ::testing::Values(11025, 44100, 48000));

// The banner as sent, bit by bit, is the banner captured from the screen
// text: "VORDA 5.30", the mode, "DE" and the call sign, and the date and
// time of the PC's clock.
TEST_F(FaxTest, BwBannerCarriesTheCapturedTextBitByBit) {
  pc::set_wall_clock_start(1709648820);  // 2024-03-05 14:27:00
  set_mode(1);
  vorda::core.interlace = 1;
  keys_at({12.0});  // during the picture
  const Audio a = transmit(1, 48000, [] { vorda::send_fax(false); });
  EXPECT_EQ(vorda::core.date_text, "240305  14:27");
  EXPECT_EQ(vorda::fax_banner_mode_text(1), "FAX 480 LPM B/W");

  const vorda::FaxBanner& b = vorda::fax_send.banner;
  // The text rows are 3..10 (the font's last row is empty without descenders).
  for (int r = 0; r < vorda::kBannerRows; ++r) {
    int lit = 0;
    for (int j = 0; j < vorda::kBannerColumns; ++j) lit += b.name[r][j] + b.date[r][j] + b.call[r][j];
    for (int j = 0; j < vorda::kBannerModeColumns; ++j) lit += b.mode[r][j];
    if (r < 3 || r > 10) {
      EXPECT_EQ(lit, 0) << "row " << r;
    } else if (r <= 9) {
      EXPECT_GT(lit, 0) << "row " << r;
    }
  }

  const double line = 3 * 49714 / kTimerHz;
  const std::vector<ToneRun> pulses = phasing_pulses(a, 1);
  ASSERT_GE(pulses.size(), 20u);
  const double banner0 = first_boundary(pulses, line) + pulses.size() * line;
  const double d = divisor(1);
  int wrong = 0, read = 0, set_bits = 0;
  for (int L = 0; L < 21; ++L) {
    const int r = L / 2;
    const std::vector<double> e = slot_edges(banner0 + L * line, 49714, d, 560);
    auto hz = [&](int s) { return mean_hz(a, e[s] + 0.25 * (e[s + 1] - e[s]), e[s] + 0.75 * (e[s + 1] - e[s])); };
    // The nearer of the two tones; the sliver of a slot after each reload
    // is too short to read and is left out.
    auto bit = [&](int s, double set, double clear) {
      if (e[s + 1] - e[s] < 0.6 * slot_seconds(d)) return -1;
      const double f = hz(s);
      return std::fabs(f - speaker_hz(set)) < std::fabs(f - speaker_hz(clear)) ? 1 : 0;
    };
    auto differs = [&](int s, double set, double clear, uint8_t expect) {
      const int got = bit(s, set, clear);
      if (got >= 0) ++read;
      if (got == 1) ++set_bits;
      return got >= 0 && got != expect;
    };
    int s = 36;
    for (int j = 0; j <= 90; ++j, ++s) wrong += differs(s, 2300, 1800, b.name[r][j]);
    for (int j = 0; j <= 118; ++j, ++s) wrong += differs(s, 1500, 2300, b.date[r][j]);
    for (int j = 0; j <= 200; ++j, ++s) wrong += differs(s, j < 120 ? 2300 : 1500, 1500 + 4 * j, b.mode[r][j]);
    for (int j = 0; j <= 100; ++j, ++s) wrong += differs(s, 2300, 1500, b.call[r][j]);
    EXPECT_NEAR(hz(10), speaker_hz(1500), 6) << "the lead, line " << L;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(read, 21 * 500) << "bits read back (all but the slivers after the reloads)";
  EXPECT_GT(set_bits, 1000);
}

// The colour banner's three lines of a row: which sections light up in the
// red, the green and the blue line.
TEST_F(FaxTest, ColourBannerLinesByColourClass) {
  set_mode(17);
  vorda::core.interlace = 1;
  keys_at({16.0});
  const Audio a = transmit(1, 48000, [] { vorda::send_fax(true); });
  const double line = 3 * 49714 / kTimerHz;
  const std::vector<ToneRun> pulses = phasing_pulses(a, 17);
  ASSERT_GE(pulses.size(), 20u);
  const double banner0 = first_boundary(pulses, line) + pulses.size() * line;
  const double d = divisor(17);
  const vorda::FaxBanner& b = vorda::fax_send.banner;
  for (int L : {0, 1, 2, 30, 31, 32}) {
    const int r = L / 6, k = L % 3;
    SCOPED_TRACE(L);
    const std::vector<double> e = slot_edges(banner0 + L * line, 49714, d, 640);
    auto hz = [&](int s) { return mean_hz(a, e[s] + 0.25 * (e[s + 1] - e[s]), e[s] + 0.75 * (e[s + 1] - e[s])); };
    int name_wrong = 0, date_wrong = 0, call_wrong = 0;
    for (int j = 0; j <= 90; ++j)
      name_wrong += std::fabs(hz(36 + j) - speaker_hz(b.name[r][j] || k == 0 ? 2300 : 1500)) > 12;
    for (int j = 0; j <= 118; ++j)
      date_wrong += std::fabs(hz(127 + j) - speaker_hz(b.date[r][j] ? 1500 : (k == 2 ? 2000 : 1500))) > 12;
    for (int j = 0; j <= 88; ++j)
      call_wrong += std::fabs(hz(537 + j) - speaker_hz(b.call[r][j] && k != 0 ? 2300 : 1500)) > 12;
    EXPECT_EQ(name_wrong + date_wrong + call_wrong, 0);
    // Bars after the date and after the mode: green, blue, red from the left.
    for (int first : {246, 492}) {
      for (int bar = 0; bar < 3; ++bar) {
        const bool lit = (bar == 0 && k == 1) || (bar == 1 && k == 2) || (bar == 2 && k == 0);
        EXPECT_NEAR(hz(first + 15 * bar + 7), speaker_hz(lit ? 2300 : 1500), 12) << "bar " << bar;
      }
    }
  }
}

struct InterlaceCase {
  bool colour;
  uint8_t n;
  std::vector<int> rows;  // the first rows sent, in order
};

class FaxInterlace : public FaxTest, public ::testing::WithParamInterface<InterlaceCase> {};

// Every picture row a grey of its own: the rows read back from the lines
// show the interlace order (n lines carry n - 1 rows from row n - 1 on).
TEST_P(FaxInterlace, RowOrder) {
  const InterlaceCase c = GetParam();
  set_mode(c.colour ? 17 : 1);
  vorda::core.interlace = c.n;
  paint(0, 0, 640, 458, [](int, int y) {
    const uint16_t v = static_cast<uint16_t>(std::min(y + 1, 31));
    return vorda::rgb15(v, v, v);
  });
  keys_at({c.colour ? 17.6 : 9.8});
  const Audio a = transmit(1, 11025, [&] { vorda::send_fax(c.colour); });
  // Lines: one steady tone over most of 640 slots.
  const double slot = slot_seconds(divisor(c.colour ? 17 : 1));
  std::vector<int> rows;
  for (const ToneRun& r : a.runs) {
    if (r.length() < 560 * slot) continue;
    const double level = (r.hz - 1500) / (c.colour ? 26 : 27);
    const int v = static_cast<int>(std::lround(level));
    if (v >= 1 && v <= 31 && std::fabs(level - v) < 0.3) rows.push_back(v - 1);
  }
  std::vector<int> expect;
  for (int row : c.rows)
    for (int k = 0; k < (c.colour ? 3 : 1); ++k) expect.push_back(row);
  ASSERT_GE(rows.size(), expect.size());
  rows.resize(expect.size());
  EXPECT_EQ(rows, expect);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FaxInterlace,
    ::testing::Values(InterlaceCase{false, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
                      InterlaceCase{false, 2, {0, 1, 2, 2, 3, 3, 4, 4}},
                      InterlaceCase{false, 3, {0, 1, 2, 3, 3, 4, 5, 5}},
                      InterlaceCase{true, 2, {0, 1, 2, 2, 3}}),
    [](const ::testing::TestParamInfo<InterlaceCase>& i) {
      return std::string(i.param.colour ? "Colour" : "Bw") + std::to_string(i.param.n);
    });

// A key during phasing: at once the stop signal, no banner, no picture and
// no closing call.
TEST_F(FaxTest, KeyDuringPhasingLeavesOnlyTheStopSignal) {
  set_mode(1);
  vorda::config.CW_stop_flag = 1;
  keys_at({2.5});
  const Audio a = transmit(1, 11025, [] { vorda::send_fax(false); });
  EXPECT_TRUE(runs_of(a.runs, speaker_hz(1800), 0.005).empty()) << "no banner";
  EXPECT_TRUE(runs_of(a.runs, speaker_hz(800), 0.010).empty()) << "no closing call";
  // From just after the key to the end: the stop signal, black and white by
  // turns for 160 ticks of the standard timer rate.
  double first = -1, last = -1;
  for (const ToneRun& r : a.runs) {
    if (r.start < 2.5 + 0.13 || r.hz == 0) continue;
    if (first < 0) first = r.start;
    last = r.end;
    EXPECT_LT(r.length(), 0.003) << "at " << r.start;
  }
  ASSERT_GT(first, 0);
  EXPECT_NEAR(last - first, 160 * 65536 / kTimerHz, 0.12);
}

struct StartCase {
  const char* name;
  uint8_t cw_start;
  int16_t start_tone;
  double first_hz;  // the first steady tone sent (0: black and white by turns)
};

class FaxStart : public FaxTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FaxStart, WhatComesFirst) {
  const StartCase c = GetParam();
  set_mode(1);
  vorda::config.cw_start_flag = c.cw_start;
  vorda::config.delay(1, 1) = c.start_tone;
  keys_at({0.5});
  const Audio a = transmit(1, 11025, [] { vorda::send_fax(false); });
  const auto first = std::find_if(a.runs.begin(), a.runs.end(),
                                  [](const ToneRun& r) { return r.hz > 0 && r.length() > 0.0005; });
  ASSERT_NE(first, a.runs.end());
  EXPECT_LT(first->start, 0.01) << "straight after the keying";
  if (c.first_hz > 0) {
    EXPECT_NEAR(first->hz, speaker_hz(c.first_hz), 8);
    EXPECT_GT(first->length(), 0.04);
  } else {
    // The start signal: no steady tone in its first half second.
    for (auto r = first; r != a.runs.end() && r->start < 0.5; ++r) EXPECT_LT(r->length(), 0.003);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaxStart,
    ::testing::Values(StartCase{"CallFirst", 1, 300, 800}, StartCase{"StartSignal", 0, 300, 0},
                      StartCase{"NoStartTone", 0, 0, 1500}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

// A width of 0 makes the pixel divisor's divisor 0: the transmission still
// runs its course with the longest slot that ends, and closes.
TEST_F(FaxTest, ZeroWidthRunsAndCloses) {
  vorda::config.oploesn_x = 0;
  set_mode(1);
  keys_at({9.0});
  const Audio a = transmit(1, 11025, [] { vorda::send_fax(false); });
  EXPECT_LE(vorda::clocks.pixel_step, 49714 / 2);
  EXPECT_FALSE(runs_of(a.runs, speaker_hz(2300), 0.2 * 49714 / 2 / kTimerHz).empty())
      << "phasing pulses of 36 long slots";
  EXPECT_GT(a.samples.size() / a.rate, 9.0 + 8.0) << "the stop signal after the key";
}

}  // namespace
}  // namespace transmit_test
