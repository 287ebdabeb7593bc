// The script editor in the station, as an operator uses it: the transmit
// loop opened from a receive screen, F9 or F10 in its file list, lines
// typed, saved and displayed; the transmit screen of the mode opens on the
// picture, and what it sends comes back through the station's own
// receiver showing what was typed.
//
// EDITOR_SHOTS=DIR keeps the screenshots there to look at.
#include <cstdlib>
#include <sstream>

#include "run/receive_support.h"
#include "run/viewer_support.h"

namespace run_test {
namespace {

using receive::describe;

const std::string kText = "02;255;256;000;000;";

// Keys one after the other from `t` on; quoted texts type on at 0.05 s a character.
struct Keys {
  std::vector<std::string> lines;
  double t;
  explicit Keys(double start) : t(start) {}
  Keys& operator()(const std::string& key) {
    lines.push_back(viewer::at(t, key));
    t += key.front() == '"' ? 0.1 + 0.05 * static_cast<double>(key.size()) : 0.2;
    return *this;
  }
  // A line typed and ended with Enter.
  Keys& line(const std::string& text) {
    if (!text.empty()) (*this)("\"" + text + "\"");
    return (*this)("Enter");
  }
};

std::string script_bytes(std::vector<std::string> lines) {
  lines.resize(15);
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

vorda::Config station(int start_mode) {
  vorda::Config c = receive::receive_config();
  c.call = "OZ9TST";
  c.startMenu = static_cast<uint8_t>(start_mode);
  return c;
}

void keep_shot(const Result& out, const std::string& name) {
  if (const char* d = std::getenv("EDITOR_SHOTS"))
    synth::save_picture(receive::screen_of(out), (fs::path(d) / (name + ".png")).string());
}

bool shows(const synth::Picture& p, int x, int y, const std::string& text) {
  return viewer::shows_text(p, x, y, text, 0);
}

synth::Picture window_of(const synth::Picture& p) {
  synth::Picture out(320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t* v = p.at(x, y);
      out.set(x, y, v[0], v[1], v[2]);
    }
  return out;
}

// A script written in the editor is sent from the colour SSTV screen as
// Martin M1 into a WAV file and received by the station: the picture that
// comes back is the one composed from the typed lines, text and all.
TEST(EditorInTheStation, AScriptWrittenInTheEditorIsSentAndReceived) {
  const std::string wav = (receive::recording_dir() / "editor_m1.wav").string();
  Keys k(3.0);
  k("Shift+F10")("F9");
  k.line("@b").line("05;255;256;020;080;HELLO").line("from the editor");
  k("F2")("\"loop\"")("Enter")("F9");
  k.t += 1.0;
  k("G");
  const double sent_at = k.t + 116.5;
  k.t = sent_at;
  k("S");
  RunSpec r;
  r.config = station(27);
  r.keys = k.lines;
  r.args = {"--audio-out", wav, "--until", std::to_string(sent_at + 3), "--clock", "2026-03-15T14:30:00"};
  const Result out = run_program(r);
  ASSERT_EQ(out.exit_code, 0) << out.output;
  keep_shot(out, "station_m1");
  EXPECT_EQ(out.file("LOOP.STX"),
            script_bytes({"005;000;000;320;239;@B", "05;255;256;020;080;HELLO", kText + "from the editor"}));
  const synth::Picture screen = receive::screen_of(out);
  EXPECT_TRUE(shows(screen, 400, 50, "TRANSMIT SSTV COLOR"));
  EXPECT_TRUE(shows(screen, 40, 400, "Text file......: LOOP.STX"));
  EXPECT_TRUE(shows(screen, 40, 354, "VORDA waiting "));
  const synth::Picture window = window_of(screen);

  vorda::Config rx = receive::receive_config();
  rx.startMenu = 27;
  rx.autostartflag = 1;
  rx.autosave = 1;
  double rate = 0;
  const size_t samples = synth::read_wav(wav, rate).size();  // sets rate first
  const double seconds = static_cast<double>(samples) / rate;
  RunSpec back;
  back.config = rx;
  back.args = {"--audio-in", wav, "--until", std::to_string(seconds + 4)};
  const Result got = run_program(back);
  ASSERT_EQ(got.exit_code, 0) << got.output;
  ASSERT_TRUE(receive::drive_has(got, "-SNAP-00.BMP"));
  const synth::Picture received = receive::picture_file(got, "-SNAP-00.BMP");
  if (const char* d = std::getenv("EDITOR_SHOTS")) synth::save_picture(received, (fs::path(d) / "received_m1.png").string());

  synth::CompareOptions co;
  co.region = {0, 0, 320, 240};
  co.scale_x = 1080.0 / 1090.0;  // the engine's pixel slot against the receiver's
  co.max_shift_x = 24;
  co.max_shift_y = 48;
  co.min_overlap = 0.8;
  const synth::CompareResult typed = synth::compare_pictures(window, received, co);
  receive::report("editor script through M1 and the station", typed);
  EXPECT_GE(typed.psnr, 20.0) << describe(typed);
  // Without its texts the window matches the received picture far worse:
  // what was typed came back.
  synth::Picture plain = window;
  const uint8_t* bg = window.at(300, 230);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) plain.set(x, y, bg[0], bg[1], bg[2]);
  const synth::CompareResult blank = synth::compare_pictures(plain, received, co);
  receive::report("the same without its texts", blank);
  EXPECT_GE(typed.psnr, blank.psnr + 6.0) << describe(typed) << " against " << describe(blank);
}

// Where each way out of the editor leads in the transmit loop.
TEST(EditorInTheStation, EachExitLeadsWhereTheLoopGoesOn) {
  struct Case {
    std::string what;
    int mode;
    std::string entry;                  // the key that opens the loop
    std::vector<std::string> leave;     // after the lines are typed
    std::string shown;                  // a text of the screen the loop is on at the end
    int x, y;                           // where it stands: pixels, or column and row in text mode
    bool text_mode;
    int line;                           // the editor's line at the end
  };
  const Case cases[] = {
      {"F1 back to the file list", 27, "Shift+F10", {"F1"}, "   F9: New file", 61, 14, true, 3},
      {"Esc likewise", 27, "Shift+F10", {"Esc"}, "   F9: New file", 61, 14, true, 3},
      {"Alt+Q likewise", 16, "Shift+F10", {"Alt+Q"}, "   F9: New file", 61, 14, true, 3},
      {"F9 opens the colour SSTV screen", 27, "Shift+F10", {"F9"}, "TRANSMIT SSTV COLOR", 400, 50, false, 3},
      {"F9 opens the B/W SSTV screen", 15, "Shift+F10", {"F9"}, "TRANSMIT SSTV BW", 400, 30, false, 3},
      {"F8 opens it with the lines from the cursor emptied", 16, "Shift+F10", {"Up", "F8"}, "TRANSMIT SSTV BW", 400,
       30, false, 2},
      {"F9 opens the B/W fax screen", 3, "Shift+F10", {"F9"}, " Interlace: ", 1, 470, false, 3},
      // F10 in the screen opens the editor again, at line 1.
      {"F10 in the screen edits again", 27, "Shift+F10", {"F9", "+1.0 F10"}, "EDIT TRANSMIT DATE", 15, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keys k(3.0);
    k(c.entry)("F9").line("first").line("second");
    for (const auto& key : c.leave) {
      if (key.rfind("+", 0) == 0) {
        k.t += std::stod(key.substr(1));
        k(key.substr(key.find(' ') + 1));
      } else {
        k(key);
      }
    }
    RunSpec r;
    r.config = station(c.mode);
    r.keys = k.lines;
    const Result out = run_program(r);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    keep_shot(out, "exit_" + std::to_string(&c - cases));
    if (c.text_mode) {
      // The list's menu, or the editor (text before the bar is plain ASCII).
      std::istringstream rows(out.screen_text);
      std::string row;
      for (int i = 0; i < c.y; ++i) std::getline(rows, row);
      EXPECT_EQ(row.substr(static_cast<size_t>(c.x - 1), c.shown.size()), c.shown) << out.screen_text;
    } else {
      EXPECT_TRUE(shows(receive::screen_of(out), c.x, c.y, c.shown));
    }
    EXPECT_EQ(out.state.at("editor.line"), std::to_string(c.line));
  }
}

}  // namespace
}  // namespace run_test
