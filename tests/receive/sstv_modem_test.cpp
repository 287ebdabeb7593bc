// The modem-sync colour SSTV screen piece by piece: where a line start puts
// the three components, the rest of a sync pulse skipped up to 100 sync
// readings, painting from the previous line, the row wrap and the keys.
#include <cmath>
#include <memory>
#include <vector>

#include "core/helpers.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "receive/sstv_modem.h"
#include "receive_fixture.h"

namespace receive_test {
namespace {

using namespace vorda;

constexpr double kRate = 11025;

// An FM recording from a frequency-over-time function.
std::vector<float> fm_recording(double seconds, const std::function<double(double)>& hz) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    phase += 2 * M_PI * hz(static_cast<double>(i) / kRate) / kRate;
    out[i] = static_cast<float>(0.5 * std::sin(phase));
  }
  return out;
}

class SstvModem : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_graphics();
    config.modemtype = 1;
    config.Base = 0x378;
    config.delay(5, 9) = 1;
    core.mode = 25;
    modes.trim1 = kModemTrim1;
    modes.trim2 = kModemTrim2;
    modes.pixel_divisor = kModemPixelDivisor;
    fill_line_store();
    rx.current_byte = 1;
    set_line_clock(0xFFFF);
  }
  void TearDown() override {
    if (source_) radio::detach_interface();
    ReceiveTest::TearDown();
  }
  void attach(std::vector<float> samples) {
    source_ = std::make_unique<radio::MemorySource>(kRate, std::move(samples));
    radio::InterfaceSettings s;
    radio::attach_interface(s, source_.get(), nullptr, nullptr);
    pc::set_input_end(INT64_MAX);
    receive_on();
    start_ = pc::now_seconds();
  }
  void press(const char* key, bool numlock = false) {
    keys({key}, numlock);
    read_key_extended();
  }

  std::unique_ptr<radio::MemorySource> source_;
  double start_ = 0;
};

struct PlaceCase {
  uint16_t column;
  int16_t trim1, trim2;
  int16_t s1, s2, s3;
};

// The three components split the stored line in thirds from trim 1, the
// third rounded towards zero.
TEST_F(SstvModem, LineStartPlacesTheComponents) {
  attach(fm_recording(1.0, [](double) { return 1900.0; }));
  const PlaceCase cases[] = {
      {981, -7, 0, -7, 322, 651},  // a Martin M1 line at the entry trims
      {981, -7, 6, -7, 324, 655},
      {1, 5, 0, 5, 4, 3},          // (1 − 5) / 3 is −1, not −2
  };
  for (const PlaceCase& c : cases) {
    modes.trim1 = c.trim1;
    modes.trim2 = c.trim2;
    set_rx_row(10);
    set_rx_column(c.column);
    const uint8_t before = rx.current_byte;
    modem_line_start();
    EXPECT_EQ(sstv_modem.s1, c.s1);
    EXPECT_EQ(sstv_modem.s2, c.s2);
    EXPECT_EQ(sstv_modem.s3, c.s3);
    EXPECT_EQ(rx_column(), 0);
    EXPECT_EQ(rx_row(), 11);
    EXPECT_NE(rx.current_byte, before);
  }
}

// Line starts counted over a recording: a 5 ms pulse starts one line; a
// pulse of 200 ms outlasts the 100 readings again and again, and each time
// the next reading starts another line.
TEST_F(SstvModem, TheRestOfAPulseIsSkippedUpTo100Readings) {
  struct Case {
    double pulse_s;
    int min_lines, max_lines;
  };
  for (const Case c : {Case{0.005, 1, 1}, Case{0.200, 4, 5}}) {
    SCOPED_TRACE(c.pulse_s);
    if (source_) radio::detach_interface();
    attach(fm_recording(0.6, [&](double t) { return t >= 0.1 && t < 0.1 + c.pulse_s ? 1200.0 : 1900.0; }));
    set_rx_row(0);
    set_rx_column(0);
    while (pc::now_seconds() - start_ < 0.55) modem_sample();
    EXPECT_GE(rx_row(), c.min_lines);
    EXPECT_LE(rx_row(), c.max_lines);
  }
}

// Each pixel takes green, blue and red from the previous line, from the
// component starts on; stored values run 1..32 and show at most 31, and the
// fill of 216 paints the first line white.
TEST_F(SstvModem, PaintsThePreviousLineInOrderGreenBlueRed) {
  attach(fm_recording(1.0, [](double) { return 1900.0; }));
  sstv_modem.s1 = 0;
  sstv_modem.s2 = 100;
  sstv_modem.s3 = 200;
  const int previous = 1 - rx.current_byte;
  rx.line_store[5][previous] = 11;
  rx.line_store[105][previous] = 21;
  rx.line_store[205][previous] = 32;
  set_rx_row(7);
  set_rx_column(5);
  modem_sample();
  EXPECT_EQ(pixel(5, 7), rgb15(31, 11, 21));
  EXPECT_EQ(rx.line_store[5][rx.current_byte], sampling.level + 1);
  modem_sample();
  EXPECT_EQ(pixel(6, 7), rgb15(31, 31, 31));  // the fill
  // Past the second component's start nothing is painted.
  set_rx_column(100);
  modem_sample();
  EXPECT_EQ(pixel(100, 7), 0);
}

TEST_F(SstvModem, RowWrapsAtTheBottomAndTheColumnStopsAt4096) {
  attach(fm_recording(1.0, [](double) { return 1900.0; }));
  set_rx_row(static_cast<uint16_t>(screen.maxy - 14));
  set_rx_column(50);
  modem_sample();
  EXPECT_EQ(rx_row(), 0);
  EXPECT_EQ(rx_column(), 1);
  set_rx_column(kLineStoreEntries - 1);
  modem_sample();
  modem_sample();
  EXPECT_EQ(rx_column(), kLineStoreEntries - 1);
}

TEST_F(SstvModem, Keys) {
  struct Case {
    const char* key;
    bool stays;
  };
  for (const Case c : {Case{"F8", false}, Case{"Ctrl+F7", false}, Case{"Alt+Z", false},
                       Case{"F10", false}, Case{"Esc", false}, Case{"m", false},
                       Case{"x", true}, Case{"F12", false}}) {
    SCOPED_TRACE(c.key);
    press(c.key);
    EXPECT_EQ(handle_modem_key(), c.stays);
  }

  // Z: home, then out.
  set_rx_row(40);
  press("z");
  EXPECT_FALSE(handle_modem_key());
  EXPECT_EQ(rx_row(), 0);

  // Only the scan code of PageUp counts: keypad 9 with NumLock zooms too,
  // over the rows received so far; the zoom holds the picture until a key,
  // which it leaves for the screen, and the picture starts again.
  set_rx_row(123);
  press("KP9", true);
  const double zoomed_at = pc::now_seconds();
  pc::set_key_script({{pc::now() + pc::kTicksPerSecond, *pc::key_pair_for("x", false)}}, false);
  EXPECT_TRUE(handle_modem_key());
  EXPECT_GE(pc::now_seconds() - zoomed_at, 1.0);
  EXPECT_TRUE(pc::key_waiting());
  EXPECT_EQ(rx_row(), 0);
  uint8_t ch = 0, s = 0;
  vorda::wait_key(ch, s);
  EXPECT_EQ(ch, 'x');

  // Alt+I saves the rows so far under a typed call with the picture the
  // right way up, then starts at the top with the layout as it was.
  core.display_direction = 202;
  set_rx_row(30);
  keys({"Alt+I", "A", "B", "Enter"});
  read_key_extended();
  EXPECT_TRUE(handle_modem_key());
  EXPECT_TRUE(fs::exists(root / "AB00.BMP"));
  EXPECT_EQ(core.display_direction, 202);
  EXPECT_EQ(rx_row(), 0);

  // Alt+1 and Alt+2 move the first component's column.
  modes.trim1 = -7;
  press("Alt+2");
  handle_modem_key();
  EXPECT_EQ(modes.trim1, -6);
}

}  // namespace
}  // namespace receive_test
