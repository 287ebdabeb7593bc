// The window tool and the cross tool: cutting a window out of the screen
// and saving it at full or half size.
#include <algorithm>

#include "core/screen.h"
#include "core/state.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "tools/marker.h"
#include "tools/picture_tools.h"
#include "tools/tool_screen.h"

namespace vorda {

namespace graph = pc::graph;
namespace ts = tools_screen;

namespace {

constexpr uint8_t kSpace = ' ';
constexpr uint8_t kScanAltP = 25;
constexpr uint8_t kShiftKeys = 0x03;  // either Shift in the BIOS keyboard flags
constexpr char kOneHalf = static_cast<char>(171);

// The P key has the same scan code with and without Alt; the character 0 is what tells Alt+P from
// a typed p.
bool alt_key(uint8_t ch, uint8_t scan_code, uint8_t which) { return ch == 0 && scan_code == which; }

}  // namespace

// Takes every second pixel of every second row and writes the result from (0, 0) on. Source and
// target may overlap: each row is read whole before it is written, and for top >= 0 target row j
// never lies below source row top + 2j, so no row is overwritten before its turn.
void put_half_size(int left, int top, int pixels, int rows) {
  for (int j = 0; j < rows; ++j) {
    // The last pixel taken is at index 2 × (pixels − 1), so 2 × pixels − 1 are enough: 201 pixels
    // need 401.
    const std::vector<uint16_t> source = ts::read_row(left, top + 2 * j, 2 * pixels - 1);
    std::vector<uint16_t> half(static_cast<size_t>(std::max(pixels, 0)));
    for (int k = 0; k < pixels; ++k) half[static_cast<size_t>(k)] = source[static_cast<size_t>(2 * k)];
    ts::put_row(0, j, half);
  }
}

// ---------------------------------------------------------------------------
// The window tool.

namespace {

struct Window {
  int left, top, right, bottom;
};

Window starting_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const uint8_t m = core.mode;
  if (is_colour_sstv(m)) return {140, 105, 180, 135};
  if (is_satellite(m)) {
    // A window handed in by the caller is used only if its left or top is above 0; with both at 0
    // the default below is taken.
    if (left > 0 || top > 0) return {left, top, right, bottom};
    return {5, 0, 400, 400};
  }
  const int w = W(), h = H();
  // A window of 80 by 60 around the middle: on a 640 by 480 screen 280, 210 to 360, 270.
  return {w / 2 - 40, h / 2 - 30, w / 2 + 40, h / 2 + 30};
}

void window_status(const Window& win, int step) {
  const int w = W(), h = H();
  fill_bar(0, h - 20, w, h, kBlack);
  ts::write_at(0, h - 10,
               "Upper left: " + ts::field(win.left, 3) + "x" + ts::field(win.top, 3) + "    " +
                   "Lower right: " + ts::field(win.right, 3) + "x" + ts::field(win.bottom, 3) +
                   "    Windows size: " + ts::field(win.right - win.left, 4) + "x" +
                   ts::field(win.bottom - win.top, 4),
               kWhite);
  fill_bar(w - 10, h - 10, w, h, kBlack);
  ts::write_at(w - 57, h - 10, "Fact: " + std::to_string(step), kWhite);
}

// Alt+P of the window tool: the window at half size in the top-left corner,
// the rest of the picture area black, and that corner saved.
void save_half_window(const Window& win) {
  const int w = W(), h = H();
  const int half_w = (win.right - win.left) / 2, half_h = (win.bottom - win.top) / 2;
  // half_w and half_h are the last column and row of the copy, hence one more of each is asked
  // for. A window from 5 to 400 gives half_w 197, so 198 columns, 0 to 197.
  put_half_size(win.left, win.top, half_w + 1, half_h + 1);
  fill_bar(half_w, 0, w, h - 31, kBlack);
  // From the row below the last one copied: the copy's bottom row is part
  // of the saved picture.
  fill_bar(0, half_h + 1, w, h - 31, kBlack);
  ts::save_shown(0, 0, half_w, half_h);
}

}  // namespace

void window_tool(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const int w = W(), h = H();
  int step = is_geostationary(core.mode) ? 1 : 5;
  fill_bar(0, h - 30, w, h, kBlack);
  Window win = starting_window(left, top, right, bottom);

  // The help comes before the frame, so that a frame reaching into the
  // status area is taken away over the help it was drawn on.
  fill_bar(0, h - 31, w, h, kBlack);
  ts::write_at(0, h - 30,
               std::string("Home: pos 0,0   End: pos 400,400    aI: Save window    aP: Save window in ") +
                   kOneHalf + " size",
               kWhite);
  const int cx = graph::max_x() / 2;
  ts::write_centred(cx, h - 20, "Make windows upper left corner with shift + arrowkey", kWhite);
  ts::write_centred(cx, h - 10, "Make windows lower right corner with normal arrowkey", kWhite);
  Marker frame;
  draw_marker(frame, frame_points(win.left, win.top, win.right, win.bottom), 0xFFFF);

  for (;;) {
    read_key_extended();
    const uint8_t ch = core.key_ch, sc = core.key_scan;
    // The frame has to be gone before a key is acted on, since the save branches work on the
    // screen's pixels and would store the frame with the picture.
    take_away(frame);
    if (ts::ends_marker_tool(ch, sc)) break;
    const bool geostationary = is_geostationary(core.mode);
    if (sc == scan::Home && geostationary) {
      win.left = win.top = 0;
    } else if (sc == scan::End && geostationary) {
      win.right = win.bottom = 400;
    } else if (ch == kSpace) {
      step = step == 1 ? 5 : 1;
    } else if (alt_key(ch, sc, scan::AltI)) {
      ts::save_shown(win.left, win.top, win.right, win.bottom);
      break;
    } else if (alt_key(ch, sc, kScanAltP)) {
      save_half_window(win);
      break;
    } else if ((pc::shift_flags() & kShiftKeys) != 0) {
      // The upper left corner stops at the screen's edge and at the lower right corner: with a
      // step of 5, left moves from 5 to 0 but not from 4, and right − step >= left keeps it from
      // passing right.
      if (sc == scan::Left && win.left >= step) win.left -= step;
      else if (sc == scan::Right && win.right - step >= win.left) win.left += step;
      else if (sc == scan::Up && win.top >= step) win.top -= step;
      else if (sc == scan::Down && win.bottom - step >= win.top) win.top += step;
    } else {
      if (sc == scan::Left && win.right >= win.left) win.right -= step;
      else if (sc == scan::Right && win.right <= w) win.right += step;
      else if (sc == scan::Up && win.bottom >= win.top) win.bottom -= step;
      else if (sc == scan::Down && win.bottom <= h) win.bottom += step;
    }
    // The status is written while the frame is away. In the other order the frame would remember
    // the old status pixels and take_away would bring them back.
    window_status(win, step);
    draw_marker(frame, frame_points(win.left, win.top, win.right, win.bottom), 0xFFFF);
  }
  PictureToolsState& s = picture_tools_state;
  // Each way out of the loop ends here, so the window is kept after a save as well as after a
  // plain exit.
  s.window_left = static_cast<int16_t>(win.left);
  s.window_top = static_cast<int16_t>(win.top);
  s.window_right = static_cast<int16_t>(win.right);
  s.window_bottom = static_cast<int16_t>(win.bottom);
}

// ---------------------------------------------------------------------------
// The cross tool.

Cutout cross_cutout(int x, int y) {
  // Left and top are held at 0, right and bottom are not limited. The tool's first position, 220,
  // 368, gives 20, 6 to 420, 400.
  return {std::max(x - 200, 0), std::max(y - 362, 0), x + 200, y + 32};
}

namespace {

constexpr int kCrossSpacing = 117;

std::vector<MarkerPoint> three_crosses(int x, int y) {
  std::vector<MarkerPoint> all;
  // One cross spans 100 pixels, from 10 left of its centre to 89 right of it, so a spacing of 117
  // leaves 17 free columns between neighbours.
  for (int dx : {-kCrossSpacing, 0, kCrossSpacing}) {
    const std::vector<MarkerPoint> one = cross_points(x + dx, y);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

}  // namespace

void cross_tool() {
  const int w = W(), h = H();
  int step = 1;
  int x = 220, y = 368;
  fill_bar(0, h - 31, w, h, kBlack);
  const int cx = graph::max_x() / 2;
  ts::write_centred(cx, h - 30, std::string("aI: Save window    aP: Save window in ") + kOneHalf + " size",
                    kWhite);
  ts::write_centred(cx, h - 10, "Make position with normal arrowkey", kWhite);
  Marker crosses;
  draw_marker(crosses, three_crosses(x, y), 0x7FFF);
  for (;;) {
    read_key_extended();
    const uint8_t ch = core.key_ch, sc = core.key_scan;
    take_away(crosses);
    if (ts::ends_marker_tool(ch, sc)) break;
    if (ch == kSpace) step = step == 1 ? 5 : 1;
    else if (sc == scan::Left && x >= 2 * step) x -= step;
    else if (sc == scan::Right && x <= 450) x += step;
    else if (sc == scan::Up && y >= 2 * step) y -= step;
    else if (sc == scan::Down && y <= 450) y += step;
    // Worked out after the move, so the save branches use the current position.
    const Cutout cut = cross_cutout(x, y);
    if (alt_key(ch, sc, scan::AltI)) {
      ts::save_shown(cut.left, cut.top, cut.right, cut.bottom);
      break;
    }
    if (alt_key(ch, sc, kScanAltP)) {
      // Both end rows count: at the first position (400 − 6) / 2 + 1 = 198 rows, 0 to 197.
      const int rows = (cut.bottom - cut.top) / 2 + 1;
      put_half_size(cut.left, cut.top, 201, rows);
      fill_bar(200, 0, w, h - 31, kBlack);
      fill_bar(0, rows, 201, h - 31, kBlack);
      // The saved size is fixed. When the cutout is shorter because its top was held at 0, the
      // rows below the copy are the black ones filled above.
      ts::save_shown(1, 1, 200, 197);
      break;
    }
    draw_marker(crosses, three_crosses(x, y), 0x7FFF);
  }
}

}  // namespace vorda
