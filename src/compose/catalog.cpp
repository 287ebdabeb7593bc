#include "compose/catalog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compose/script.h"
#include "compose/viewfile.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/dosio.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"

namespace vorda {

CatalogState catalog;

namespace {

namespace graph = pc::graph;
namespace dos = pc::dos;

constexpr uint8_t kEsc = 27, kEnter = 13;
// file_context of a save that asks nothing but the name.
constexpr uint8_t kQuietSave = 150;
constexpr uint8_t kScanAltP = 25, kScanAltD = 32;

enum LoopState { chosen = 1, page_changed = 3, left = 9 };

// What one call works on. The names are copied at the start: saving a
// picture (Alt+P) lists its directory into name_list, and a cell must go
// on naming the script it shows, above all for Alt+D.
struct Browser {
  std::vector<std::string> names;  // index 0 blank, 1 .. count the list's names
  int count = 0;
  int per_page = 144;
  int view_count = 0;
  int cell_w = 53, cell_h = 40;

  int rows() const { return per_page / kCatalogColumns; }
  std::string name_at(int index) const {
    return index >= 1 && index <= count ? names[static_cast<size_t>(index)] : std::string();
  }
  bool may_page() const { return view_count >= per_page && per_page < count; }
  bool page_up_allowed() const { return may_page() && catalog.page_start >= per_page; }
  // Down only while names lie beyond this page. (Compared with one page
  // size, as a fixed bound, the third and fourth pages of 72 could never
  // be reached.)
  bool page_down_allowed() const { return may_page() && catalog.page_start + per_page <= count; }
};

void blank_last_cell() {
  const int W_ = W(), H_ = H();
  fill_bar(W_ - W_ / kCatalogColumns, H_ - H_ / kCatalogColumns, W_, H_);
}

void wait_message() {
  blank_last_cell();
  write_text_at(W() - 50, H() - 30, "PLEASE", kWhite);
  write_text_at(W() - 50, H() - 20, " WAIT", kWhite);
}

int count_view_files() {
  int n = 0;
  dos::SearchRec rec;
  for (int rc = dos::find_first(config.viewdir + "*.ST!", dos::kAnyFile & ~(dos::kDirectory | dos::kVolume), rec);
       rc == 0; rc = dos::find_next(rec))
    ++n;
  return n;
}

void empty_table() {
  for (auto& line : compose.script_text) line.clear();
}

int cell_x(const Browser& b, int column) { return column * b.cell_w; }
int cell_y(const Browser& b, int row) { return row * b.cell_h; }

void cell_rectangle(const Browser& b, int column, int row, uint16_t colour) {
  set_draw_colour(colour);
  const int x = cell_x(b, column), y = cell_y(b, row);
  graph::rectangle(x, y, x + b.cell_w - 1, y + b.cell_h - 1);
}

void help_text() {
  if (!config.RX_pic_move) return;
  const int W_ = W(), H_ = H(), x = W_ / 2 + 10;
  fill_bar(W_ / 2, H_ / 2, W_, H_);
  const char* lines[] = {"     Enter : Select picture", "    Arrows : Move select window",
                         "   Alt + D : Delete",          "   Page Up : Page Up",
                         " Page Down : Page Down",       "       F10 : Editor"};
  for (int i = 0; i < 6; ++i) write_text_at(x, H_ / 2 + 10 * (i + 1), lines[i], kWhite);
}

void frame_and_text(const Browser& b) {
  CatalogState& cs = catalog;
  cell_rectangle(b, cs.framed_column, cs.framed_row, kBlack);
  cell_rectangle(b, cs.column, cs.row, kWhite);
  cs.framed_column = cs.column;
  cs.framed_row = cs.row;
  if (!config.RX_pic_move) return;
  const int W_ = W(), H_ = H();
  const std::string& name = file_list_state.selection;
  fill_bar(W_ / 2, H_ / 2 + 80, W_, H_);
  write_text_at(W_ / 2 + 5, H_ / 2 + 80, "TX-EDITOR TEXT: " + cut_to(name, 20), kYellow);
  // The script's own directory: the SSTV scripts of the B/W modes lie in
  // another one than those of the colour modes.
  const std::string path = tx_mode_directory() + name;
  dosio::TextReader r;
  if (name.empty() || !dos::exists(path) || !dosio::open_text(r, path)) return;
  std::string line;
  for (int i = 0; i < static_cast<int>(kScriptLines) && dosio::read_line(r, line, kScriptLineLength); ++i)
    write_text_at(W_ / 2 + 5, H_ / 2 + 90 + 10 * i, line, kGreen);
  dosio::close_text(r);
}

void cross(const Browser& b) {
  const int x = cell_x(b, catalog.column), y = cell_y(b, catalog.row);
  set_draw_colour(kWhite);
  graph::line(x, y, x + b.cell_w - 1, y + b.cell_h - 1);
  graph::line(x + b.cell_w - 1, y, x, y + b.cell_h - 1);
}

void take_cell_name(const Browser& b) {
  const CatalogState& cs = catalog;
  file_list_state.selection = b.name_at(cs.position[static_cast<size_t>(cs.row * kCatalogColumns + cs.column)]);
}

// PgUp and PgDn, in the selection loop and while a page is drawn.
bool turn_page(const Browser& b) {
  if (core.key_ch != 0) return false;
  if (core.key_scan == scan::PgUp && b.page_up_allowed()) {
    catalog.page_start = static_cast<uint16_t>(catalog.page_start - b.per_page);
    return true;
  }
  if (core.key_scan == scan::PgDn && b.page_down_allowed()) {
    catalog.page_start = static_cast<uint16_t>(catalog.page_start + b.per_page);
    return true;
  }
  return false;
}

LoopState selection_loop(const Browser& b) {
  CatalogState& cs = catalog;
  help_text();
  take_cell_name(b);
  frame_and_text(b);
  for (;;) {
    read_key();
    const uint8_t c = core.key_ch, k = core.key_scan;
    if (c == kEsc || c == 'q' || c == 'Q') return left;
    if (turn_page(b)) return page_changed;
    if (c == 0) {
      if (k == scan::Left && cs.column > 0) --cs.column;
      if (k == scan::Right && cs.column < kCatalogColumns - 1) ++cs.column;
      if (k == scan::Up && cs.row > 0) --cs.row;
      if (k == scan::Down && cs.row < kCatalogColumns - 1 && cs.row < b.rows() - 1) ++cs.row;
      if (k == kScanAltP) {
        // A quiet save of the whole screen; the callers' context comes back
        // so that the list they open next keeps its own menu.
        const uint8_t context = core.file_context;
        core.file_context = kQuietSave;
        save_picture(0, 0, 640, 480);
        core.file_context = context;
      }
      if (k == kScanAltD) {
        take_cell_name(b);
        EraseResult r = erase_transmit_picture(tx_mode_directory(), file_list_state.selection);
        if (r.file || r.view) cross(b);
        help_text();
      }
      if (k == scan::F10) {
        core.key_scan = kListEdit;
        take_cell_name(b);
        return chosen;
      }
    }
    if (c == kEnter) {
      core.key_ch = 0;
      core.key_scan = kListSelected;
      take_cell_name(b);
      return chosen;
    }
    take_cell_name(b);
    frame_and_text(b);
  }
}

}  // namespace

void catalog_browser(uint16_t start) {
  CatalogState& cs = catalog;
  Browser b;
  b.count = static_cast<int>(std::min<size_t>(file_list_state.count, kListedFiles));
  b.names.assign(saving.name_list.begin(), saving.name_list.begin() + b.count + 1);
  b.per_page = std::clamp<int>(core.catalog_page_size, kCatalogColumns, 144) / kCatalogColumns * kCatalogColumns;
  b.cell_w = W() / kCatalogColumns;
  b.cell_h = H() / kCatalogColumns;
  cs.row = std::min(cs.row, b.rows() - 1);
  cs.framed_row = std::min(cs.framed_row, b.rows() - 1);

  if (!graph::active()) open_graphics();
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  wait_message();
  b.view_count = count_view_files();
  cs.page_start = start;

  LoopState state = page_changed;
  while (state == page_changed) {
    // A page with fewer thumbnails than the one before must not keep the
    // old ones in its empty cells.
    fill_bar(0, 0, W() - 1, b.rows() * b.cell_h - 1);
    if (config.RX_pic_move && core.second_mode > 16)
      show_screen_image(0, 240, 1);
    else
      wait_message();

    cs.position.fill(0);
    int k = 0;
    bool cancelled = false, turned = false;
    for (int j = 0; k < b.per_page && !cancelled && !turned; ++j) {
      const int index = cs.page_start + j;
      if (index > b.count) break;
      const std::string name = b.name_at(index);
      file_list_state.selection = name;
      empty_table();
      if (pc::key_waiting()) {
        read_key();
        if (core.key_ch == kEsc) cancelled = true;
        turned = turn_page(b);
        if (cancelled || turned) break;
      }
      if (name.empty()) continue;
      const std::string view = config.viewdir + view_file_name(name);
      if (read_view_file(view, static_cast<int16_t>(cell_x(b, k % kCatalogColumns)),
                         static_cast<int16_t>(cell_y(b, k / kCatalogColumns)), kCatalogColumns)) {
        cs.position[static_cast<size_t>(k)] = static_cast<uint16_t>(index);
        ++k;
      }
    }
    if (turned) continue;
    // Nothing to choose from on this page: back to the list.
    if (k == 0) {
      state = left;
      break;
    }
    if (k < b.per_page) blank_last_cell();
    state = selection_loop(b);
    if (state == chosen) {
      const std::string path = tx_mode_directory() + file_list_state.selection;
      const bool there = !file_list_state.selection.empty() && dos::exists(path);
      if (!there)
        state = page_changed;
      else if (core.key_scan == scan::F10)
        read_script_file(path);
    }
  }
  if (state == left) {
    file_list_state.selection.clear();
    core.abort_flag = true;
    core.key_scan = scan::F1;
  }
  core.key_ch = 0;
  core.key_extended = true;
}

}  // namespace vorda
