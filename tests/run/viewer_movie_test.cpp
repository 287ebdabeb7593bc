// The weather movie through the whole station: the geostationary screen
// receives a WEFAX recording and the operator saves the screen three times
// as MOV pictures (Alt+K, "MOV"); Alt+L then plays them, each drawn on the
// hidden page and shown whole, round after round.
#include "run/viewer_support.h"
#include "run/wx_support.h"

namespace run_test {
namespace {

using viewer::at;
using viewer::screen_value;

const char* const kMovies[] = {"MOV000.BMP", "MOV001.BMP", "MOV002.BMP"};

// The geostationary screen at work, and the pictures it saved.
struct Received {
  Result out;
  std::map<std::string, std::string> movies;  // name → bytes
  double after = 0;                           // clock time once the recording is over
};

const Received& received() {
  static const Received r = [] {
    synth::ModeOptions mo;
    mo.lines = 80;
    mo.phasing_inverted = true;
    const double lead = 3.1;
    const wx::Sequence rec = wx::sequence("viewer_movie", "wefax",
                                          {synth::gray_ramp(905, 400), synth::photo_like(905, 400)},
                                          wx::am_options(lead), mo);
    wx::SatelliteOptions o;
    o.autosave = false;
    RunSpec spec;
    spec.config = wx::satellite_config(o);
    // The first picture runs free from the end of the line-sync wait; each
    // picture: start 3 s, phasing 20 s, 80 lines of 0.25 s, stop and black.
    const double each = (rec.seconds - lead - 0.5) / 2;
    spec.keys = {"2.8 Enter"};
    for (double t : {lead + 23 + 8, lead + 23 + 16, lead + each + 23 + 12}) {
      spec.keys.push_back(at(t, "Alt+K"));
      spec.keys.push_back(at(t + 0.2, "\"mov\""));
      spec.keys.push_back(at(t + 0.4, "Enter"));
    }
    Received got;
    got.after = rec.seconds + 1;
    // The operator then plays them.
    spec.keys.push_back(at(got.after, "Alt+L"));
    for (int i = 1; i <= 3; ++i) spec.keys.push_back(at(got.after + 0.3 * i, "Enter"));
    spec.keys.push_back(at(got.after + 20, "q"));
    spec.args = {"--audio-in", rec.wav, "--until", std::to_string(got.after + 0.9 + 1.0)};
    got.out = run_program(spec);
    for (const char* m : kMovies) got.movies[m] = got.out.file(m);
    return got;
  }();
  return r;
}

// Which MOV picture the screen shows: the one whose pixels it holds
// exactly, 636 × 446 from the top left; -1 for none.
int frame_on(const synth::Picture& screen, const std::map<std::string, std::string>& movies) {
  for (int k = 0; k < 3; ++k) {
    const std::string& b = movies.at(kMovies[k]);
    if (b.size() < 54) continue;
    const int w = 636, rows = 446;
    bool same = true;
    for (int i = 0; i < rows && same; i += 3)  // file row i on line 445 − i
      for (int x = 0; x < w && same; x += 5) {
        const size_t at = 54 + (static_cast<size_t>(i) * w + x) * 2;
        const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
        same = screen_value(screen, x, 445 - i) == v;
      }
    if (same) return k;
  }
  return -1;
}

TEST(WeatherMovieRun, TheGeostationaryScreenSavesMoviePicturesAndAltLPlaysThem) {
  const Received& r = received();
  ASSERT_EQ(r.out.exit_code, 0) << r.out.output;
  for (const char* m : kMovies) {
    const std::string& b = r.movies.at(m);
    ASSERT_EQ(b.size(), 54u + 636u * 2u * 446u) << m;  // (0, 0)–(W − 1, H − 35), 16 bits
  }
  // Three different screens: the picture grew between the saves.
  EXPECT_NE(r.movies.at(kMovies[0]), r.movies.at(kMovies[1]));
  EXPECT_NE(r.movies.at(kMovies[1]), r.movies.at(kMovies[2]));
  // One second into the movie the first picture stands whole on page 1.
  EXPECT_EQ(frame_on(receive::screen_of(r.out), r.movies), 0);
  EXPECT_EQ(r.out.state.at("movie_frames"), "1");
  EXPECT_EQ(r.out.state.at("visual_page"), "1");
  EXPECT_EQ(r.out.state.at("mode"), "7");
}

// A station with the saved pictures on its drive, Alt+L at 3 s on the
// geostationary screen and the dialog answered; the movie starts at 3.95 s.
constexpr double kMovieStart = 3.95;
RunSpec movie_station(const std::string& start = "", const std::string& stop = "") {
  RunSpec spec;
  wx::SatelliteOptions o;
  o.autosave = false;
  spec.config = wx::satellite_config(o);
  for (const auto& [name, bytes] : received().movies) spec.files[name] = bytes;
  spec.files["X.BMP"] = viewer::solid_bmp(16, 16, 0x7FFF);  // not a movie picture
  spec.keys = {at(3.0, "Alt+L"), at(3.3, "Enter")};
  if (!start.empty()) spec.keys.push_back(at(3.45, "\"" + start + "\""));
  spec.keys.push_back(at(3.6, "Enter"));
  if (!stop.empty()) spec.keys.push_back(at(3.8, "\"" + stop + "\""));
  spec.keys.push_back(at(kMovieStart, "Enter"));
  return spec;
}

TEST(WeatherMovieRun, PicturesFollowOneAnotherOnAlternatePages) {
  ASSERT_EQ(received().out.exit_code, 0);
  // Each round: 0.25 s blank on the hidden page, picture 0 held 1.5 s,
  // pictures 1 and 2 held 0.5 s each.
  struct Moment {
    double t;
    int frame, frames, visual, active;
  } moments[] = {
      {1.0, 0, 1, 1, 1}, {2.0, 1, 2, 0, 0}, {2.5, 2, 3, 1, 1},
      {2.9, 2, 3, 1, 0},  // the next round's blank goes to the hidden page
      {3.6, 0, 4, 0, 0},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.t);
    RunSpec spec = movie_station();
    spec.keys.push_back(at(kMovieStart + 30, "q"));
    spec.args = {"--until", std::to_string(kMovieStart + m.t)};
    const Result out = run_program(spec);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(frame_on(receive::screen_of(out), received().movies), m.frame);
    EXPECT_EQ(out.state.at("movie_frames"), std::to_string(m.frames));
    EXPECT_EQ(out.state.at("visual_page"), std::to_string(m.visual));
    EXPECT_EQ(out.state.at("active_page"), std::to_string(m.active));
  }
}

TEST(WeatherMovieRun, SpacePausesAndQEndsTheMovie) {
  ASSERT_EQ(received().out.exit_code, 0);
  // Space while picture 1 stands: it stays, with the pause line under it.
  RunSpec spec = movie_station();
  spec.keys.push_back(at(kMovieStart + 1.9, "Space"));
  spec.keys.push_back(at(kMovieStart + 30, "q"));
  spec.args = {"--until", std::to_string(kMovieStart + 5)};
  Result out = run_program(spec);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const synth::Picture paused = receive::screen_of(out);
  EXPECT_EQ(frame_on(paused, received().movies), 1);
  EXPECT_EQ(out.state.at("movie_frames"), "2");
  int lit = 0;  // "Continue press <Space> key" at (410, 472) over black
  for (int x = 410; x < 410 + 26 * 8; ++x)
    for (int y = 472; y < 480; ++y) lit += screen_value(paused, x, y) != 0;
  EXPECT_GT(lit, 100);

  // Q ends it: back on the geostationary screen, page 0, the pictures as they were.
  spec = movie_station();
  spec.keys.push_back(at(kMovieStart + 2.2, "q"));
  spec.keys.push_back(at(kMovieStart + 4, "Esc"));
  out = run_program(spec);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("movie_frames"), "2");
  EXPECT_EQ(out.state.at("visual_page"), "0");
  EXPECT_EQ(out.state.at("active_page"), "0");
  for (const char* m : kMovies) EXPECT_EQ(out.file(m), received().movies.at(m)) << m;
  EXPECT_FALSE(receive::drive_has(out, "RENAME.TXT"));
}

TEST(WeatherMovieRun, StartAndStopNamesPickPartOfTheSeries) {
  ASSERT_EQ(received().out.exit_code, 0);
  RunSpec spec = movie_station("MOV001", "mov001");
  spec.keys.push_back(at(kMovieStart + 30, "q"));
  spec.args = {"--until", std::to_string(kMovieStart + 4.3)};
  const Result out = run_program(spec);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // Rounds of one picture: 0.25 s blank and 1.5 s each.
  EXPECT_EQ(out.state.at("movie_frames"), "3");
  EXPECT_EQ(out.state.at("movie_passes"), "3");
  EXPECT_EQ(frame_on(receive::screen_of(out), received().movies), 1);
}

TEST(WeatherMovieRun, AltLOnlyPlaysOnTheGeostationaryScreen) {
  ASSERT_EQ(received().out.exit_code, 0);
  RunSpec spec = movie_station();
  spec.config->startMenu = 8;  // the orbiting-satellite screen only redraws
  spec.keys.push_back(at(kMovieStart + 2, "Esc"));
  const Result out = run_program(spec);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("movie_frames"), "0");
  EXPECT_EQ(out.state.at("mode"), "8");
}

}  // namespace
}  // namespace run_test
