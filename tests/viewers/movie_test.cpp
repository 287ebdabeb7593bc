// The weather movie: every picture is drawn on the hidden page and then
// shown whole, one after the other, round and round.
#include "viewers/viewers_fixture.h"

namespace vorda::test {
namespace {

constexpr uint16_t kFrame[] = {0x7C00, 0x03E0, 0x001F, 0x7FE0};

class Movie : public ViewersTest {
 protected:
  void SetUp() override {
    ViewersTest::SetUp();
    core.mode = 7;
  }
  // Keys at given clock times (seconds).
  static void keys_at(const std::vector<std::pair<double, std::string>>& items) {
    std::vector<pc::ScriptedKey> keys;
    for (const auto& [t, name] : items) {
      auto k = pc::key_pair_for(name, false);
      ASSERT_TRUE(k.has_value()) << name;
      keys.push_back(pc::ScriptedKey{pc::seconds_to_ticks(t), *k, 0});
    }
    pc::set_key_script(keys);
  }
  // Which movie picture a snapshot shows (by its colour at the top left), -1 for none.
  static int frame_of(const std::vector<uint16_t>& shot) {
    for (int i = 0; i < 4; ++i)
      if (shot[5 * 640 + 5] == kFrame[i]) return i;
    return -1;
  }
  void pictures(int n) {
    for (int i = 0; i < n; ++i) put_file("MOV00" + std::to_string(i) + ".BMP", solid16(64, 48, kFrame[i]));
    put_file("X.BMP", solid16(64, 48, 0x7FFF));  // not a movie picture
  }
};

TEST_F(Movie, EachPictureIsShownWholeInTurnAndTheRoundStartsAgain) {
  pictures(3);
  // Path, start and stop taken as offered; the movie starts at 0.3 s.
  keys_at({{0.1, "Enter"}, {0.2, "Enter"}, {0.3, "Enter"}, {5.0, "q"}});
  // Each round: a blank of 0.25 s on the hidden page, then picture 0 held
  // 1.5 s, 1 and 2 held 0.5 s each: 0 at 0.55 s, 1 at 2.05, 2 at 2.55, 0 at 3.3, 1 at 4.8.
  auto snaps = snap_at({0.5, 1.0, 2.0, 2.3, 2.6, 3.2, 3.4, 4.0, 4.9});
  show_movie();
  ASSERT_EQ(snaps->shots.size(), 9u);
  std::vector<int> seen;
  for (const auto& s : snaps->shots) seen.push_back(frame_of(s));
  EXPECT_EQ(seen, (std::vector<int>{-1, 0, 0, 1, 2, 2, 0, 0, 1}));
  EXPECT_EQ(movie.passes, 2u);
  // Back on page 0, visible, cleared; the movie flag is down again.
  EXPECT_EQ(pc::graph::active_page(), 0);
  EXPECT_EQ(pc::graph::visual_page(), 0);
  EXPECT_EQ(px(5, 5), 0);
  EXPECT_FALSE(picture_show.movie_running);
  EXPECT_FALSE(fs::exists(dir / "RENAME.TXT"));
}

TEST_F(Movie, APictureAloneAndTheLastOfAnOddRoundAreShownToo) {
  pictures(1);
  keys_at({{0.1, "Enter"}, {0.2, "Enter"}, {0.3, "Enter"}, {4.0, "Esc"}});
  auto snaps = snap_at({1.0, 2.5, 3.5});
  show_movie();
  for (const auto& s : snaps->shots) EXPECT_EQ(frame_of(s), 0);
}

TEST_F(Movie, StartAndStopNamesChooseThePictures) {
  pictures(4);
  keys_at({{0.1, "Enter"},
           {0.2, "Backspace"},  // nothing typed yet: no effect
           {0.25, "M"}, {0.26, "O"}, {0.27, "V"}, {0.28, "0"}, {0.29, "0"}, {0.3, "1"}, {0.35, "Enter"},
           {0.4, "m"}, {0.41, "o"}, {0.42, "v"}, {0.43, "0"}, {0.44, "0"}, {0.45, "2"}, {0.5, "Enter"},
           {6.0, "q"}});
  auto snaps = snap_at({1.0, 2.5, 2.9, 3.6, 4.7, 5.4});
  show_movie();
  std::vector<int> seen;
  for (const auto& s : snaps->shots) seen.push_back(frame_of(s));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 1, 2, 1}));
}

TEST_F(Movie, SpaceHoldsThePictureAndEscThenEndsTheMovie) {
  pictures(2);
  keys_at({{0.1, "Enter"}, {0.2, "Enter"}, {0.3, "Enter"}, {1.0, "Space"}, {4.0, "Esc"}});
  auto snaps = snap_at({1.2, 3.9});
  show_movie();
  ASSERT_EQ(snaps->shots.size(), 2u);
  EXPECT_EQ(frame_of(snaps->shots[0]), 0);
  EXPECT_EQ(frame_of(snaps->shots[1]), 0);  // still the first picture
  EXPECT_TRUE(shows_text(snaps->shots[1], 410, 472, "Continue press <Space> key"));
  EXPECT_EQ(movie.frames, 1u);
}

TEST_F(Movie, NothingOutsideTheGeostationaryModeOrAfterEsc) {
  pictures(2);
  core.mode = 8;
  show_movie();
  EXPECT_TRUE(pc::graph::active());
  EXPECT_EQ(movie.frames, 0u);

  core.mode = 7;
  keys_at({{0.1, "Esc"}});
  show_movie();
  EXPECT_TRUE(pc::graph::active());  // back in graphics
  EXPECT_EQ(movie.frames, 0u);
}

}  // namespace
}  // namespace vorda::test
