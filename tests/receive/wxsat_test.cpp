// The weather-satellite screens piece by piece: the stop signal, the
// orbiting strip's milling, the geostationary rows under interlace and
// milling, the end of a geostationary picture (saves, "NOT SAVED", the short
// way after Enter, Alt+I, E), the thumbnail places and the keys.
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "input/mode_keys.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "receive/wxsat.h"
#include "receive_fixture.h"

namespace receive_test {
namespace {

using namespace vorda;

constexpr double kRate = 11025;

// A recording on the 2400 Hz subcarrier whose amplitude follows level(t)/31,
// so that the box reads level(t).
std::vector<float> am_recording(double seconds, const std::function<double(double)>& level) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    out[i] = static_cast<float>(level(t) / 31.0 * std::sin(2 * M_PI * 2400 * t));
  }
  return out;
}

class WxSat : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_graphics();
    config.modemtype = 1;
    config.Base = 0x378;
    config.delay(5, 7) = 3;  // an AM input of the box
    config.delay(5, 8) = 3;
  }
  void TearDown() override {
    if (source_) radio::detach_interface();
    ReceiveTest::TearDown();
  }

  // The box with `samples` on its inputs from now on.
  void attach(std::vector<float> samples) {
    source_ = std::make_unique<radio::MemorySource>(kRate, std::move(samples));
    radio::InterfaceSettings s;
    radio::attach_interface(s, source_.get(), nullptr, nullptr);
    pc::set_input_end(INT64_MAX);
  }

  void use_mode(uint8_t m) {
    core.mode = m;
    set_mode_parameters(m);
    clocks.pixel_step = satellite_pixel_step(modes.lpm);
    receive_on();
    program_receive_line_clock();
    core.last_line_index = 0;
  }

  // Samples of the geostationary screen until the row is back at 1 (a
  // picture ended and the next began) or `limit` samples.
  int geostationary_until_restart(int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      geostationary_sample();
      if (rx_row() == 1) return i;
    }
    return -1;
  }

  // A key as the screens read it: queued, then taken with the extended read.
  void press(const char* key, bool numlock = false) {
    keys({key}, numlock);
    read_key_extended();
  }

  std::unique_ptr<radio::MemorySource> source_;
};

// An 8-bit picture file of the automatic saves: width, and the byte for
// column x (from the saved area's left edge) of screen line y, the rows
// being stored from line H − 30 upward.
std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
int saved_width(const fs::path& p) {
  const std::vector<uint8_t> b = file_bytes(p);
  return b.size() < 54 ? -1 : b[18] | b[19] << 8;
}
int saved_byte(const fs::path& p, int x, int y) {
  const std::vector<uint8_t> b = file_bytes(p);
  if (b.size() < 54) return -1;
  const size_t offset = b[10] | b[11] << 8;
  const size_t at = offset + static_cast<size_t>((H() - 30 - y) * saved_width(p) + x);
  return at < b.size() ? b[at] : -1;
}

// --- Stop detection ------------------------------------------------------------

// The geostationary stop signal through the box, the way the screen listens
// for it: black/white square-wave tones on the AM subcarrier after a second
// of mid gray, and noise. The published 450 Hz and the old 430 Hz end the
// picture within a line (0.25 s) of their start; other tones and noise never.
TEST_F(WxSat, StopSignalThroughTheBox) {
  struct ToneCase {
    const char* name;
    double hz;  // 0: white noise of full swing instead of a tone
    bool stop;
  };
  const ToneCase cases[] = {{"450 Hz", 450, true},  {"430 Hz", 430, true},  {"300 Hz start", 300, false},
                            {"600 Hz", 600, false}, {"840 Hz", 840, false}, {"noise", 0, false}};
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (source_) radio::detach_interface();
    uint64_t state = 12345;
    attach(am_recording(4.0, [&](double t) {
      if (t < 1.0) return 16.0;
      if (c.hz > 0) return std::sin(2 * M_PI * c.hz * t) >= 0 ? 31.0 : 2.0;
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return 2.0 + 29.0 * static_cast<double>(state >> 40) / static_cast<double>(1ULL << 24);
    }));
    const double t0 = pc::now_seconds();  // the recording starts when the box is attached
    use_mode(7);
    listen_for_geostationary_stop();
    double heard_at = -1;
    while (heard_at < 0 && pc::now_seconds() - t0 < 3.8) {
      wait_pixel();
      read_sample();
      rx.stop_watch.sample(sampling.level, 0);
      if (line_tick()) rx.stop_watch.line_start();
      if (rx.stop_watch.heard()) heard_at = pc::now_seconds() - t0;
    }
    EXPECT_EQ(heard_at >= 0, c.stop) << heard_at;
    if (c.stop) {
      EXPECT_LT(heard_at, 1.0 + 0.25);
    }
  }
}

// --- Rows and milling ------------------------------------------------------------

// Lines of constant level, one level per line of the mode.
std::vector<float> lines_of(const std::vector<int>& levels, double line_s) {
  return am_recording(line_s * static_cast<double>(levels.size()), [&](double t) {
    const size_t k = std::min(levels.size() - 1, static_cast<size_t>(t / line_s));
    return static_cast<double>(levels[k]);
  });
}

TEST_F(WxSat, OrbitingStripThreeLinesPerRow) {
  const std::vector<int> levels = {6, 12, 18, 24, 9, 15, 21, 3};
  struct Case {
    bool milling;
    uint16_t row0, row1, row2;  // gray at mid-line after 6.5 lines
  };
  // Milled rows show the mean of lines n = 3r−2 .. 3r and row 0 stays black;
  // without milling a row keeps the last of its lines.
  for (const Case c : {Case{true, 0, (6 + 12 + 18) / 3, (24 + 9 + 15) / 3},
                       Case{false, 12, 9, 21}}) {
    SCOPED_TRACE(c.milling);
    if (source_) radio::detach_interface();
    pc::graph::clear_device();
    attach(lines_of(levels, 0.5));
    use_mode(8);
    core.geo_milling = c.milling;
    set_line_clock(receive_reload());
    core.last_line_index = 0;
    set_rx_column(0);
    set_rx_row(0);
    wxsat.line_counter = 1;
    const double start = pc::now_seconds();
    while (pc::now_seconds() - start < 3.25) orbiting_sample();
    EXPECT_EQ(wxsat.line_counter, 7);
    EXPECT_EQ(pixel(200, 0), gray(c.row0));
    EXPECT_EQ(pixel(200, 1), gray(c.row1));
    EXPECT_EQ(pixel(200, 2), gray(c.row2));
  }
}

TEST_F(WxSat, GeostationaryMillingUnderInterlace) {
  const std::vector<int> levels = {30, 20, 10, 4, 16, 28, 12};
  struct Case {
    uint8_t interlace;
    uint16_t rows[4];  // gray of rows 0..3 at column 100
  };
  // Interlace 2: pairs share a row and milling paints their mean; interlace
  // 1: every line starts a new row and only fills the buffer.
  for (const Case c : {Case{2, {0, 0, (10 + 4) / 2, (16 + 28) / 2}}, Case{1, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(static_cast<int>(c.interlace));
    if (source_) radio::detach_interface();
    pc::graph::clear_device();
    attach(lines_of(levels, 0.25));
    use_mode(7);
    core.geo_milling = true;
    core.interlace = c.interlace;
    set_line_clock(receive_reload());
    core.last_line_index = 0;
    set_rx_column(0);
    set_rx_row(0);
    rx.previous_row = 1;
    rx.repeat_counter = 0;
    const double start = pc::now_seconds();
    while (pc::now_seconds() - start < 1.6) geostationary_sample();
    for (int row = 0; row < 4; ++row)
      EXPECT_EQ(pixel(W() - 100, H() - 35 - row), gray(c.rows[row])) << "row " << row;
  }
}

// --- End of a geostationary picture ------------------------------------------------

struct EndCase {
  const char* name;
  bool autosave, done, timed;
  const char* file;  // "" when nothing is saved
  const char* shown;
};

TEST_F(WxSat, PictureEndSavesOrSaysNotSaved) {
  const EndCase cases[] = {
      {"autosave", true, false, false, "-MSAT000.BMP", "-MSAT000"},
      {"autosave off", false, false, false, "", "NOT SAVED"},
      {"already saved", true, true, false, "", "NOT SAVED"},
      {"timed save without a schedule", true, false, true, "", "NOT SAVED"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    use_mode(7);
    core.geo_autosave = c.autosave;
    core.geo_timed_save = c.timed;
    core.autosave_done = c.done;
    saving.last_saved_call.clear();
    core.key_ch = core.key_scan = 0;
    set_rx_row(411);  // past the last row: the next line start ends the picture
    keys({"q"});      // ends the wait for the next start signal at once
    ASSERT_GE(geostationary_until_restart(), 0);
    EXPECT_EQ(saving.last_saved_call, c.shown);
    if (*c.file) {
      EXPECT_TRUE(fs::exists(root / c.file));
    }
    EXPECT_TRUE(detect.aborted);  // the key ended the start wait
    uint8_t ch = 0, s = 0;
    wait_key(ch, s);
    detect.aborted = false;
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind("-MSAT", 0) == 0) fs::remove(e.path());
  }
}

// Enter that ended a wait makes the picture it cut short end the short way:
// no save, reception on at the next line. It must not send the pictures after
// it the same way.
TEST_F(WxSat, EnterTakesTheShortWayOnce) {
  use_mode(7);
  core.geo_autosave = true;
  core.key_ch = 13;
  detect.aborted = true;
  set_rx_row(200);
  ASSERT_GE(geostationary_until_restart(), 0);
  EXPECT_FALSE(detect.aborted);
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_FALSE(fs::exists(root / "-MSAT000.BMP"));

  set_rx_row(411);
  keys({"q"});
  ASSERT_GE(geostationary_until_restart(), 0);
  EXPECT_TRUE(fs::exists(root / "-MSAT000.BMP"));
}

TEST_F(WxSat, AltISavesAtOnceAndTheEndKeepsTheName) {
  use_mode(7);
  core.geo_autosave = false;  // Alt+I saves whatever the setting
  set_rx_row(100);
  core.key_ch = 0;
  core.key_scan = scan::AltI;
  ASSERT_TRUE(handle_geostationary_key());
  EXPECT_TRUE(fs::exists(root / "-MSAT000.BMP"));
  EXPECT_EQ(core.key_scan, 255);
  EXPECT_EQ(rx_row(), 450);
  keys({"q"});
  ASSERT_GE(geostationary_until_restart(), 0);
  EXPECT_EQ(saving.last_saved_call, "-MSAT000");
  EXPECT_FALSE(fs::exists(root / "-MSAT001.BMP"));
}

TEST_F(WxSat, EEndsThePictureAtTheNextLineStart) {
  use_mode(7);
  core.geo_autosave = false;
  set_rx_row(20);
  core.key_ch = 'e';
  detect.aborted = true;
  ASSERT_TRUE(handle_geostationary_key());
  EXPECT_EQ(rx_row(), 415);
  EXPECT_FALSE(detect.aborted);
  keys({"q"});
  // At most one line (430 samples) and the restart.
  EXPECT_LT(geostationary_until_restart(), 440);
  EXPECT_EQ(saving.last_saved_call, "NOT SAVED");
}

// The strip keeps going where it is; only the 416 columns at its starting
// edge are saved, and the next line starts the strip at row 0 again.
TEST_F(WxSat, OrbitingAltISavesTheStartingEdge) {
  use_mode(8);
  struct Case {
    uint8_t direction;
    int marked_x;  // a pixel inside the saved columns
  };
  for (const Case c : {Case{1, 10}, Case{2, W() - 10}}) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    core.display_direction = c.direction;
    pc::graph::put_pixel(c.marked_x, 100, gray(25));
    wxsat.line_counter = 200;
    press("Alt+I");
    ASSERT_TRUE(handle_orbiting_key());
    EXPECT_EQ(wxsat.line_counter, 0);
    EXPECT_EQ(core.key_scan, 255);
    EXPECT_EQ(pixel(c.marked_x, 100), gray(25));  // not cleared
  }
  // 415 columns rounded down to a multiple of 4; gray 25 stored doubled.
  EXPECT_EQ(saved_width(root / "-ORBI000.BMP"), 412);
  EXPECT_EQ(saved_byte(root / "-ORBI000.BMP", 10, 100), 50);
  EXPECT_EQ(saved_width(root / "-ORBI001.BMP"), 412);
  EXPECT_EQ(saved_byte(root / "-ORBI001.BMP", 415 - 10, 100), 50);
}

// --- Thumbnails -------------------------------------------------------------------

TEST_F(WxSat, ThumbnailsAlternateBetweenTheTwoPlaces) {
  const int w = W(), h = H();
  auto paint_picture = [&](uint16_t g) {
    for (int y = 35; y <= h - 35; ++y)
      for (int x = w - 420; x < w; ++x) pc::graph::put_pixel(x, y, gray((g + x + y) & 31));
  };
  saving.last_saved_call = "-MSAT000";
  paint_picture(3);
  const uint16_t first_corner = pixel(w - 420, h - 35);
  const uint16_t first_inner = pixel(w - 420 + 2 * 57, h - 35 - 2 * 31);
  geostationary_thumbnail();
  EXPECT_EQ(wxsat.thumbnail_place, 1);
  // Half size, same orientation, bottom row at H − 265.
  EXPECT_EQ(pixel(0, h - 265), first_corner);
  EXPECT_EQ(pixel(57, h - 265 - 31), first_inner);
  // The finished picture is gone from the right.
  EXPECT_EQ(pixel(w - 100, h - 100), 0);

  paint_picture(17);
  const uint16_t second_corner = pixel(w - 420, h - 35);
  geostationary_thumbnail();
  EXPECT_EQ(wxsat.thumbnail_place, 0);
  EXPECT_EQ(pixel(0, h - 35), second_corner);
  EXPECT_EQ(pixel(0, h - 265), first_corner);  // the first stays
}

// --- Keys -------------------------------------------------------------------------

struct KeyCase {
  const char* key;
  bool numlock;
  bool stays;
};

TEST_F(WxSat, LeaveKeysAndIgnoredKeys) {
  use_mode(7);
  const KeyCase cases[] = {
      {"F9", false, false},     {"Esc", false, false},     {"l", false, false},
      {"Alt+Z", false, false},  {"z", false, false},       {"Ctrl+F1", false, false},
      {"F12", false, false},    {"?", false, false},       {"Shift+F10", false, true},
      {"Alt+F10", false, true}, {"x", false, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    press(c.key, c.numlock);
    EXPECT_EQ(handle_geostationary_key(), c.stays);
    EXPECT_EQ(handle_orbiting_key(), c.stays);
  }
  // The ignored ones lose their scan code, so the dispatcher never sees them.
  press("Alt+F10");
  handle_geostationary_key();
  EXPECT_EQ(core.key_scan, 0);
}

TEST_F(WxSat, OptionKeysAndKeypadNeedNumLock) {
  use_mode(8);
  struct Toggle {
    const char* key;
    bool* flag;
  };
  for (const Toggle t : {Toggle{"Alt+M", &core.geo_milling}, Toggle{"Alt+S", &core.geo_autosave}}) {
    SCOPED_TRACE(t.key);
    const bool before = *t.flag;
    detect.aborted = true;
    press(t.key);
    ASSERT_TRUE(handle_orbiting_key());
    EXPECT_NE(*t.flag, before);
    EXPECT_FALSE(detect.aborted);
  }
  // Alt+T belongs to the geostationary screen only.
  press("Alt+T");
  handle_orbiting_key();
  EXPECT_FALSE(core.geo_timed_save);
  press("Alt+T");
  handle_geostationary_key();
  EXPECT_TRUE(core.geo_timed_save);

  press("KP6", false);  // a cursor key without NumLock
  handle_orbiting_key();
  EXPECT_FALSE(wxsat.logarithmic);
  press("KP6", true);
  handle_orbiting_key();
  EXPECT_TRUE(wxsat.logarithmic);
  press("KP8", true);
  handle_orbiting_key();
  EXPECT_EQ(core.display_direction, 2);
}

// Left shortens the line (offset − 1), Right lengthens it; either then waits
// for a line sync, which a waiting key ends here.
TEST_F(WxSat, TimerOffsetKeysThenLineSync) {
  use_mode(7);
  modes.rx_offset = 10;
  for (const auto& [key, expected] : {std::pair{"GrayLeft", 9}, std::pair{"GrayRight", 10},
                                      std::pair{"GrayDown", 10}}) {
    SCOPED_TRACE(key);
    keys({key, "q"});
    read_key_extended();
    ASSERT_TRUE(handle_geostationary_key());
    EXPECT_EQ(modes.rx_offset, expected);
    EXPECT_FALSE(detect.aborted);
    uint8_t ch = 0, s = 0;
    wait_key(ch, s);
  }
  // The cursor-block Left (character code 0) is no offset key.
  press("Left");
  handle_geostationary_key();
  EXPECT_EQ(modes.rx_offset, 10);
}

}  // namespace
}  // namespace receive_test
