// The picture show through the whole station: Alt+V on a receive screen,
// the text dialog, then the pictures in their grid, page after page, as the
// operator sees them; renames and deletes, foreign files, and the answers
// the dialog refuses.
#include <set>
#include <sstream>

#include "run/viewer_support.h"

namespace run_test {
namespace {

using viewer::at;
using viewer::colour_of;
using viewer::picture_of;
using viewer::screen_value;
using viewer::solid_bmp;

constexpr int kPictureW = 96, kPictureH = 72;
// Clock seconds a picture of one second stays at most (20 ticks of the
// slowest line clock a receive screen leaves running, 18.2 a second).
constexpr double kSecondsPerPicture = 1.1;

struct Grid {
  const char* name;
  int mode;             // the receive screen the show is started from
  const char* answer;   // to the layout question; nullptr when none is asked
  int cells;
};

const Grid kGrids[] = {
    {"one picture (B/W SSTV)", 15, nullptr, 1},
    {"one picture doubled", 27, "1", 1},
    {"4 on a screen", 27, "4", 4},
    {"16 on a screen", 27, "16", 16},
    {"36 on a screen", 27, "36", 36},
    {"one geostationary picture", 7, "1", 1},
    {"6 geostationary pictures", 7, "6", 6},
};

// Where a grid cell's picture shows its colour.
void probe(const Grid& g, int cell, int& x, int& y) {
  const std::string a = g.answer ? g.answer : "0";
  x = y = 10;
  if (g.mode == 7) {
    if (a == "6") {
      x = 210 * (cell % 3) + 10;
      y = 240 * (cell / 3) + 25;
    } else {
      y = 25;
    }
  } else if (a == "4") {
    x = 320 * (cell % 2) + 10;
    y = 240 * (cell / 2) + 10;
  } else if (a == "16") {
    x = 160 * (cell % 4) + 10;
    y = 120 * (cell / 4) + 10;
  } else if (a == "36") {
    x = 106 * (cell % 6) + 10;
    y = 80 * (cell / 6) + 10;
  }
}

std::string picture_name(int mode, int k) {
  char n[32];
  if (mode == 7) std::snprintf(n, sizeof n, "-MSAT%03d.BMP", k);  // the automatic saves
  else std::snprintf(n, sizeof n, "P%04d.BMP", k);
  return n;
}

// The dialog answered: the folder offered, the grid, 1 second a picture,
// no names, start and stop as offered. Returns the time the show starts.
double answer_dialog(RunSpec& r, const char* layout, double t = 3.0, const std::string& seconds = "1") {
  r.keys.push_back(at(t, "Alt+V"));
  r.keys.push_back(at(t += 0.3, "Enter"));
  if (layout) {
    r.keys.push_back(at(t += 0.3, std::string("\"") + layout + "\""));
    r.keys.push_back(at(t += 0.1, "Enter"));
  }
  r.keys.push_back(at(t += 0.3, "\"" + seconds + "\""));
  r.keys.push_back(at(t += 0.1, "Enter"));
  r.keys.push_back(at(t += 0.3, "Enter"));
  r.keys.push_back(at(t += 0.3, "Enter"));
  r.keys.push_back(at(t += 0.3, "Enter"));
  return t;
}

RunSpec station(int mode) {
  RunSpec r;
  r.config = station_config();
  r.config->startMenu = static_cast<uint8_t>(mode);
  return r;
}

int drawn(const Result& out) { return std::stoi(out.state.at("show_drawn")); }

TEST(PictureShowRun, EveryGridPagesThroughDirectoriesOfEverySize) {
  for (const Grid& g : kGrids) {
    for (int n : {1, 5, 36, 37}) {
      SCOPED_TRACE(std::string(g.name) + ", " + std::to_string(n) + " pictures");
      RunSpec r = station(g.mode);
      for (int k = 0; k < n; ++k) r.files[picture_name(g.mode, k)] = solid_bmp(kPictureW, kPictureH, colour_of(k));
      const double start = answer_dialog(r, g.answer);
      // One picture more than the directory holds: the grid has paged on.
      const double until = start + (n + 1.5) * kSecondsPerPicture;
      r.keys.push_back(at(until + 10, "q"));
      r.args = {"--until", std::to_string(until)};
      const Result out = run_program(r);
      ASSERT_EQ(out.exit_code, 0) << out.output;
      EXPECT_EQ(out.state.at("show_listed"), std::to_string(n));
      const int d = drawn(out);
      EXPECT_GE(d, n + 1);
      EXPECT_LE(d, (n + 1.5) * kSecondsPerPicture / 0.9 + 1);  // each waited its second
      // Picture k of the show went to cell k mod cells, the pictures in name order.
      const synth::Picture screen = receive::screen_of(out);
      int checked = 0;
      for (int cell = 0; cell < g.cells; ++cell) {
        int last = -1;
        for (int k = 0; k < d; ++k)
          if (k % g.cells == cell) last = k;
        if (last < 0) continue;
        int x = 0, y = 0;
        probe(g, cell, x, y);
        EXPECT_EQ(picture_of(screen_value(screen, x, y)), last % n) << "cell " << cell;
        ++checked;
      }
      EXPECT_EQ(checked, std::min(g.cells, d));
    }
  }
}

TEST(PictureShowRun, AFolderWithoutPicturesOrWithoutFilesGoesBackToTheScreen) {
  // Files but no picture: the questions are asked, nothing is shown, and the
  // station goes on (F1 then changes the mode) instead of ending.
  RunSpec r = station(27);
  r.files["NOTES.TXT"] = "no pictures here\r\n";
  double t = answer_dialog(r, "16");
  r.keys.push_back(at(t + 2, "F1"));
  Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_layout"), "16");
  EXPECT_EQ(out.state.at("show_listed"), "0");
  EXPECT_EQ(drawn(out), 0);
  EXPECT_EQ(out.state.at("mode"), "1");
  EXPECT_FALSE(receive::drive_has(out, "RENAME.TXT"));

  // An empty folder: back at once after the path, nothing asked.
  r = station(27);
  r.config->sstv_farve_modtage = "RX\\";
  r.files["RX/.keep-empty"] = "";  // a host name DOS does not list
  r.keys = {at(3.0, "Alt+V"), at(3.3, "Enter"), at(4.0, "F1")};
  out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_directory"), "RX\\");
  EXPECT_EQ(out.state.at("show_layout"), "0");  // never asked
  EXPECT_EQ(out.state.at("mode"), "1");

  // Esc at the path: no show either.
  r = station(15);
  r.files["P0000.BMP"] = solid_bmp(8, 8, colour_of(0));
  r.keys = {at(3.0, "Alt+V"), at(3.3, "Esc"), at(4.0, "F1")};
  out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_listed"), "0");
  EXPECT_EQ(out.state.at("mode"), "1");
}

TEST(PictureShowRun, RefusedAnswersAreAskedAgain) {
  // Layout 5 and 30 seconds are refused; 36 and 29 are taken.
  RunSpec r = station(27);
  r.files["P0000.BMP"] = solid_bmp(8, 8, colour_of(0));
  double t = 3.0;
  for (const char* k : {"Alt+V", "Enter", "\"5\"", "Enter", "\"36\"", "Enter", "\"30\"", "Enter", "\"0\"",
                        "Enter", "\"x\"", "Enter", "\"29\"", "Enter"})
    r.keys.push_back(at(t += 0.2, k));
  const double asked = t;
  r.keys.push_back(at(t += 0.2, "\"y\""));  // names shown
  r.keys.push_back(at(t += 0.1, "Enter"));
  r.keys.push_back(at(t += 0.2, "\"p\""));  // start name, upper-cased
  r.keys.push_back(at(t += 0.1, "Enter"));
  r.keys.push_back(at(t += 0.2, "\"p1\""));  // stop name
  r.keys.push_back(at(t += 0.1, "Enter"));
  r.keys.push_back(at(t + 3, "q"));
  Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_layout"), "36");
  EXPECT_EQ(out.state.at("show_seconds"), "29");
  EXPECT_EQ(out.state.at("show_names"), "1");
  EXPECT_EQ(out.state.at("show_start"), "P");
  EXPECT_EQ(out.state.at("show_stop"), "P1");
  EXPECT_EQ(drawn(out), 1);

  // The screen while the seconds are asked again after 30: the question
  // stands with its offer, under the accepted grid.
  r.args = {"--until", std::to_string(asked - 0.5)};
  out = run_program(r);
  EXPECT_NE(out.screen_text.find("Show 1, 4, 16, 36 pictures on screen: 36"), std::string::npos)
      << out.screen_text;
  EXPECT_NE(out.screen_text.find("Second for every pictures ..........: x"), std::string::npos)
      << out.screen_text;
  EXPECT_NE(out.screen_text.find("Show received pictures"), std::string::npos);
  EXPECT_NE(out.screen_text.find("PROGRAM VERSION 5.30"), std::string::npos);

  // GEOSTAT offers 1 or 6 only.
  r = station(7);
  r.files["-MSAT000.BMP"] = solid_bmp(8, 8, colour_of(0));
  t = 3.0;
  for (const char* k : {"Alt+V", "Enter", "\"4\"", "Enter", "\"6\"", "Enter", "Enter", "Enter", "Enter", "Enter"})
    r.keys.push_back(at(t += 0.2, k));
  r.keys.push_back(at(t + 3, "q"));
  out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_layout"), "6");
  EXPECT_EQ(out.state.at("show_seconds"), "2");  // the offer of a grid
  EXPECT_EQ(out.state.at("show_stop"), "-");
}

TEST(PictureShowRun, RenamesAndDeletesAreCarriedOutAndNothingElseIsTouched) {
  RunSpec r = station(27);
  const std::vector<std::string> pictures = {"AB00.BMP", "P0000.BMP", "P0100.BMP", "P0200.BMP", "P0300.BMP"};
  for (size_t k = 0; k < pictures.size(); ++k)
    r.files[pictures[k]] = solid_bmp(kPictureW, kPictureH, colour_of(static_cast<int>(k)));
  r.files["NOTES.TXT"] = "keep me\r\n";
  r.files["SUB/P9900.BMP"] = solid_bmp(8, 8, colour_of(9));
  // 4 to a screen, 2 seconds each (the offer); each key acts on the picture
  // shown, and the next one follows at once.
  const double start = answer_dialog(r, "4", 3.0, "2");
  double t = start + 2.3;                 // the second picture, P0000
  for (const char* k : {"r", "\"ab\"", "Enter"}) r.keys.push_back(at(t += 0.2, k));
  r.keys.push_back(at(t += 0.5, "d"));   // P0100, deleted at once
  for (const char* k : {"R", "\"TOOLONGX\"", "Enter"}) r.keys.push_back(at(t += 0.5, k));  // P0200
  for (const char* k : {"Alt+R", "\"zz\"", "Enter"}) r.keys.push_back(at(t += 0.5, k));     // P0300
  // The second pass shows AB00 only; q ends the show, then Esc the station.
  r.keys.push_back(at(t += 1.0, "q"));
  r.keys.push_back(at(t += 1.0, "Esc"));
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("show_drawn"), "6");
  EXPECT_EQ(out.state.at("show_last"), "AB00.BMP");

  std::map<std::string, std::string> want;
  want["VORDA53.CFG"] = out.file("VORDA53.CFG");
  want["VGA32K.BGI"] = out.file("VGA32K.BGI");
  want["NOTES.TXT"] = r.files["NOTES.TXT"];
  want["SUB"] = "<dir>";
  want["AB00.BMP"] = r.files["AB00.BMP"];
  want["AB01.BMP"] = r.files["P0000.BMP"];  // AB00 was taken
  want["P0200.BMP"] = r.files["P0200.BMP"]; // "TOOLONGX00" is no DOS name: left alone
  want["ZZ00.BMP"] = r.files["P0300.BMP"];
  EXPECT_EQ(viewer::listing(out), want);
  EXPECT_EQ(viewer::listing(out, "SUB"), (std::map<std::string, std::string>{{"P9900.BMP", r.files["SUB/P9900.BMP"]}}));
}

TEST(PictureShowRun, RenamesGoToTheFolderTheShowRanOn) {
  RunSpec r = station(15);
  r.config->sstv_bw_modtage = "BW\\";
  r.config->sstv_farve_modtage = "COL\\";
  r.files["BW/P0000.BMP"] = solid_bmp(8, 8, colour_of(0));
  r.files["COL/P0000.BMP"] = solid_bmp(8, 8, colour_of(1));
  const double start = answer_dialog(r, nullptr);
  double t = start + 0.4;
  for (const char* k : {"r", "\"xy\"", "Enter", "q"}) r.keys.push_back(at(t += 0.1, k));
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(viewer::listing(out, "BW"), (std::map<std::string, std::string>{{"XY00.BMP", r.files["BW/P0000.BMP"]}}));
  EXPECT_EQ(viewer::listing(out, "COL"), (std::map<std::string, std::string>{{"P0000.BMP", r.files["COL/P0000.BMP"]}}));
  EXPECT_FALSE(receive::drive_has(out, "RENAME.TXT"));
}

TEST(PictureShowRun, TheShowEndsByItselfWhenEveryPictureIsGone) {
  RunSpec r = station(27);
  r.files["P0000.BMP"] = solid_bmp(8, 8, colour_of(0));
  r.files["P0100.BMP"] = solid_bmp(8, 8, colour_of(1));
  const double start = answer_dialog(r, "16");
  r.keys.push_back(at(start + 0.5, "D"));
  r.keys.push_back(at(start + 1.0, "Alt+D"));
  r.keys.push_back(at(start + 3.0, "F1"));  // the show is over: the dispatcher has the key
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(drawn(out), 2);
  EXPECT_FALSE(receive::drive_has(out, "P0000.BMP"));
  EXPECT_FALSE(receive::drive_has(out, "P0100.BMP"));
  EXPECT_FALSE(receive::drive_has(out, "RENAME.TXT"));
  EXPECT_EQ(out.state.at("mode"), "1");
}

TEST(PictureShowRun, ForeignAndDamagedPicturesAreShownAsFarAsTheyGo) {
  RunSpec r = station(27);
  auto header = [](uint16_t bits, int32_t w, int32_t hf) {
    std::vector<uint8_t> head(54);
    vorda::encode_bmp_header(vorda::make_bmp_header(bits, w, hf), head.data());
    return std::string(head.begin(), head.end());
  };
  // In name order: A 24-bit, B 8-bit with a palette, C 4-bit, D cut after
  // its header, E text, F empty, G a width no screen has, H a good one.
  std::string a = header(24, 32, 23);
  for (int i = 0; i < 32 * 24; ++i) a += std::string("\x10\x20\xF8", 3);  // blue 2, green 4, red 31
  std::string b = header(8, 32, 23);
  b += std::string(4, '\0') + std::string("\x40\x80\x20\x00", 4) + std::string(1016, '\0');
  b += std::string(32 * 24, '\x01');
  r.files["A.BMP"] = a;
  r.files["B.BMP"] = b;
  r.files["C.BMP"] = header(4, 32, 23) + std::string(64 + 16 * 24, '\x11');
  r.files["D.BMP"] = solid_bmp(32, 24, colour_of(3)).substr(0, 60);
  r.files["E.BMP"] = "This is no picture at all.\r\n";
  r.files["F.BMP"] = "";
  r.files["G.BMP"] = header(16, 0x7FFFFFF0, 1) + std::string(64, '\x55');
  r.files["H.BMP"] = solid_bmp(32, 24, colour_of(7));
  const double start = answer_dialog(r, "16");
  r.keys.push_back(at(start + 9.5 * kSecondsPerPicture, "q"));
  r.keys.push_back(at(start + 9.5 * kSecondsPerPicture + 1, "F1"));
  // The screen after the eighth picture, and the station after the show.
  RunSpec mid = r;
  mid.args = {"--until", std::to_string(start + 8.5 * kSecondsPerPicture)};
  const Result shot = run_program(mid);
  ASSERT_EQ(shot.exit_code, 0) << shot.output;
  ASSERT_GE(drawn(shot), 8);
  const synth::Picture screen = receive::screen_of(shot);
  EXPECT_EQ(screen_value(screen, 10, 10), vorda::rgb15(31, 4, 2));           // A, 24 bits
  EXPECT_EQ(screen_value(screen, 170, 10), vorda::rgb15(4, 16, 8));          // B, through its palette
  for (int cell : {2, 3, 4, 5})                                              // C, D, E, F: nothing drawn
    EXPECT_EQ(picture_of(screen_value(screen, 160 * (cell % 4) + 10, 120 * (cell / 4) + 10)), -1) << cell;
  EXPECT_EQ(screen_value(screen, 160 * 2 + 10, 120), 0x5555);  // G: its one row, cut at the cell
  EXPECT_EQ(screen_value(screen, 160 * 2 + 10, 130), 0);
  EXPECT_EQ(picture_of(screen_value(screen, 160 * 3 + 10, 120 + 10)), 7);   // H

  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("mode"), "1");
  EXPECT_EQ(out.file("D.BMP"), r.files["D.BMP"]);
}

std::vector<int> order_of(const Result& out) {
  std::vector<int> v;
  std::stringstream s(out.state.at("show_order"));
  for (std::string item; std::getline(s, item, ',');) v.push_back(std::stoi(item));
  return v;
}

TEST(PictureShowRun, RandomOrderComesFromTheClockAndShowsEveryPictureOnce) {
  auto random_run = [](const std::string& clock) {
    RunSpec r = station(27);
    for (int k = 0; k < 12; ++k) r.files[picture_name(27, k)] = solid_bmp(kPictureW, kPictureH, colour_of(k));
    double t = 3.0;
    for (const char* k : {"Alt+V", "Enter", "\"16\"", "Enter", "\"1\"", "Enter", "Enter", "\"random\"", "Enter"})
      r.keys.push_back(at(t += 0.2, k));
    const double until = t + 12.5 * kSecondsPerPicture;
    r.keys.push_back(at(until + 5, "q"));
    r.args = {"--clock", clock, "--until", std::to_string(until)};
    return run_program(r);
  };
  const Result a = random_run("2024-05-01T10:00:00"), again = random_run("2024-05-01T10:00:00"),
               later = random_run("2024-05-01T10:00:07");
  for (const Result* out : {&a, &again, &later}) ASSERT_EQ(out->exit_code, 0) << out->output;
  const std::vector<int> order = order_of(a);
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 12u);
  EXPECT_EQ(order_of(again), order);  // the same clock, the same order
  EXPECT_NE(order_of(later), order);  // another time of day, another order
  EXPECT_EQ(a.state.at("show_random"), "1");
  EXPECT_EQ(a.state.at("show_start"), "RANDOM");

  // Cell c of the screen shows the c-th picture of the drawn order.
  const int d = drawn(a);
  ASSERT_GE(d, 12);
  const synth::Picture screen = receive::screen_of(a);
  for (int k = std::max(0, d - 16); k < d; ++k) {
    const int cell = k % 16;
    EXPECT_EQ(picture_of(screen_value(screen, 160 * (cell % 4) + 10, 120 * (cell / 4) + 10)), order[k % 12])
        << "picture " << k;
  }
}

}  // namespace
}  // namespace run_test
