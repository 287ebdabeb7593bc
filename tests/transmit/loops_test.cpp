// The transmit loops between the file list, the editor and the screens.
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

// Without the editor, F9 and F10 in the list go back to the list; the
// fax loop has no view files to make, Alt+G goes back too. Esc ends.
TEST_F(LoopsTest, KeysWithNothingBehindThemGoBackToTheList) {
  struct Case { uint8_t mode; const char* key; void (*loop)(); };
  for (const Case& c : {Case{27, "F10", vorda::sstv_transmit_loop}, Case{27, "F9", vorda::sstv_transmit_loop},
                        Case{4, "Alt+G", vorda::fax_transmit_loop}}) {
    SCOPED_TRACE(c.key);
    set_mode(c.mode);
    enter_loop(c.mode);
    keys_at({{0.1, c.key}, {0.2, "Esc"}});
    EXPECT_TRUE(run(c.loop));
    EXPECT_FALSE(pc::key_waiting());
    EXPECT_EQ(core.key_ch, vorda::is_fax(c.mode) ? 'Q' : 'S');
    EXPECT_EQ(core.file_context, 0);
    EXPECT_EQ(vorda::modes.reload_in_use, vorda::receive_reload());
  }
}

// The editor, once it exists, is opened by F10; when it composed a B/W
// SSTV picture (F9 left) the loop opens the B/W screen.
TEST_F(LoopsTest, TheEditorAndThenTheBwScreen) {
  static int edits;
  edits = 0;
  vorda::transmit_hooks.edit_script = [] {
    ++edits;
    vorda::open_graphics();
    core.key_ch = 0;
    core.key_scan = vorda::scan::F9;
  };
  set_mode(15);
  enter_loop(15);
  keys_at({{0.1, "F10"}, {0.3, "Q"}});
  EXPECT_TRUE(run(vorda::sstv_transmit_loop));
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(vorda::transmit.script_name, "CQ1.STX");  // the list's selection, which the editor edits
  EXPECT_EQ(core.key_ch, 'S');
  EXPECT_EQ(vorda::sstv_send.vis, 0x12);  // the B/W screen's parameters were put in force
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
