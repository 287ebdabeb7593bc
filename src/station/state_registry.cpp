#include "station/state_registry.h"

#include "compose/catalog.h"
#include "compose/editor.h"
#include "compose/interpreter.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/filelist.h"
#include "files/gif.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "receive/common.h"
#include "receive/fax_colour.h"
#include "receive/sstv_bw.h"
#include "receive/sstv_colour.h"
#include "receive/sstv_modem.h"
#include "receive/wxsat.h"
#include "tools/picture_tools.h"
#include "transmit/fax_send.h"
#include "transmit/screens.h"
#include "transmit/sstv_send.h"
#include "viewers/document.h"
#include "viewers/movie.h"
#include "viewers/show.h"

namespace vorda {

namespace {

constexpr StatePart kProgramState[] = {
    // core: what every part shares.
    {"core", "config", [] { config.reset(); }},
    {"core", "core", [] { core.reset(); }},
    {"core", "modes", [] { modes.reset(); }},
    {"core", "screen", [] { screen.reset(); }},
    {"core", "line_key", [] { line_key = LineKey{}; }},
    {"core", "random_state", [] { random_state.reset(); }},
    // input: the interface drivers and the tone generator.
    {"input", "sampling", [] { sampling.reset(); }},
    {"input", "hamcom", [] { hamcom.reset(); }},
    {"input", "clocks", [] { clocks.reset(); }},
    {"input", "detect", [] { detect.reset(); }},
    {"input", "tones", [] { tones.reset(); }},
    // files: saving, the BMP code and the file list.
    {"files", "saving", [] { saving.reset(); }},
    {"files", "bmp", [] { bmp.reset(); }},
    {"files", "gif_state", [] { gif_state.reset(); }},
    {"files", "file_list_state", [] { file_list_state.reset(); }},
    // compose: the composer's cursor, script table and picture name, the
    // seam to the colour transmit screens, the catalog browser's page and
    // cell, and the script editor's insert flag and place.
    {"compose", "compose", [] { compose.reset(); }},
    {"compose", "compose_screens", [] { compose_screens.reset(); }},
    {"compose", "catalog", [] { catalog.reset(); }},
    {"compose", "editor", [] { editor.reset(); }},
    // viewers: the picture show, the weather movie, the document viewer.
    {"viewers", "picture_show", [] { picture_show.reset(); }},
    {"viewers", "movie", [] { movie.reset(); }},
    {"viewers", "document", [] { document.reset(); }},
    // transmit: the engines' parameters and the fax banner, the transmit
    // screens and their seams to the editor and the window tool.
    {"transmit", "sstv_send", [] { sstv_send.reset(); }},
    {"transmit", "fax_send", [] { fax_send.reset(); }},
    {"transmit", "transmit", [] { transmit.reset(); }},
    {"transmit", "transmit_hooks", [] { transmit_hooks.reset(); }},
    // tools: the loaded picture, the kept window and the overlay's cursor.
    {"tools", "picture_tools_state", [] { picture_tools_state.reset(); }},
    // receive: the receive screens.
    {"receive", "rx", [] { rx.reset(); }},
    {"receive", "sstv_bw", [] { sstv_bw.reset(); }},
    {"receive", "sstv_settings", [] { sstv_settings.reset(); }},
    {"receive", "sstv_colour", [] { sstv_colour.reset(); }},
    {"receive", "sstv_modem", [] { sstv_modem.reset(); }},
    {"receive", "fax_colour", [] { fax_colour.reset(); }},
    {"receive", "wxsat", [] { wxsat.reset(); }},
};

}  // namespace

std::span<const StatePart> program_state_parts() { return kProgramState; }

void reset_program_state() {
  for (const StatePart& p : kProgramState) p.reset();
}

}  // namespace vorda
