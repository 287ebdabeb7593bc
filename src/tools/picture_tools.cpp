#include "tools/picture_tools.h"

#include "compose/script.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/bmp.h"
#include "files/filelist.h"
#include "files/gif.h"
#include "pc/graph.h"
#include "tools/adjustments.h"
#include "tools/tool_screen.h"
#include "transmit/aids.h"

namespace vorda {

PictureToolsState picture_tools_state;

namespace graph = pc::graph;
namespace ts = tools_screen;

namespace {

[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("picture_tools", [] {
    const PictureToolsState& s = picture_tools_state;
    return "loaded_picture=" + s.loaded_name + "\nloaded_path=" + s.loaded_path +
           "\npicture_state=" + std::to_string(s.picture_state) + "\nkept_window=" +
           std::to_string(s.window_left) + "," + std::to_string(s.window_top) + "," +
           std::to_string(s.window_right) + "," + std::to_string(s.window_bottom) +
           "\noverlay_cursor=" + std::to_string(s.cursor_x) + "," + std::to_string(s.cursor_y) + "\n";
  });
  return true;
}();

constexpr uint8_t kScanAltE = 18, kScanAltR = 19, kScanAltT = 20, kScanAltP = 25, kScanAltA = 30,
                  kScanAltF = 33, kScanAltK = 37, kScanAltC = 46;
constexpr char kLeftQuotes = static_cast<char>(174), kRightQuotes = static_cast<char>(175);

// Which tools a mode gets.
bool has_fax_tools(uint8_t m) { return is_bw_fax(m) || is_geostationary(m); }  // 1..7
bool has_turned_views(uint8_t m) {  // the colour SSTV screens' modes, 25..30
  const ScreenKind k = screen_for_mode(m);
  return k == ScreenKind::colour_sstv || k == ScreenKind::colour_sstv_modem;
}
// GIF pictures are drawn in mode 4 and from the colour numbers on.
bool draws_gif(uint8_t m) { return m == 4 || m >= 17; }

void clear_key() {
  core.key_ch = 0;
  core.key_scan = 0;
}

// A cut-out tool run as a receive-side save: the receive directory of the
// mode, whatever the file list or a transmit screen left set.
template <class Tool>
void as_receive_save(Tool tool) {
  const uint8_t context = core.file_context;
  const bool override_on = core.tx_pictures_override;
  core.file_context = 0;
  core.tx_pictures_override = false;
  tool();
  core.file_context = context;
  core.tx_pictures_override = override_on;
}

// The chosen picture onto the screen. The path is set only for a picture
// that was drawn, so a later turn never brings back an older picture.
void draw_loaded(uint8_t special) {
  PictureToolsState& s = picture_tools_state;
  s.loaded_path.clear();
  const std::string& name = s.loaded_name;
  // The list hands back a name of the folder it showed (which its "/" and
  // "-" keys may have changed).
  const std::string path = cut_to(file_list_state.directory + name, 50);
  if (contains(name, ".GIF") && draws_gif(core.mode)) {
    s.loaded_path = path;
    if (!show_gif(0, 0, s.loaded_path)) dismiss_gif_message();
    // A GIF picture cannot be drawn turned later.
    s.loaded_name.clear();
    s.loaded_path.clear();
  } else if (contains(name, ".BMP") || contains(name, "_")) {
    s.loaded_path = path;
    open_graphics();
    show_bmp(0, 0, bmp_copy, s.loaded_path, special);
  }
}

void help_lines() {
  const uint8_t m = core.mode;
  const int w = W(), h = H();
  const int cx = graph::max_x() / 2;
  if (m > 7) {
    fill_bar(0, h - 25, 320, h, kBlack);
    std::string line = "Press any key to continue";
    if (m > 25)
      line = std::string("<") + kLeftQuotes + "> key rotate 270 deg.   " + line + "    <" + kRightQuotes +
             "> key rotate 90 deg.";
    ts::write_centred(cx, h - 20, line, kStatusGreen);
    if (m > 8) ts::write_centred(cx, h - 10, "<Alt>+<K> make windows", kStatusGreen);
    return;
  }
  const bool geo = is_geostationary(m);
  fill_bar(0, h - 30, w, h, kBlack);
  ts::write_centred(cx, h - 30,
                    geo ? "Press any key to continue    <Alt>+<K> make windows   <Alt>+<F> Fill MAP color"
                        : "Press any key to continue              <Alt>+<K> make windows",
                    kStatusGreen);
  ts::write_centred(cx, h - 20,
                    geo ? "<Alt>+<E> enchange picture  <Alt>+<R> rotate picture  <Alt>+<C> Make postiion"
                        : "<Alt>+<E> enchange picture          <Alt>+<R> rotate picture",
                    kStatusGreen);
  ts::write_centred(cx, h - 10, "<Alt>+<T> insert text in pictures        <Alt>+<I> dump picture on disk",
                    kStatusGreen);
}

// The lines the fax tools put back after every key.
void fax_key_lines() {
  const int w = W(), h = H();
  const int cx = graph::max_x() / 2;
  fill_bar(0, h - 30, w, h, kBlack);
  ts::write_centred(cx, h - 30, "Press any key to continue", kStatusGreen);
  ts::write_centred(cx, h - 20, "<Alt>+<E> enchange picture          <Alt>+<R> rotate picture", kStatusGreen);
  ts::write_centred(cx, h - 10, "<Alt>+<T> insert text in picture          <Alt>+<I> dump picture on disk",
                    kStatusGreen);
}

// PageUp: the enlargement of the transmit screens over the window, with
// its texts and without its wait for a key at the end.
void enlarge() {
  picture_tools_state.picture_state = kPictureZooming;
  zoom_window(0, 0, 320, 240, false);
}

// The colour SSTV tools, until a key that is not theirs.
void turned_view_tools() {
  ts::write_centred(W() / 2, H() - 30, "PRESS <PageUp> KEY TO ZOOM PICTURE", kStatusGreen);
  for (;;) {
    read_key();
    const uint8_t s = core.key_ch == 0 ? core.key_scan : 0;
    if (s == scan::Left || s == scan::Right || s == scan::CtrlLeft || s == scan::CtrlRight) {
      rotate_quarter();
      fill_bar(0, 0, W() / 2 + 15, H() - 35, kBlack);
      // The key that ends the view is the dispatcher's.
      read_key();
      return;
    }
    if (s == scan::PgUp) {
      enlarge();
      core.key_ch = kKeyConsumed;
      continue;
    }
    if (s == kScanAltK) {
      as_receive_save([] { window_tool(0, 0, 320, 239); });
      // The key that ended the window tool was the window tool's.
      clear_key();
      return;
    }
    if (s == kScanAltP) continue;
    return;
  }
}

void save_half_picture() {
  const int w = W(), h = H();
  put_half_size(0, 0, 320, 226);
  fill_bar(320, 0, w, h - 31, kBlack);
  fill_bar(0, 226, w, h - 31, kBlack);
  if (is_geostationary(core.mode))
    ts::save_shown(0, 0, 225, 225);
  else
    ts::save_shown(0, 0, 320, 225);
}

// One key of the fax tools; true when the tools go on with the next key.
bool fax_tool_key() {
  PictureToolsState& st = picture_tools_state;
  const bool geo = is_geostationary(core.mode);
  read_key();
  const uint8_t s = core.key_ch == 0 ? core.key_scan : 0;
  switch (s) {
    case kScanAltR:
      core.file_context = 0;
      // No path after a GIF picture or a file that was not drawn: nothing to turn.
      if (!st.loaded_path.empty()) show_bmp(0, 0, bmp_copy, st.loaded_path, kBmpTurned);
      core.key_ch = kKeyConsumed;
      break;
    case kScanAltF:
      if (geo)
        map_overlay();
      else
        map_colours();
      core.key_ch = kKeyConsumed;
      break;
    case kScanAltE:
    case kScanAltA:
      gray_range(0, 0, static_cast<int16_t>(W()), static_cast<int16_t>(H()));
      core.key_ch = kKeyConsumed;
      break;
    case kScanAltT:
      insert_text();
      core.key_ch = kKeyConsumed;
      break;
    case scan::AltI:
      core.file_context = 0;
      ts::save_shown(0, 0, geo ? 400 : W(), H() - 30);
      clear_key();
      break;
    case kScanAltK:
      as_receive_save([] {
        const PictureToolsState& kept = picture_tools_state;
        window_tool(kept.window_left, kept.window_top, kept.window_right, kept.window_bottom);
      });
      core.key_ch = 'L';
      break;
    case kScanAltC:
      if (!geo) break;
      as_receive_save([] { cross_tool(); });
      core.key_ch = 'L';
      break;
    case kScanAltP:
      save_half_picture();
      clear_key();
      break;
    case scan::PgUp:
      enlarge();
      core.key_ch = kKeyConsumed;
      break;
    default: break;
  }
  fax_key_lines();
  return core.key_ch == kKeyConsumed;
}

}  // namespace

void forget_loaded_picture() {
  picture_tools_state.loaded_name.clear();
  picture_tools_state.picture_state = 0;
}

void clear_picture_state() { picture_tools_state.picture_state = 0; }

void picture_tools(uint8_t special) {
  PictureToolsState& st = picture_tools_state;
  for (;;) {
    close_graphics();
    // The flag tells of this choice and this drawing only: a choice
    // cancelled earlier must not end the tools after this one.
    core.abort_flag = false;
    file_list_state.pattern = "*.*";
    file_list(core.mode, compose.script_text);
    st.loaded_name = cut_to(file_list_state.selection, 50);
    if (st.loaded_name == "*") return;
    open_graphics();
    draw_loaded(special);

    const uint8_t m = core.mode;
    for (bool more = true; more;) {
      core.tx_pictures_override = false;
      help_lines();
      if (has_turned_views(m) && !core.abort_flag) {
        turned_view_tools();
        more = false;
      } else if (core.abort_flag) {
        more = false;
      } else if (!has_fax_tools(m)) {
        // Only the picture: the key that ends the look is the dispatcher's.
        read_key();
        more = false;
      } else {
        more = fax_tool_key();
      }
    }

    st.picture_state = 0;
    st.loaded_name.clear();
    if (core.key_ch == kKeyConsumed) core.key_ch = kKeyRedraw;
    if (core.key_ch != 'L' && core.key_ch != 'l') return;
  }
}

}  // namespace vorda
