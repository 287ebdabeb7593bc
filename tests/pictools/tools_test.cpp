// The picture tools as the "L" key runs them: the file list's choice drawn,
// the tools each mode offers, where each one leads, the turned pictures and
// the half-size save, and the key handed back to the dispatcher.
#include "core/helpers.h"
#include "files/filelist.h"
#include "input/mode_keys.h"
#include "pictools/pictools_fixture.h"
#include "station/main.h"

namespace vorda::test {
namespace {

constexpr int kRows = 450;  // the stored picture: 640 × 450

// A GIF87a file with a 256-colour table and the pixels' indices, coded
// with the clear code often enough for the codes to stay 9 bits wide.
std::vector<uint8_t> gif_bytes(int w, int h, const std::function<uint8_t(int, int)>& index,
                               const std::function<uint16_t(int)>& colour) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '7', 'a'};
  auto le16 = [&b](int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  le16(w), le16(h);
  b.insert(b.end(), {0xF7, 0, 0});
  for (int k = 0; k < 256; ++k) {
    const uint16_t c = colour(k);
    b.push_back(static_cast<uint8_t>(((c >> 10) & 31) << 3));
    b.push_back(static_cast<uint8_t>(((c >> 5) & 31) << 3));
    b.push_back(static_cast<uint8_t>((c & 31) << 3));
  }
  b.push_back(',');
  le16(0), le16(0), le16(w), le16(h);
  b.push_back(0);
  b.push_back(8);
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  auto code = [&](int c) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += 9;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  int run = 0;
  code(256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (run++ == 250) {
        code(256);
        run = 1;
      }
      code(index(x, y));
    }
  code(257);
  if (bits > 0) data.push_back(static_cast<uint8_t>(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

uint16_t gif_colour(int k) { return rgb15(static_cast<uint16_t>(k & 31), 7, static_cast<uint16_t>(k >> 3)); }
uint8_t gif_index(int x, int y) { return static_cast<uint8_t>(x * 3 + y); }

class Tools : public PictoolsTest {
 protected:
  void SetUp() override {
    PictoolsTest::SetUp();
    // Listed as 1 NOTE.TXT, 2 PIC.BMP, 3 SUN.GIF.
    put_file("PIC.BMP", picture16(640, kRows, pattern_pixel));
    put_file("SUN.GIF", gif_bytes(40, 30, gif_index, gif_colour));
    put_file("NOTE.TXT", {'x'});
  }
  // The tools as the dispatcher starts them ("L" is the last key); false
  // when they were still waiting for a key after the script.
  static bool tools(const std::vector<std::string>& k, double gap = 0.05) {
    core.key_ch = 'L';
    core.key_scan = 0;
    file_list_state.entry = 1;  // the list keeps its cursor from call to call
    file_list_state.page = 0;
    keys(k, gap);
    return !ran_out([] { picture_tools(1); });
  }
  static std::vector<std::string> pick(int entry, std::vector<std::string> then) {
    std::vector<std::string> k(static_cast<size_t>(entry - 1), "Down");
    k.push_back("Enter");
    k.insert(k.end(), then.begin(), then.end());
    return k;
  }
  // A picture the tools saved, read and taken off the drive again so that
  // the next list shows the same names.
  Saved take_saved(const std::string& name) {
    Saved s = saved(name);
    fs::remove(dir / name);
    return s;
  }
  static bool shows_centred(int cx, int y, const std::string& text) {
    return shows_text(pc::graph::visible_pixels(), cx - 4 * static_cast<int>(text.size()), y, text);
  }
};

TEST_F(Tools, StarReturnsAtOnceInTextMode) {
  ASSERT_TRUE(tools({"*"}));
  EXPECT_FALSE(pc::graph::active());
  EXPECT_EQ(core.key_ch, '*');
}

TEST_F(Tools, NothingChosenEndsAfterTheHelp) {
  ASSERT_TRUE(tools({"Esc"}));
  EXPECT_TRUE(pc::graph::active());
  EXPECT_TRUE(core.abort_flag);
  EXPECT_TRUE(shows_centred(319, H() - 30, "Press any key to continue              <Alt>+<K> make windows"));
  EXPECT_EQ(px(100, 100), kBlack);
  EXPECT_EQ(picture_tools_state.loaded_name, "");
}

TEST_F(Tools, ACancelledChoiceDoesNotEndTheNext) {
  ASSERT_TRUE(tools({"q"}));
  EXPECT_TRUE(core.abort_flag);
  // NOTE.TXT draws nothing, and the tools then wait for their key.
  EXPECT_FALSE(tools(pick(1, {})));
  EXPECT_FALSE(core.abort_flag);
}

TEST_F(Tools, TurnedPictureMapsEveryPixel) {
  ASSERT_TRUE(tools(pick(2, {"Alt+R", "x"})));
  EXPECT_EQ(core.key_ch, 'x');  // the key that ended the tools is the dispatcher's
  // File row i (the bottom row first) is screen row i, its pixel j at x = W − j.
  for (int i = 0; i < kRows - 30; i += 7)
    for (int j = 1; j < 640; j += 5)
      ASSERT_EQ(px(640 - j, i), pattern_pixel(j, kRows - 1 - i)) << j << "," << i;
  EXPECT_EQ(picture_tools_state.loaded_path, "PIC.BMP");
  EXPECT_EQ(picture_tools_state.loaded_name, "");
  EXPECT_EQ(picture_tools_state.picture_state, 0);
}

TEST_F(Tools, GifPicturesByMode) {
  // Mode 4: drawn, then forgotten, so Alt+R has nothing to turn.
  core.mode = 4;
  ASSERT_TRUE(tools(pick(3, {"Alt+R", "x"})));
  for (int y = 0; y < 30; y += 3)
    for (int x = 0; x < 40; x += 3) ASSERT_EQ(px(x, y), gif_colour(gif_index(x, y))) << x << "," << y;
  EXPECT_EQ(px(40, 5), kBlack);
  EXPECT_EQ(picture_tools_state.loaded_path, "");
  // Mode 1 draws no GIF picture; the tools work on the empty screen.
  core.mode = 1;
  ASSERT_TRUE(tools(pick(3, {"x"})));
  EXPECT_EQ(px(5, 5), kBlack);
  // Neither a file of another kind, nor does a later turn bring back the
  // picture drawn before it.
  ASSERT_TRUE(tools(pick(2, {"x"})));
  ASSERT_TRUE(tools(pick(1, {"Alt+R", "x"})));
  EXPECT_EQ(px(100, 100), kBlack);
  EXPECT_EQ(picture_tools_state.loaded_path, "");
}

TEST_F(Tools, OtherModesOnlyShowThePicture) {
  for (uint8_t mode : {8, 15, 16, 17, 22, 24, 31, 48}) {
    core.mode = mode;
    ASSERT_TRUE(tools(pick(2, {"F2"}))) << int(mode);
    EXPECT_EQ(px(100, 100), pattern_pixel(100, 100)) << int(mode);
    EXPECT_EQ(core.key_ch, 0);
    EXPECT_EQ(core.key_scan, scan::F2) << int(mode);
  }
  // The help of those modes.
  core.mode = 8;
  ASSERT_FALSE(tools(pick(2, {})));
  EXPECT_TRUE(shows_centred(319, H() - 20, "Press any key to continue"));
  core.mode = 15;
  ASSERT_FALSE(tools(pick(2, {})));
  EXPECT_TRUE(shows_centred(319, H() - 10, "<Alt>+<K> make windows"));
  core.mode = 26;
  ASSERT_FALSE(tools(pick(2, {})));
  EXPECT_TRUE(shows_centred(319, H() - 20,
                            std::string("<") + char(174) + "> key rotate 270 deg.   Press any key to continue    <" +
                                char(175) + "> key rotate 90 deg."));
  EXPECT_TRUE(shows_centred(320, H() - 30, "PRESS <PageUp> KEY TO ZOOM PICTURE"));
}

TEST_F(Tools, QuarterTurnsOfTheColourModes) {
  struct Case {
    const char* key;
    int top;
    bool reversed, from_right;
  } cases[] = {{"Left", 0, false, true}, {"Right", 0, true, false}, {"Ctrl+Left", 240, false, true},
               {"Ctrl+Right", 240, true, false}};
  for (const Case& c : cases) {
    core.mode = 27;
    ASSERT_TRUE(tools(pick(2, {c.key, "F8"}))) << c.key;
    EXPECT_EQ(core.key_scan, scan::F8) << c.key;  // handed back
    // Column x of the quarter becomes row i at x = 380.
    for (int i = 0; i <= 320; i += 9)
      for (int k = 0; k < 240; k += 7) {
        const int x = c.from_right ? 320 - i : i;
        const int y = c.top + (c.reversed ? 239 - k : k);
        if (y >= kRows) continue;  // the help lines, drawn before the turn
        ASSERT_EQ(px(380 + k, i), pattern_pixel(x, y)) << c.key << " " << i << "," << k;
      }
    EXPECT_EQ(px(335, 100), kBlack);
    EXPECT_EQ(px(10, H() - 36), kBlack);
  }
}

TEST_F(Tools, FaxToolsEndOrChooseAgain) {
  // Alt+I saves the picture area and ends the tools.
  ASSERT_TRUE(tools(pick(2, {"Alt+I", "\"pic\"", "Enter"})));
  const Saved s = take_saved("PIC00.BMP");
  ASSERT_EQ(s.width, 640);
  ASSERT_EQ(s.rows, 451);  // rows 0..H − 30
  for (int y = 0; y < kRows; y += 11) ASSERT_EQ(s.at(333, y), pattern_pixel(333, y)) << y;
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, 0);

  // Alt+K: the window tool, then the file list again (Esc there ends).
  ASSERT_TRUE(tools(pick(2, {"Alt+K", "Right", "Esc", "Esc"})));
  EXPECT_EQ(picture_tools_state.window_right, 365);
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_ch, 'Q');

  // Alt+C is the cross tool in mode 7 only; elsewhere it ends the tools.
  ASSERT_TRUE(tools(pick(2, {"Alt+C"})));
  EXPECT_EQ(core.key_scan, 46);
  core.mode = 7;
  ASSERT_TRUE(tools(pick(2, {"Alt+C", "Esc", "Esc"})));
  EXPECT_EQ(core.key_ch, 'Q');
  // The window tool of mode 7 starts from the window kept last time.
  ASSERT_TRUE(tools(pick(2, {"Alt+K", "Enter", "Esc"})));
  EXPECT_EQ(picture_tools_state.window_left, 280);
  EXPECT_EQ(picture_tools_state.window_right, 365);

  // "L" at the end chooses again, and the next picture is drawn.
  core.mode = 1;
  ASSERT_TRUE(tools(pick(2, {"L", "Down", "Enter", "x"})));
  EXPECT_EQ(px(100, 100), kBlack);  // SUN.GIF: no GIF in mode 1
  EXPECT_EQ(file_list_state.entry, 3);
  EXPECT_EQ(core.key_ch, 'x');
}

TEST_F(Tools, AdjustmentsComeBackToTheTools) {
  // Each adjustment returns to the help and the next key.
  ASSERT_TRUE(tools(pick(2, {"Alt+E", "\"10\"", "Enter", "\"20\"", "Enter", "Alt+T", "\"abc\"", "Enter",
                             "b", "x"})));
  EXPECT_EQ(core.key_ch, 'x');
  EXPECT_EQ(px(200, 100), gray(stretched_gray(pattern_pixel(200, 100) & 31, 10, 20)));
  EXPECT_TRUE(shows_text(pc::graph::visible_pixels(), 0, H() - 40, "ABC"));
  // Alt+F in modes 1..6 is the colour map; a consumed key comes back as 219.
  ASSERT_TRUE(tools(pick(2, {"Alt+F", "Enter", "Enter", "Alt+F", "Enter", "Enter", "x"})));
  EXPECT_EQ(px(200, 100), map_colour(map_colour(pattern_pixel(200, 100) & 31, 4, 20) & 31, 4, 20));
}

TEST_F(Tools, HalfSizeOfTheWholePicture) {
  for (uint8_t mode : {1, 7}) {
    core.mode = mode;
    fill_screen(kBlack);
    ASSERT_TRUE(tools(pick(2, {"Alt+P", "\"hp\"", "Enter"}))) << int(mode);
    const Saved s = take_saved(mode == 1 ? "HP00.BMP" : "HP000.BMP");
    ASSERT_EQ(s.width, mode == 1 ? 320 : 224);
    ASSERT_EQ(s.rows, 226);
    // Rows 0..224 from the picture; the last, from screen row 450, is the
    // help line's top row, as every save up to H − 30 carries it.
    for (int y = 0; y < kRows / 2; ++y)
      for (int x = 0; x < s.width; x += 3) ASSERT_EQ(s.at(x, y), pattern_pixel(2 * x, 2 * y)) << x << "," << y;
    EXPECT_EQ(px(320, 10), kBlack);
    EXPECT_EQ(px(10, 226), kBlack);
  }
}

TEST_F(Tools, EscWhileDrawingEndsTheTools) {
  ASSERT_TRUE(tools(pick(2, {"Esc"}), 0.0002));
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_ch, 27);
  EXPECT_EQ(px(100, 100), kBlack);
}

// --- The dispatcher ---------------------------------------------------------------

class ToolsFromDispatcher : public Tools {
 protected:
  void dispatch(const std::vector<std::string>& k) {
    core.mode = core.second_mode = 3;
    set_mode_parameters(3);
    file_list_state.entry = 1;
    keys(k);
    ran_out([] { dispatch_key(); });
  }
};

TEST_F(ToolsFromDispatcher, KeyThatEndsTheToolsIsActedOn) {
  // A mode key ends the tools and changes the mode.
  dispatch({"l", "Down", "Enter", "F2"});
  EXPECT_EQ(core.mode, 2);
  EXPECT_EQ(core.key_ch, 0);
  // Esc only ends the tools: the program goes on with the receive screen.
  dispatch({"L", "Down", "Enter", "Esc"});
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.mode, 3);
  // So does any other key, and a choice of nothing.
  dispatch({"l", "Down", "Enter", "z"});
  EXPECT_EQ(core.key_ch, 0);
  dispatch({"l", "q"});
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.pixel_row, 0);
  // "M" opens the mode menu, which then waits for its key.
  dispatch({"l", "Down", "Enter", "M"});
  EXPECT_NE(pc::text::row_text(1).find("SELECT MODE"), std::string::npos);
}

}  // namespace
}  // namespace vorda::test
