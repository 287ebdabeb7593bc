// Sending from the screens, as an operator does: the station starts in a
// receive mode, the key script opens the transmit loop (Shift+F10), picks
// the script from the file list (Enter), which places a test picture in
// the transmit window, and sends it with G into the WAV file of
// --audio-out. The station receives that file with its own receive
// screens, and the reference decoder decodes it as another station would;
// both give the composed window back.
//
// TRANSMIT_SHOTS=DIR writes each transmit screen's screenshot there as PNG
// (to be looked at).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "refdecode/refdecode.hpp"
#include "run/transmit_support.h"
#include "run/viewer_support.h"

namespace run_test {
namespace {

using receive::describe;
using transmit::average_slot;
using transmit::best_turn;
using transmit::receive_with_station;
using transmit::rows;

// The test picture as the script places it: the photograph in 320 × 240.
std::string picture_bmp() {
  const synth::Picture photo = synth::load_picture((source_dir() / "tools/pictures/photo_320x256.png").string());
  const std::vector<uint8_t> bytes = synth::encode_bmp16(synth::resize(photo, 320, 240));
  return std::string(bytes.begin(), bytes.end());
}

// The script places the picture in the transmit window.
constexpr const char* kScript = "#0;0;0;PHOTO.BMP\r\n";

// The sending station: a call sign, fax start tones of 300 Hz, the Morse
// calls as asked, and the start mode it receives in.
vorda::Config station(int start_mode, uint8_t cw_start = 0, uint8_t cw_stop = 0) {
  vorda::Config c = receive::receive_config();
  c.call = "OZ9TST";
  c.cw_start_flag = cw_start;
  c.CW_stop_flag = cw_stop;
  c.startMenu = static_cast<uint8_t>(start_mode);
  return c;
}

struct Sent {
  Result out;             // the run that sent
  std::string wav;        // what went on the air
  synth::Picture screen;  // the transmit screen after the transmission
  double seconds = 0;
};

void keep_screenshot(const Result& out, const std::string& name) {
  const char* dir = std::getenv("TRANSMIT_SHOTS");
  if (!dir) return;
  synth::save_picture(receive::screen_of(out), (fs::path(dir) / (name + ".png")).string());
}

// until: the clock time the run ends. A headless run also ends five
// seconds after its last key, so the keys go on past the transmission.
Sent send(const std::string& name, const vorda::Config& config, std::vector<std::string> keys,
          double until, std::vector<std::string> extra_args = {}) {
  Sent s;
  s.wav = (receive::recording_dir() / (name + ".wav")).string();
  RunSpec r;
  r.config = config;
  r.files["PHOTO.BMP"] = picture_bmp();
  r.files["TEST.STX"] = kScript;
  r.keys = std::move(keys);
  r.args = {"--audio-out", s.wav, "--until", std::to_string(until), "--clock", "2026-03-15T14:30:00"};
  r.args.insert(r.args.end(), extra_args.begin(), extra_args.end());
  s.out = run_program(r);
  EXPECT_EQ(s.out.exit_code, 0) << s.out.output;
  s.screen = receive::screen_of(s.out);
  keep_screenshot(s.out, name);
  double rate = 0;
  const size_t samples = synth::read_wav(s.wav, rate).size();  // sets rate first
  s.seconds = static_cast<double>(samples) / rate;
  return s;
}

bool shows(const Sent& s, int x, int y, const std::string& text) {
  return viewer::shows_text(s.screen, x, y, text, 0);
}

std::string at(double t, const std::string& key) { return viewer::at(t, key); }

std::vector<float> audio_of(const std::string& wav, double& rate) { return synth::read_wav(wav, rate); }

// --- Colour SSTV ----------------------------------------------------------------

struct ColourCase {
  const char* name;
  int mode;
  const char* standard;  // the reference decoder's mode
  int vis;
  double seconds;        // the transmission from G
  double reload, slot_divisor, station_divisor;
  double min_station_psnr = 24.0;
};

class ColourFromScreens : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourFromScreens, TheComposedWindowComesBack) {
  const ColourCase& c = GetParam();
  // S after the transmission only redraws the screen.
  const Sent s = send(std::string("screens_") + c.name, station(c.mode),
                      {"3.0 Shift+F10", "3.5 Enter", "4.5 G", at(4.5 + c.seconds, "S")}, 4.5 + c.seconds + 3);
  // The colour SSTV screen, after the transmission, waiting for the next key.
  EXPECT_TRUE(shows(s, 400, 50, "TRANSMIT SSTV COLOR"));
  EXPECT_TRUE(shows(s, 40, 400, "Text file......: TEST.STX"));
  EXPECT_TRUE(shows(s, 40, 415, "Picture file...: PHOTO.BMP"));
  EXPECT_TRUE(shows(s, 40, 354, "VORDA waiting "));
  EXPECT_EQ(s.out.state.at("transmit_script"), "TEST.STX");
  const synth::Picture window = rows(s.screen, 0, 240, 320);

  vorda::Config rx = receive::receive_config();
  rx.startMenu = 27;
  rx.autostartflag = 1;
  rx.autosave = 1;
  const Result out = receive_with_station(s, rx);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), std::to_string(c.mode));
  ASSERT_TRUE(receive::drive_has(out, "-SNAP-00.BMP"));
  const double slot = average_slot(c.reload, c.slot_divisor);
  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = slot / average_slot(c.reload, c.station_divisor);
  co.scale_y = 1.0;
  co.max_shift_x = 24;
  co.max_shift_y = 48;
  co.min_overlap = 0.8;
  const synth::CompareResult own =
      synth::compare_pictures(window, receive::picture_file(out, "-SNAP-00.BMP"), co);
  receive::report(std::string(c.name) + " from the screens through the station", own);
  EXPECT_GE(own.psnr, c.min_station_psnr) << describe(own);

  double rate = 0;
  const std::vector<float> audio = audio_of(s.wav, rate);
  const refdecode::SstvPicture ref = refdecode::decode_sstv(audio, rate, *refdecode::sstv_standard(c.standard));
  ASSERT_TRUE(ref.vis.found);
  EXPECT_EQ(ref.vis.code, c.vis);
  EXPECT_TRUE(ref.vis.parity_ok);
  co.region = {};
  co.scale_x = slot / refdecode::sstv_standard(c.standard)->pixel_s;
  co.max_shift_x = 32;
  co.max_shift_y = 24;
  const synth::CompareResult ref_cmp = synth::compare_pictures(window, ref.picture, co);
  receive::report(std::string(c.name) + " from the screens through the reference decoder", ref_cmp);
  EXPECT_GE(ref_cmp.psnr, 18.0) << describe(ref_cmp);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ColourFromScreens,
    ::testing::Values(ColourCase{"m1", 27, "m1", 0xAC, 116.5, 59188, 1080, 1090},
                      // The receive trims place S1's and DX's components for
                      // the published timing; this transmitter's slots are
                      // longer (S1 1.35 %), so its pictures come back a
                      // little lower than a standard sender's.
                      ColourCase{"s1", 28, "s1", 0x3C, 111.5, 63866, 1050, 1036, 23.5},
                      ColourCase{"wr180", 29, "sc2-180", 0xB7, 184.0, 60600, 1760, 1760},
                      // DX sends components longer than a third of its line:
                      // the station's thirds take each 5 to 16 pixels early.
                      ColourCase{"dx", 30, "sdx", 0xCC, 270.0, 62660, 2608, 2541, 21.0}),
    [](const ::testing::TestParamInfo<ColourCase>& i) { return std::string(i.param.name); });

// The colour screen gives the receive divisor back: a Martin M1 recording
// that begins after the transmission is received in the same run, free
// running on the receive timing, although the transmit offset made every
// sent line 60 counts longer (a line clock left at that divisor would slant
// the picture by a quarter of its width).
TEST(TransmitFromScreens, ReceptionGoesOnAfterATransmission) {
  synth::Options opt;
  opt.lead_silence_s = 125;
  const receive::Recording rec = receive::record("after_transmission", "m1", synth::photo_like(320, 256), opt);
  vorda::Config config = station(27);
  config.delay(8, 11) = 60;  // the transmit timer offset of M1
  // G in the receive screen as the picture begins: sync on its first line.
  const Sent s = send("screens_then_receive", config,
                      {"3.0 Shift+F10", "3.5 Enter", "4.5 G", "121.5 Q", "125.5 g"}, rec.seconds + 3,
                      {"--audio-in", rec.wav});
  EXPECT_EQ(s.out.state.at("line_clock_reload"), "59188");
  EXPECT_EQ(s.out.state.at("mode"), "27");
  double rate = 0;
  const std::vector<float> sent_audio = audio_of(s.wav, rate);
  const refdecode::SstvPicture ref = refdecode::decode_sstv(sent_audio, rate, *refdecode::sstv_standard("m1"));
  EXPECT_TRUE(ref.vis.found);  // the transmission went out first
  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 48;
  co.min_overlap = 0.8;
  const synth::CompareResult got = synth::compare_pictures(rec.sent, s.screen, co);
  receive::report("M1 received after a transmission", got);
  EXPECT_GE(got.psnr, 24.0) << describe(got);
}

// Each screen owns timer channel 0 while it is open (the transmit divisor:
// base + transmit offset) and gives the receive divisor (base + receive
// offset) back when it leaves: here with F1 to the file list, which runs
// on in text mode with the divisor the screen left.
TEST(TransmitFromScreens, EveryScreenGivesTheReceiveDivisorBack) {
  for (int mode : {15, 27, 4, 20}) {
    SCOPED_TRACE(mode);
    vorda::Config config = station(mode);
    for (int row = 1; row <= 16; ++row) {
      config.delay(7, row) = -20;
      config.delay(8, row) = 30;
    }
    RunSpec r;
    r.config = config;
    r.files["PHOTO.BMP"] = picture_bmp();
    r.files["TEST.STX"] = kScript;
    r.keys = {"3.0 Shift+F10", "3.5 Enter", "4.0 F1"};
    const Result out = run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_NE(out.screen_text.find("TEST.STX"), std::string::npos) << out.screen_text;  // the list again
    EXPECT_EQ(out.state.at("rx_offset"), "-20");
    EXPECT_EQ(out.state.at("tx_offset"), "30");
    // As the counter holds it (B/W SSTV keeps the reload of the mode before, here none).
    const auto rx = static_cast<uint16_t>(std::stoi(out.state.at("base_reload_rx")) - 20);
    EXPECT_EQ(std::stoi(out.state.at("line_clock_reload")), rx);
  }
}

// F10 opens the catalog of view files: one made with Alt+G from the list,
// then the catalog's Enter composes the script as the list's Enter does.
TEST(TransmitFromScreens, TheCatalogLeadsToTheScreenToo) {
  RunSpec r;
  r.config = station(27);
  r.files["PHOTO.BMP"] = picture_bmp();
  r.files["TEST.STX"] = kScript;
  r.keys = {"3.0 Shift+F10", "3.5 Alt+G", "3.7 \"S\"", "4.5 Esc", "5.0 F10", "5.5 Enter"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_TRUE(receive::drive_has(out, "TEST.ST!"));
  keep_screenshot(out, "catalog_to_colour_sstv");
  const synth::Picture screen = receive::screen_of(out);
  EXPECT_TRUE(viewer::shows_text(screen, 400, 50, "TRANSMIT SSTV COLOR", 0));
  EXPECT_TRUE(viewer::shows_text(screen, 40, 400, "Text file......: TEST.STX", 0));
  EXPECT_EQ(out.state.at("file_context"), "255");  // F10: the picture view
}

// Ctrl+F10 lists the transmit pictures; the one chosen with Enter is what
// the screen shows and sends, whatever the folders: apart (the picture is
// no script of the transmit folder) or the same (where reading it as one
// would draw its bytes).
TEST(TransmitFromScreens, AChosenTransmitPictureIsTheTransmitPicture) {
  struct Case {
    int mode;
    const char* folder;  // the transmit pictures' folder, the host one beside it
    const char* host;
    const char* title;
    int title_y;
  };
  for (const Case& c : {Case{27, "C:\\TXPIC\\", "TXPIC/", "TRANSMIT SSTV COLOR", 50},
                        Case{15, "C:\\TXPIC\\", "TXPIC/", "TRANSMIT SSTV BW", 30},
                        Case{27, "C:\\", "", "TRANSMIT SSTV COLOR", 50}}) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.folder);
    RunSpec r;
    r.config = station(c.mode);
    r.config->TX_billedfiler = c.folder;
    r.files[std::string(c.host) + "PHOTO.BMP"] = picture_bmp();
    r.keys = {"3.0 Ctrl+F10", "3.5 Enter"};
    const Result out = run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    const synth::Picture screen = receive::screen_of(out);
    EXPECT_TRUE(viewer::shows_text(screen, 400, c.title_y, c.title, 0));
    EXPECT_TRUE(viewer::shows_text(screen, 40, 415, std::string("Picture file...: ") + c.folder + "PHOTO.BMP", 0));
    const std::string bmp = picture_bmp();
    synth::CompareOptions co;
    co.region = {0, 0, 320, 240};
    co.scale_x = co.scale_y = 1.0;
    co.max_shift_x = co.max_shift_y = 2;
    const synth::CompareResult placed =
        synth::compare_pictures(synth::decode_bmp(std::vector<uint8_t>(bmp.begin(), bmp.end())), screen, co);
    EXPECT_GE(placed.psnr, 30.0) << describe(placed);
  }
}

// A script that is not in the transmit folder (Enter in an empty list)
// composes nothing; the colour screens open all the same, as the B/W ones
// do, rather than leaving a blank screen that waits for an unseen key.
TEST(TransmitFromScreens, TheScreenOpensWhenTheScriptIsNotThere) {
  struct Case {
    int mode;
    int x, y;
    const char* text;
  };
  for (const Case& c : {Case{27, 400, 50, "TRANSMIT SSTV COLOR"}, Case{20, 1, 470, " Interlace: "},
                        Case{15, 400, 30, "TRANSMIT SSTV BW"}}) {
    SCOPED_TRACE(c.mode);
    RunSpec r;
    r.config = station(c.mode);
    r.keys = {"3.0 Shift+F10", "3.5 Enter"};
    const Result out = run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_TRUE(viewer::shows_text(receive::screen_of(out), c.x, c.y, c.text, 0));
  }
}

// With the received picture moved to the lower right quarter (RX_pic_move),
// the composer draws the last received picture there and the colour screen
// keeps it, with only its first five key lines.
TEST(TransmitFromScreens, TheMovedPictureLayout) {
  const receive::Recording rec = receive::record("moved", "m1", synth::photo_like(320, 256), {});
  RunSpec r;
  r.config = station(27);
  r.config->RX_pic_move = 1;
  r.config->autostartflag = 1;
  r.files["PHOTO.BMP"] = picture_bmp();
  r.files["TEST.STX"] = kScript;
  // The picture received first, then the transmit loop.
  r.keys = {viewer::at(rec.seconds + 1, "Shift+F10"), viewer::at(rec.seconds + 1.5, "Enter")};
  r.args = {"--audio-in", rec.wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  keep_screenshot(out, "moved_picture_layout");
  const synth::Picture screen = receive::screen_of(out);
  EXPECT_TRUE(viewer::shows_text(screen, 400, 50, "TRANSMIT SSTV COLOR", 0));
  EXPECT_TRUE(viewer::shows_text(screen, 400, 230, "  F10   : Edit", 0));
  int green = 0;  // none of the further key lines over the kept picture
  for (int y = 245; y < 345; ++y)
    for (int x = 400; x < 640; ++x) green += viewer::screen_value(screen, x, y) == vorda::kStatusGreen;
  EXPECT_EQ(green, 0);
  synth::CompareOptions co;
  co.region = {320, 240, 320, 240};
  co.scale_x = co.scale_y = 1.0;
  co.max_shift_x = 16;
  co.max_shift_y = 48;
  co.min_overlap = 0.8;
  const synth::CompareResult kept = synth::compare_pictures(rec.sent, screen, co);
  receive::report("the received picture beside the transmit window", kept);
  EXPECT_GE(kept.psnr, 24.0) << describe(kept);
}

// PageUp in the colour screen enlarges the transmit window over the screen,
// and the screen draws its texts again over it.
TEST(TransmitFromScreens, ColourScreenZoom) {
  RunSpec r;
  r.config = station(27);
  r.files["PHOTO.BMP"] = picture_bmp();
  r.files["TEST.STX"] = kScript;
  r.keys = {"3.0 Shift+F10", "3.5 Enter", "4.0 PgUp"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  keep_screenshot(out, "colour_sstv_zoom");
  const synth::Picture screen = receive::screen_of(out);
  const std::string bmp = picture_bmp();
  synth::CompareOptions co;
  co.region = {0, 0, 390, 340};  // left of the key lines, above the status line
  co.scale_x = co.scale_y = 2.0;
  co.max_shift_x = co.max_shift_y = 4;
  co.min_overlap = 0.3;
  const synth::CompareResult zoomed =
      synth::compare_pictures(synth::decode_bmp(std::vector<uint8_t>(bmp.begin(), bmp.end())), screen, co);
  receive::report("the zoomed transmit window", zoomed);
  EXPECT_GE(zoomed.psnr, 30.0) << describe(zoomed);
  int yellow = 0;  // "TRANSMIT SSTV COLOR" over it
  for (int y = 50; y < 58; ++y)
    for (int x = 400; x < 400 + 8 * 19; ++x) yellow += viewer::screen_value(screen, x, y) == 0x5EE0;
  EXPECT_GT(yellow, 100);
}

// The receive screen's PageDown enlarges the lower picture (rows 240..479)
// over the whole screen and holds it until a key.
TEST(TransmitFromScreens, ReceiveScreenZoomOfTheLowerPicture) {
  const receive::Recording rec = receive::record("zoom_lower", "m1", synth::photo_like(320, 256), {});
  RunSpec r;
  r.config = station(27);
  r.config->autostartflag = 1;
  // N moves the received picture down; PageDown then zooms it.
  r.keys = {viewer::at(rec.seconds + 1, "n"), viewer::at(rec.seconds + 1.5, "PgDn")};
  r.args = {"--audio-in", rec.wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  keep_screenshot(out, "receive_zoom_lower");
  synth::CompareOptions co;
  co.scale_x = co.scale_y = 2.0;
  co.max_shift_x = 32;
  co.max_shift_y = 96;
  co.min_overlap = 0.8;
  const synth::CompareResult zoomed = synth::compare_pictures(rec.sent, receive::screen_of(out), co);
  receive::report("the lower received picture zoomed", zoomed);
  EXPECT_GE(zoomed.psnr, 24.0) << describe(zoomed);
}

// --- B/W SSTV -------------------------------------------------------------------------

// The B/W screen sends its picture again and again until a key: S (which
// only redraws) in the second picture's last lines.
TEST(TransmitFromScreens, BwSstvEightSeconds) {
  const Sent s = send("screens_bw8", station(15), {"3.0 Shift+F10", "3.5 Enter", "4.5 G", "23.5 S"}, 26);
  EXPECT_TRUE(shows(s, 400, 30, "TRANSMIT SSTV BW"));
  EXPECT_TRUE(shows(s, 400, 90, "VIS hex code ..:    $12"));
  EXPECT_TRUE(shows(s, 40, 400, "Text file......: TEST.STX"));
  const synth::Picture sent = rows(s.screen, 0, 200, 320);

  vorda::Config rx = receive::receive_config();
  rx.startMenu = 15;
  const Result out = receive_with_station(s, rx);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const double slot = average_slot(38080, 840);
  synth::CompareOptions co;
  co.region = {160, 0, 160, 150};  // the second picture's cell
  co.scale_x = slot / 2 / average_slot(65535, 850);
  co.scale_y = 0.5;
  co.max_shift_x = 16;
  co.max_shift_y = 24;
  co.gray = true;
  const synth::CompareResult own = synth::compare_pictures(sent, receive::screen_of(out), co);
  receive::report("B/W 8 s from the screens through the station", own);
  EXPECT_GE(own.psnr, 24.0) << describe(own);

  double rate = 0;
  const std::vector<float> audio = audio_of(s.wav, rate);
  const refdecode::SstvStandard& st = *refdecode::sstv_standard("bw8");
  const refdecode::SstvPicture ref = refdecode::decode_sstv(audio, rate, st);
  ASSERT_TRUE(ref.vis.found);
  EXPECT_EQ(ref.vis.code, 0x12);
  co.region = {};
  co.scale_x = slot / 2 / ((ref.line_s - st.sync_s * ref.line_s / st.line_s) / st.width);
  const synth::CompareResult ref_cmp = synth::compare_pictures(sent, ref.picture, co);
  receive::report("B/W 8 s from the screens through the reference decoder", ref_cmp);
  EXPECT_GE(ref_cmp.psnr, 18.0) << describe(ref_cmp);
}


// Mode 25 (Ctrl+F7) has no transmit figures of its own: after a B/W SSTV
// transmission it must still go out as colour SSTV (Martin M1 here, no
// colour mode having been sent), not with the B/W mode's VIS and timing.
TEST(TransmitFromScreens, ModeTwentyFiveAfterBwSstvSendsColour) {
  const Sent s = send("screens_bw_then_25", station(15),
                      {"3.0 Shift+F10", "3.5 Enter", "4.5 G", "15.5 Q", "16.5 Ctrl+F7", "18.0 Shift+F10",
                       "18.5 Enter", "19.5 G", "137 S"},
                      139);
  double rate = 0;
  const std::vector<float> audio = audio_of(s.wav, rate);
  const std::vector<float> freq = refdecode::fm_demodulate(audio, rate);
  std::vector<int> codes;
  for (refdecode::Vis v = refdecode::find_vis(freq, rate); v.found;
       v = refdecode::find_vis(freq, rate, v.start_bit_s + 0.5))
    codes.push_back(v.code);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes.front(), 0x12) << "the B/W 8 s picture";
  EXPECT_EQ(codes.back(), 0xAC) << "mode 25 as Martin M1";
  // And its lines on M1's line clock: the picture decodes as M1.
  const refdecode::SstvPicture ref =
      refdecode::decode_sstv(audio, rate, *refdecode::sstv_standard("m1"), 19.0);
  ASSERT_TRUE(ref.vis.found);
  EXPECT_NEAR(ref.line_s, 0.44645, 0.002);
}

// --- The fax banner -----------------------------------------------------------------------

// A text in the 8 × 8 font as the banner captures it: bit (row, column).
std::vector<std::vector<bool>> text_bits(const std::string& text, int columns, int from) {
  (void)viewer::shows_text(synth::Picture(1, 1), 0, 0, " ", 0);  // starts this process's graphics
  pc::graph::clear_device();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  pc::graph::set_text_justify(pc::graph::left_text, pc::graph::top_text);
  pc::graph::set_colour(0x7FFF);
  pc::graph::out_text_xy(from, 0, text);
  std::vector<std::vector<bool>> bits(13, std::vector<bool>(static_cast<size_t>(columns)));
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < columns; ++j) bits[static_cast<size_t>(r + 3)][static_cast<size_t>(j)] = pc::graph::get_pixel(j, r) != 0;
  return bits;
}

// The 21 lines of the B/W banner as a receiver paints them, one column a
// pixel slot, 1500 Hz black and 2300 Hz white: the program's name in white
// on grey, the date in black on white, the mode on a grey ramp, the call
// in white on black.
synth::Picture bw_banner(const std::string& date) {
  const auto name = text_bits("VORDA 5.30", 121, 8), when = text_bits(date, 121, 8);
  const auto mode = text_bits("FAX 120 LPM B/W", 251, 30), call = text_bits("DE OZ9TST", 121, 8);
  synth::Picture p(36 + 91 + 119 + 201 + 101, 21);
  auto put = [&](int x, int y, double hz) {
    const auto v = static_cast<uint8_t>(std::clamp((hz - 1500) / 800, 0.0, 1.0) * 255);
    p.set(x, y, v, v, v);
  };
  for (int line = 0; line < 21; ++line) {
    const size_t r = static_cast<size_t>(line / 2);
    int x = 0;
    for (int j = 0; j < 36; ++j) put(x++, line, 1500);
    for (size_t j = 0; j <= 90; ++j) put(x++, line, name[r][j] ? 2300 : 1800);
    for (size_t j = 0; j <= 118; ++j) put(x++, line, when[r][j] ? 1500 : 2300);
    for (size_t j = 0; j <= 200; ++j)
      put(x++, line, mode[r][j] ? (j < 120 ? 2300 : 1500) : 1500 + 4.0 * static_cast<double>(j));
    for (size_t j = 0; j <= 100; ++j) put(x++, line, call[r][j] ? 2300 : 1500);
  }
  return p;
}

// Reads the date section of a received banner character by character: the
// pixels of each digit's cell (where the whole banner was found) against
// each of the ten digits of the font painted the same way, black on white.
std::string read_banner_date(const synth::Picture& got, const synth::CompareResult& at) {
  std::vector<std::vector<std::vector<bool>>> digits;
  for (char d = '0'; d <= '9'; ++d) digits.push_back(text_bits(std::string(1, d), 8, 0));
  const int first_slot = 36 + 91 + 8;  // lead, name section, the text's margin
  std::string out;
  for (int k = 0; k < 13; ++k) {
    if (k == 6 || k == 7 || k == 10) {  // the two spaces and the colon
      out.push_back(k == 10 ? ':' : ' ');
      continue;
    }
    const int x0 = at.shift_x + static_cast<int>(std::ceil((first_slot + 8 * k) * at.scale_x));
    const int x1 = at.shift_x + static_cast<int>(std::floor((first_slot + 8 * k + 8) * at.scale_x));
    int best = 0;
    double best_error = 1e30;
    for (int d = 0; d < 10; ++d) {
      double error = 0;
      for (int y = at.shift_y + 6; y < at.shift_y + 22; ++y)
        for (int x = x0; x < x1; ++x) {
          const int c = static_cast<int>((x - at.shift_x) / at.scale_x) - first_slot - 8 * k;
          const bool ink = digits[static_cast<size_t>(d)][static_cast<size_t>((y - at.shift_y) / 2)][static_cast<size_t>(std::clamp(c, 0, 7))];
          const double e = got.at(x, y)[1] - (ink ? 0.0 : 255.0);
          error += e * e;
        }
      if (error < best_error) {
        best_error = error;
        best = d;
      }
    }
    out.push_back(static_cast<char>('0' + best));
  }
  return out;
}

// In contest mode Down leaves the B/W screen for the next script of the
// list, which is composed and sent without a key.
TEST(TransmitFromScreens, ContestDownSendsTheNextScript) {
  RunSpec r;
  r.config = station(15);
  r.config->contestflag = 1;
  r.files["PHOTO.BMP"] = picture_bmp();
  r.files["CQ1.STX"] = kScript;
  r.files["CQ2.STX"] = std::string(kScript) + "2;255;256;0;200;NEXT QSO\r\n";
  r.files["VORDA53.CST"] = "7\r\n";
  r.keys = {"3.0 Shift+F10", "3.5 Enter", "4.0 Down", "8.0 S"};
  const std::string wav = (receive::recording_dir() / "contest.wav").string();
  r.args = {"--audio-out", wav};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("transmit_script"), "CQ2.STX");
  const synth::Picture screen = receive::screen_of(out);
  EXPECT_TRUE(viewer::shows_text(screen, 40, 400, "Text file......: CQ2.STX", 0));
  EXPECT_TRUE(viewer::shows_text(screen, 400, 430, "    Contest qso nr:     7", 0));
  double rate = 0;
  const std::vector<float> audio = audio_of(wav, rate);
  const refdecode::Vis vis = refdecode::find_vis(refdecode::fm_demodulate(audio, rate), rate);
  ASSERT_TRUE(vis.found);
  EXPECT_EQ(vis.code, 0x12);
  // No melody in contest mode: the VIS code follows the key at once.
  EXPECT_NEAR(vis.start_bit_s, 4.0 + 0.62, 0.05);
}

// --- Fax --------------------------------------------------------------------------------

struct FaxCase {
  const char* name;
  int mode;
  bool colour;
  std::vector<std::string> keys;          // to the transmission and after it
  double until;
  std::vector<std::string> receive_keys;  // interlace 1 and the start wait
};

class FaxFromScreens : public ::testing::TestWithParam<FaxCase> {};

// A composed 320 × 240 picture is enlarged to the whole screen before it
// is sent; a key (x, which only redraws) ends the picture after some 50
// rows, and the stop signal follows.
TEST_P(FaxFromScreens, TheEnlargedWindowComesBack) {
  const FaxCase& c = GetParam();
  const Sent s = send(std::string("screens_") + c.name, station(c.mode, 1, 0), c.keys, c.until);
  EXPECT_TRUE(shows(s, 1, 470, std::string(" Interlace: 1/1  F1: Load file  F10: Edit  B: Interlace  ") +
                                   (c.colour ? "  " : "") + "Tab: Source 1"));
  // The window enlarged two times over the screen above the status lines.
  const std::string bmp = picture_bmp();
  synth::CompareOptions zoom;
  zoom.region = {0, 0, 638, 458};
  zoom.scale_x = zoom.scale_y = 2.0;
  zoom.max_shift_x = zoom.max_shift_y = 4;
  zoom.min_overlap = 0.9;
  const synth::CompareResult enlarged = synth::compare_pictures(
      synth::decode_bmp(std::vector<uint8_t>(bmp.begin(), bmp.end())), s.screen, zoom);
  EXPECT_GE(enlarged.psnr, 30.0) << describe(enlarged);
  const synth::Picture sent = rows(s.screen, 0, 40);

  vorda::Config rx = receive::receive_config();
  rx.startMenu = static_cast<uint8_t>(c.mode);
  const Result out = receive_with_station(s, rx, c.receive_keys);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  keep_screenshot(out, std::string("received_") + c.name);
  synth::CompareOptions co = transmit::fax_station_comparison(120, c.colour);
  const synth::Picture got = transmit::received_fax(out, c.colour, co);
  const synth::CompareResult own = best_turn(sent, got, co, c.colour);
  receive::report(std::string(c.name) + " from the screens through the station", own);
  EXPECT_GE(own.psnr, 24.0) << describe(own);

  if (!c.colour) {
    // The banner above the picture carries the date and time of --clock
    // (G was pressed at 14:30:04): found as a whole, then read digit by digit.
    co.region = {0, 0, 640, std::min(100, got.height)};
    co.scale_search = 0;
    co.max_shift_x = 60;
    co.max_shift_y = 60;
    const synth::CompareResult banner = synth::compare_pictures(bw_banner("260315  14:30"), got, co);
    receive::report("the banner", banner);
    EXPECT_GE(banner.psnr, 20.0) << describe(banner);
    EXPECT_EQ(read_banner_date(got, banner), "260315  14:30");
  }

  transmit::expect_fax_reference_decoder(sent, s.wav, 120, c.colour, std::string(c.name) + " from the screens");
}

// B/W: F1 and F4 in the receive screen put interlace 1 in force; colour:
// three B in the transmit screen step it from 2 to 1. The receiving
// station likewise ("1" and z in colour fax).
INSTANTIATE_TEST_SUITE_P(
    Modes, FaxFromScreens,
    ::testing::Values(FaxCase{"fax120", 4, false,
                              {"2.5 F1", "2.7 F4", "3.0 Shift+F10", "3.5 Enter", "4.5 G", "56.5 x"},
                              69, {"0.1 F1", "0.2 F4"}},
                      FaxCase{"cfax120", 20, true,
                              {"3.0 Shift+F10", "3.5 Enter", "4.0 b", "4.1 b", "4.2 b", "4.5 G", "124.5 x"},
                              137, {"2.5 \"1\"", "2.7 z"}}),
    [](const ::testing::TestParamInfo<FaxCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace run_test
