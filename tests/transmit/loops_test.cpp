// The transmit loops between the file list, the editor and the screens.
#include "compose/script.h"
#include "files/filelist.h"
#include "transmit/screens_fixture.h"
#include "transmit/sstv_send.h"

namespace transmit_test {
namespace {

using vorda::core;
using vorda::scan::F1;

class LoopsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    vorda::test::write_host_text(dir / "CQ1.STX", "1;255;256;0;0;CQ\r\n");
  }
  // The dispatcher's F10 family leaves F1 pending.
  static void enter_loop(uint8_t mode) {
    core.key_ch = 0;
    core.key_scan = F1;
    core.file_context = 1;
    core.second_mode = mode;
  }
};

// F9 and F10 in the list open the editor, whose Esc leads back to the
// list; the fax loop has no view files to make, Alt+G goes back too. Esc
// in the list ends.
TEST_F(LoopsTest, KeysThatLeadBackToTheList) {
  struct Case {
    uint8_t mode;
    std::vector<std::pair<double, std::string>> keys;
    void (*loop)();
  };
  for (const Case& c : {Case{27, {{0.1, "F10"}, {0.2, "Esc"}, {0.3, "Esc"}}, vorda::sstv_transmit_loop},
                        Case{27, {{0.1, "F9"}, {0.2, "Esc"}, {0.3, "Esc"}}, vorda::sstv_transmit_loop},
                        Case{4, {{0.1, "F9"}, {0.2, "Esc"}, {0.3, "Esc"}}, vorda::fax_transmit_loop},
                        Case{4, {{0.1, "Alt+G"}, {0.2, "Esc"}}, vorda::fax_transmit_loop}}) {
    SCOPED_TRACE(c.keys.front().second + " in mode " + std::to_string(c.mode));
    set_mode(c.mode);
    enter_loop(c.mode);
    keys_at(c.keys);
    EXPECT_TRUE(run(c.loop));
    EXPECT_FALSE(pc::key_waiting());
    EXPECT_EQ(core.key_ch, vorda::is_fax(c.mode) ? 'Q' : 'S');
    EXPECT_EQ(core.file_context, 0);
    EXPECT_EQ(vorda::modes.reload_in_use, vorda::receive_reload());
  }
}

// F10 opens the editor on the chosen script; when it composed a B/W SSTV
// picture (F9 left) the loop opens the B/W screen.
TEST_F(LoopsTest, TheEditorAndThenTheBwScreen) {
  set_mode(15);
  enter_loop(15);
  keys_at({{0.1, "F10"}, {0.3, "F9"}, {0.6, "Q"}});
  EXPECT_TRUE(run(vorda::sstv_transmit_loop));
  EXPECT_EQ(vorda::compose.script_text[1], "1;255;256;0;0;CQ");
  EXPECT_EQ(vorda::transmit.script_name, "CQ1.STX");  // the list's selection, which the editor edits
  EXPECT_EQ(core.key_ch, 'S');
  EXPECT_EQ(vorda::sstv_send.vis, 0x12);  // the B/W screen's parameters were put in force
}

// The contest keys' unattended choice belongs to the loop that asked for
// it. One that ends before the list took it (the list of F10 leads to the
// catalog, here one without view files, which ends the loop) must not
// leave the next loop's list choosing, and the B/W screen sending, on its
// own.
TEST_F(LoopsTest, AnUnusedAutomaticSelectEndsWithTheLoop) {
  for (void (*loop)() : {vorda::sstv_transmit_loop, vorda::fax_transmit_loop}) {
    const uint8_t mode = loop == vorda::fax_transmit_loop ? 4 : 15;
    set_mode(mode);
    enter_loop(mode);
    core.file_context = 255;
    vorda::file_list_state.auto_select = true;
    EXPECT_TRUE(run(loop));
    EXPECT_FALSE(vorda::file_list_state.auto_select) << int{mode};
  }
}

// A number without transmit parameters of its own (25, the transmit-only
// numbers) sends with those of the colour mode before it, M1 at first.
TEST_F(LoopsTest, ColourNumbersWithoutParametersTakeTheModeBefore) {
  set_mode(25);
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_TRUE(shows(400, 110, "VIS hex code ..:   $AC"));
  set_mode(28);
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  set_mode(40);
  EXPECT_FALSE(run(vorda::colour_sstv_screen));
  EXPECT_TRUE(shows(400, 110, "VIS hex code ..:   $3C"));
}

}  // namespace
}  // namespace transmit_test
