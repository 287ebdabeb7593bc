// The program-wide reset: every struct of the table back to its start-up value.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compose/editor.h"
#include "core/config.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "receive/common.h"
#include "receive/wxsat.h"
#include "station/main.h"
#include "station/state_registry.h"
#include "transmit/screens.h"
#include "viewers/show.h"

namespace {

TEST(ProgramState, OneResetPutsEveryLayerBack) {
  vorda::config.call = "OZ1ABC";
  vorda::core.mode = 27;
  vorda::core.autosave_done = true;
  vorda::modes.reload_in_use = 1234;
  vorda::random_state.seed = 99;
  vorda::sampling.level = 17;
  vorda::tones.partner_count = 3;
  vorda::saving.last_saved_call = "X";
  vorda::rx.gray = 5;
  vorda::transmit.script_name = "A.STX";
  vorda::picture_show.layout = 36;
  vorda::wxsat.line_counter = 40;
  vorda::transmit_hooks.window_tool = [](int16_t, int16_t, int16_t, int16_t) {};
  vorda::editor.insert = true;

  vorda::reset_program_state();

  EXPECT_EQ(vorda::config.call, vorda::Config{}.call);
  EXPECT_EQ(vorda::core.mode, 0);
  EXPECT_FALSE(vorda::core.autosave_done);
  EXPECT_EQ(vorda::modes.reload_in_use, 0);
  EXPECT_EQ(vorda::random_state.seed, 0u);
  EXPECT_EQ(vorda::sampling.level, 0);
  EXPECT_EQ(vorda::tones.partner_count, 0);
  EXPECT_EQ(vorda::saving.last_saved_call, "");
  EXPECT_EQ(vorda::rx.gray, 0);
  EXPECT_EQ(vorda::transmit.script_name, "");
  EXPECT_EQ(vorda::picture_show.layout, 0);
  EXPECT_EQ(vorda::wxsat.line_counter, 1);
  EXPECT_FALSE(vorda::transmit_hooks.window_tool);
  EXPECT_FALSE(vorda::editor.insert);
}

TEST(ProgramState, EachPartNamedOnceUnderAFolderInLayerOrder) {
  const std::string layers[] = {"core", "input", "files", "compose", "viewers",
                                "transmit", "tools", "receive", "station"};
  std::set<std::string> names;
  size_t layer = 0;
  for (const vorda::StatePart& p : vorda::program_state_parts()) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(names.insert(p.name).second) << "listed twice";
    while (layer < std::size(layers) && layers[layer] != p.owner) ++layer;
    EXPECT_LT(layer, std::size(layers)) << p.owner << " out of order or unknown";
    EXPECT_NE(p.reset, nullptr);
  }
}

}  // namespace
