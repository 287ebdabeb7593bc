/*
 * Shows the stored files of one directory on a text screen, lets the user walk through them, and
 * offers erasing, renaming and conversion before handing a choice back. file_list is the main
 * loop: each outer pass picks a directory, fills saving.name_list, draws a page and then handles
 * keys until something calls for a new listing. The cursor, count and chosen name live in
 * file_list_state, while keys arrive and leave through core.key_ch and core.key_scan. The erase
 * dialogs exist in a text and a graphics form that share one routine for the view file and the
 * pictures. That routine reads the script itself, so the script must be erased after its
 * companions.
 */
#include "files/filelist.h"

#include <algorithm>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/dosio.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

FileListState file_list_state;

namespace {

namespace text = pc::text;
namespace dos = pc::dos;
namespace graph = pc::graph;

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kScanAltR = 19, kScanAltP = 25, kScanAltD = 32, kScanAltG = 34,
                  kScanAltC = 46, kScanAltV = 47;
constexpr uint16_t kHelpColour = 0x1BE0;
// Fills the unused slots of the name list. Real names are told from these blanks by
// file_list_state.count, not by content.
const std::string kBlankEntry(10, ' ');

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// A file, or a folder: either way the name is taken.
bool name_taken(const std::string& path) {
  // The attribute value is thrown away; only the success of the lookup counts.
  uint8_t attr = 0;
  return dos::exists(path) || dos::get_attributes(path, attr) == 0;
}

// The ASCII test is needed because the plain D key reports scan code 32 as well.
bool is_alt_d() { return core.key_ch == 0 && core.key_scan == kScanAltD; }

void set_last_key(uint8_t ch, uint8_t scan_code) {
  core.key_ch = ch;
  core.key_scan = scan_code;
  core.key_extended = ch == 0;
}

// The name under the cursor, "" when the cursor stands on no name.
std::string name_under_cursor() {
  // The index is 1-based. With an empty list the cursor rests at entry 1, which is above count 0,
  // so the padding is not returned as a name.
  const int i = list_cursor_index();
  if (i < 1 || static_cast<size_t>(i) > file_list_state.count) return "";
  return saving.name_list[static_cast<size_t>(i)];
}

// --- Questions --------------------------------------------------------------

enum class Answer { yes, no, keep };

bool yes_letter(uint8_t c) { return c == 'y' || c == 'Y' || c == 'j' || c == 'J' || c == 'd' || c == 'D'; }

// A text-mode question on line 25; keys are read until an answer. Esc is a
// no only where the dialog takes it.
Answer ask_on_line_25(const std::string& question, bool esc_is_no) {
  text::textcolor(text::White);
  text::textbackground(text::Black);
  // One character short of the last column, so that the line never scrolls the list.
  text_line(1, 25, cut(question + " Y/N: N", 78));
  text::write_char(8);
  for (;;) {
    read_key();
    if (yes_letter(core.key_ch) || is_alt_d()) return Answer::yes;
    if (core.key_ch == 'n' || core.key_ch == 'N') return Answer::no;
    if (esc_is_no && core.key_ch == kEsc) return Answer::no;
  }
}

// The graphics form of the dialog: questions in the lower right quarter,
// each followed by the key that answered it.
struct GraphicsDialog {
  int x = 0, y0 = 0;

  void help(const char* a, const char* b, const char* c = nullptr) const {
    const int W_ = W(), H_ = H();
    // The bar clears the room of all three help lines, so a two-line help leaves no third line
    // from the question before. Its lower edge is held to the screen height.
    fill_bar(W_ / 2, y0 + 170, W_, std::min(H_, y0 + 200), kBlack);
    write_text_at(x, y0 + 170, a, kHelpColour);
    graph::out_text_xy(x, y0 + 180, b);
    if (c) graph::out_text_xy(x, y0 + 190, c);
  }

  // file_question: the first question, which also knows E (keep the file
  // and go on); Enter, c and C count as N there.
  Answer ask(int y, const std::string& question, bool file_question, bool esc_is_no) const {
    write_text_at(x, y, question, kWhite);
    Answer a;
    std::string echo;
    for (;;) {
      read_key();
      const uint8_t c = core.key_ch;
      if (yes_letter(c) || is_alt_d()) {
        a = Answer::yes;
        // Alt+D arrives with ASCII 0 and has no character to show, so a D is written for it.
        echo = c ? std::string(1, static_cast<char>(c)) : "D";
        break;
      }
      if (c == 'n' || c == 'N') {
        a = Answer::no;
        echo = std::string(1, static_cast<char>(c));
        break;
      }
      if (file_question && (c == kEnter || c == 'c' || c == 'C')) {
        a = Answer::no;
        // Enter has no visible character either; it and C are echoed as the N they stand for.
        echo = "N";
        break;
      }
      if (file_question && (c == 'e' || c == 'E')) {
        a = Answer::keep;
        echo = std::string(1, static_cast<char>(c));
        break;
      }
      // echo stays empty on this way out, so nothing is written after the question.
      if (esc_is_no && c == kEsc) {
        a = Answer::no;
        break;
      }
    }
    // The echo starts where the question ends, measured in the text style set at that moment.
    write_text_at(x + graph::text_width(question), y, echo, kWhite);
    return a;
  }
};

// The view file and the pictures of a script, after the file itself was
// chosen for erasing. ask(question, kind) puts each question.
enum class Asking { view, picture };

// The dialog comes in as ask, so the text and graphics forms keep the same order and the same
// protection of callsign files. The result speaks of the view file only; erased pictures are not
// reported.
template <typename Ask>
bool erase_companions(const std::string& directory, const std::string& name, Ask ask) {
  bool view_erased = false;
  const std::string view = config.viewdir + view_file_name(name);
  // The empty name is ruled out first, because view would then be the bare view directory. The
  // question is put only for a view file that exists.
  if (!name.empty() && dos::exists(view) && ask("Erase view: " + view, Asking::view) == Answer::yes) {
    dosio::erase_file(view);
    view_erased = true;
  }
  if (has(upcase_text(name), ".STX")) {
    // The paths are collected and the script closed before the first picture goes, so a script
    // that names itself can be erased inside this loop. Callers therefore check that the script
    // still exists before erasing it.
    for (const std::string& path : script_picture_paths(directory + name)) {
      // Existence is tested just before each question, so a picture listed twice is not offered
      // again once it is gone. Paths holding the callsign are passed over without a question.
      if (!dos::exists(path) || holds_callsign(path)) continue;
      if (ask("Erase picturefile: " + path, Asking::picture) == Answer::yes) dosio::erase_file(path);
    }
  }
  return view_erased;
}

// --- Listing and page -----------------------------------------------------

// Where the names come from: the caller's pattern and directory, or one of
// the two picture directories the "/" and "-" keys switch to.
enum class Source { caller, received_pictures, transmit_pictures };

// A copy of the settings that choose_directory overwrites when the list moves to a picture
// directory; file_list puts them back from here on leaving.
struct Caller {
  std::string pattern;
  uint8_t file_context;
  bool tx_pictures_override;
};

// Both picture sources force context 5, which turns off the erase, rename and conversion keys in
// file_list. They differ in their pattern, and take_cursor_name later tells them apart by it.
void choose_directory(Source source, const Caller& caller) {
  FileListState& st = file_list_state;
  switch (source) {
    case Source::received_pictures:
      st.pattern = "*.BMP";
      core.file_context = 5;
      core.tx_pictures_override = false;
      st.directory = tx_mode_directory();
      break;
    case Source::transmit_pictures:
      st.pattern = "*.*";
      core.file_context = 5;
      core.tx_pictures_override = true;
      st.directory = config.TX_billedfiler;
      break;
    case Source::caller:
      st.pattern = caller.pattern;
      core.file_context = caller.file_context;
      core.tx_pictures_override = caller.tx_pictures_override;
      st.directory = core.file_context == 0 ? mode_directory() : tx_mode_directory();
      break;
  }
}

// Keeps the cursor on a name when the list became shorter than it was.
void clamp_cursor() {
  FileListState& st = file_list_state;
  const int count = static_cast<int>(st.count);
  // The position survives between calls, so it is checked before use: the page must be a multiple
  // of 96 below 288, otherwise the list starts at the top.
  if (st.page < 0 || st.page % kListPage != 0 || st.page >= static_cast<int>(kListedFiles)) st.page = 0;
  if (st.entry < 1 || st.entry > kListPage) st.entry = 1;
  if (count == 0) {
    st.page = 0;
    st.entry = 1;
    return;
  }
  // The page is corrected before the entry, or the next line could make the entry negative. With
  // 100 names, page 192 becomes 99 / 96 * 96 = 96; then entry 10 would mean name 106 and becomes
  // 100 - 96 = 4.
  if (st.page >= count) st.page = (count - 1) / kListPage * kListPage;
  if (st.page + st.entry > count) st.entry = count - st.page;
}

// Slots past the last name hold blanks and are written like names, which keeps the four columns
// even on a short page.
void write_entry(int entry, bool under_cursor) {
  const FileListState& st = file_list_state;
  const size_t i = static_cast<size_t>(st.page + entry);
  const std::string& name = i < saving.name_list.size() ? saving.name_list[i] : kBlankEntry;
  text::textcolor(under_cursor ? text::Black : text::LightGray);
  text::textbackground(under_cursor ? text::LightGray : text::Black);
  text::gotoxy(list_column(entry), list_row(entry));
  text::write(list_display_name(name));
}

// Column 61 is the first one free: the fourth name column starts at 46 and is 15 wide.
void menu_line(int row, const char* s) {
  text::gotoxy(61, row);
  text::write(s);
}

// This only writes text. Which keys act is decided in file_list by its own test for context 5, so
// a change to a menu has to be matched there.
void draw_menu(uint8_t mode) {
  const FileListState& st = file_list_state;
  text::textcolor(text::LightGreen);
  text::textbackground(text::Black);
  if (st.count > static_cast<size_t>(kListPage)) {
    if (st.page == 0) {
      menu_line(23, " PgDn: Page down");
    } else if (st.page == kListPage) {
      menu_line(23, " PgDn: Page down");
      menu_line(24, " PgUp: Page up");
    } else {
      menu_line(23, " PgUp: Page up");
    }
  }
  const uint8_t context = core.file_context;
  const bool sstv = mode == 15 || mode == 16 || (mode >= 25 && mode <= 32);
  if (context == 1 && sstv) {
    menu_line(14, "   F9: New file");
    menu_line(15, "  F10: Edit");
    menu_line(16, "  Esc: Exit");
    menu_line(17, "Alt D: Delete");
    menu_line(18, "Alt G: Generate");
    menu_line(19, "       view files");
    menu_line(20, "Alt R: Rename");
    menu_line(21, "Alt V: View files");
    menu_line(22, "       from cursor");
  } else if (context == 1) {
    menu_line(17, "   F9: New file");
    menu_line(18, "  F10: Edit");
    menu_line(19, "  Esc: Exit");
    menu_line(20, "Alt D: Delete");
    menu_line(21, "Alt R: Rename");
  } else if (context == 5 || context == 8) {
    menu_line(21, "  Esc: Exit");
    menu_line(22, "Enter: Select");
  } else {
    menu_line(18, "  Esc: Exit");
    menu_line(19, "Alt D: Delete");
    menu_line(20, "Alt R: Rename");
    menu_line(21, "ALT C: Convert to 8");
    menu_line(22, "      or 24 bit BMP");
  }
}

// All entries are drawn plain; file_list highlights the one under the cursor at the start of its
// next key round.
void draw_page(uint8_t mode) {
  text::textcolor(text::LightGray);
  text::textbackground(text::Black);
  text::clrscr();
  for (int e = 1; e <= kListPage; ++e) write_entry(e, false);
  draw_menu(mode);
}

// The cursor's name becomes the selection; in the picture choice of a
// transmit screen it also becomes the two-line script that shows it.
void take_cursor_name(ScriptTable& table) {
  FileListState& st = file_list_state;
  const std::string name = name_under_cursor();
  if (name.empty()) return;
  st.selection = name;
  if (core.file_context != 5) return;
  for (auto& line : table) line.clear();
  // The pattern shows which picture directory is listed: "*.*" stands for the transmit pictures,
  // which keep their name as selection and get one script line. Others are selected as "#" and get
  // a second line with the callsign.
  if (st.pattern != "*.*") {
    st.selection = "#";
    // The prefix takes 7 of the 50 characters, leaving 43 for directory and name. The path follows
    // the third semicolon, where script_picture_paths looks for it.
    st.shortcut[0] = cut("#0;0;0;" + tx_mode_directory() + name, 50);
    st.shortcut[1] = cut("1;255;5;170;230; REPLAY BY " + config.call, 50);
  } else {
    st.shortcut[0] = cut("#0;0;0;" + config.TX_billedfiler + name, 50);
    st.shortcut[1].clear();
  }
  // The table counts its lines from 1, shortcut from 0.
  table[1] = st.shortcut[0];
  table[2] = st.shortcut[1];
}

// F10: the script under the cursor into the table, as the editor opens it.
// A name that is not a script of the transmit directory leaves the table
// empty rather than holding the script of an earlier call.
void read_script_into(ScriptTable& table, const std::string& name) {
  // read_script_table leaves the table alone when it fails, so the emptying has to be done here.
  if (name.empty() || !read_script_table(tx_mode_directory() + name, table))
    for (auto& line : table) line.clear();
}

}  // namespace

// ---------------------------------------------------------------------------

bool read_script_table(const std::string& dos_name, ScriptTable& table) {
  dosio::TextReader r;
  if (!dos::exists(dos_name) || !dosio::open_text(r, dos_name)) return false;
  // Emptied only after the file is open, which is what keeps the old table intact on failure;
  // lines a short script does not reach stay empty.
  for (auto& line : table) line.clear();
  std::string line;
  // The room in the table is tested before reading, so a sixteenth line is never fetched.
  for (size_t n = 1; n < table.size() && dosio::read_line(r, line, 50); ++n) table[n] = line;
  dosio::close_text(r);
  return true;
}

// Entry 24 is the last of column 1, entry 25 gives (25 - 1) / 24 = 1 and so column 16. The clamp
// keeps an entry out of range from reading past the four columns.
int list_column(int entry) { return kListColumns[std::clamp((entry - 1) / kListRows, 0, 3)]; }
int list_row(int entry) { return (entry - 1) % kListRows + 1; }
int list_cursor_index() { return file_list_state.page + file_list_state.entry; }

std::string view_file_name(const std::string& name) {
  // back() on an empty string is undefined, so the empty name is returned as it is.
  if (name.empty()) return name;
  std::string v = name;
  v.back() = '!';
  return v;
}

bool holds_callsign(const std::string& name) {
  const std::string call = upcase_text(config.call);
  // An empty callsign would be found in every name and so protect every file; it has to count as
  // no match.
  return !call.empty() && upcase_text(name).find(call) != std::string::npos;
}

std::vector<std::string> script_picture_paths(const std::string& script_path) {
  std::vector<std::string> paths;
  dosio::TextReader r;
  if (!dosio::open_text(r, script_path)) return paths;
  std::string line;
  while (dosio::read_line(r, line, 255)) {
    if (!has(line, "#") || has(line, "*")) continue;
    size_t at = 0;
    int separators = 0;
    // The step after the third semicolon is still taken, so at ends on the first character of the
    // path: for "#0;0;0;A.BMP" that is position 7.
    for (; at < line.size() && separators < 3; ++at)
      if (line[at] == ';') ++separators;
    if (separators < 3) continue;
    std::string path = line.substr(at);
    // The size, depth and turn options follow the file's extension and are
    // no part of its name.
    const std::string up = upcase_text(path);
    // npos is the largest size_t value, so min gives the extension that was found, or the earlier
    // of two. "C:\a.gif;x" has its dot at 4 and is cut to 8 characters. The position comes from
    // the upper-case copy and is used on the original, so both must have the same length.
    size_t ext = std::min(up.find(".BMP"), up.find(".GIF"));
    if (ext != std::string::npos) path = path.substr(0, ext + 4);
    if (!path.empty()) paths.push_back(path);
  }
  dosio::close_text(r);
  return paths;
}

size_t list_names(const std::string& directory, const std::string& pattern, bool* more) {
  auto& names = saving.name_list;
  // The whole list is blanked first, so a shorter listing leaves no names of the one before.
  for (auto& e : names) e = kBlankEntry;
  if (more) *more = false;
  size_t count = 0;
  dos::SearchRec rec;
  // Folders are left out: none of the callers can open one as a picture
  // or a script, and erasing one would fail.
  const uint8_t files = dos::kAnyFile & ~(dos::kDirectory | dos::kVolume);
  for (int rc = dos::find_first(directory + pattern, files, rec); rc == 0; rc = dos::find_next(rec)) {
    const std::string& name = rec.name;
    // The cast to unsigned matters: characters above 0x7F could be negative as plain char and
    // would fail the lower bound.
    const uint8_t first = name.empty() ? 0 : static_cast<uint8_t>(name[0]);
    const size_t dot = name.find('.');
    if (first < '-' || first > 0x9D || dot == std::string::npos || dot < 2) continue;
    // Tested after the name filter, so only a further acceptable name sets more. The names dropped
    // are those the search delivers last, not the last in the alphabet.
    if (count == kListedFiles) {
      if (more) *more = true;
      break;
    }
    names[++count] = cut(name, 13);
  }
  // Only the filled part is sorted. The blanks begin with a space, which sorts before every
  // accepted name, and would otherwise move to the front.
  std::sort(names.begin() + 1, names.begin() + 1 + static_cast<std::ptrdiff_t>(count));
  return count;
}

std::string list_display_name(const std::string& name) {
  std::string shown = name;
  if (has(name, "_")) {
    // Guards substr, which throws when the start lies beyond the end of a short name.
    auto part = [&](size_t from, size_t n) { return from < name.size() ? name.substr(from, n) : ""; };
    // "ABCDE_12.STX" becomes "ABCDE_ 12ST": the dot at position 8 and the last letter of the
    // extension are left out.
    shown = part(0, 6) + " " + part(6, 2) + part(9, 2);
  }
  // Pads or cuts to the full column width, so writing an entry covers whatever stood there before.
  shown.resize(15, ' ');
  return shown;
}

void too_many_files(const std::string& directory) {
  text::textcolor(text::White + text::Blink);
  text::clrscr();
  text_line(0, 10, "TOO MANY FILES IN YOUR CATALOG: " + directory);
  text_line(0, 12, "ERASE SOME OF THEN BEFORE YOUR CAN LOOK THEM ALL");
  text_line(0, 16, "Press <Enter> key to continue");
  sound(800);
  pc::delay(1500);
  nosound();
  // A key is read before the test, so an Enter still in core.key_ch from earlier does not dismiss
  // the message.
  do {
    read_key();
  } while (core.key_ch != kEnter);
  // Ends the blinking, which would otherwise carry over to the text written next.
  text::textcolor(text::White);
  text::textbackground(text::Black);
}

// False covers several outcomes: no name, a refusal, a name holding the callsign, or a script
// already erased as one of its own pictures.
bool erase_file(const std::string& directory, const std::string& name) {
  if (name.empty()) return false;
  const std::string file = directory + name;
  if (ask_on_line_25("Erase file " + name, true) != Answer::yes) return false;
  if (holds_callsign(name)) return false;
  erase_companions(directory, name, [](const std::string& q, Asking kind) {
    // Esc declines a picture but is ignored at the view question, which waits for a letter.
    return ask_on_line_25(q, kind == Asking::picture);
  });
  // A script may name itself among its pictures; then it has gone already.
  if (!dos::exists(file)) return false;
  dosio::erase_file(file);
  return true;
}

bool rename_file(const std::string& directory, const std::string& name) {
  if (name.empty() || !dos::exists(directory + name)) return false;
  text::textcolor(text::White);
  text::textbackground(text::Black);
  for (int l : {22, 24, 25}) {
    text::gotoxy(1, l);
    text::clreol();
  }
  text_line(1, 23, "Rename file " + name + "  Y/N: N");
  text::write_char(8);
  for (;;) {
    read_key();
    const uint8_t c = core.key_ch;
    // D and Alt+D are not taken as a yes here, unlike in the erase questions, and Enter accepts
    // the N shown.
    if (c == 'j' || c == 'J' || c == 'y' || c == 'Y') break;
    if (c == 'n' || c == 'N' || c == kEnter) return false;
  }
  show_cursor();
  // Esc gives up the rename instead of becoming a character of the name.
  const std::string typed = line_editor(1, 24, 15, 0, "Insert new filename: ", name, "", "\x01");
  hide_cursor();
  if (line_key.ascii == kEsc || typed == name) return false;
  const std::string fresh = upcase_text(typed);
  // A change of case alone counts as no change and ends quietly, before name_taken could meet the
  // file itself.
  if (fresh == upcase_text(name)) return false;

  // Waits for a key because file_list clears the screen as soon as the rename returns.
  auto refuse = [&](const char* why) {
    text_line(0, 23, "RENAME FILE FROM: " + name + "  TO: " + fresh);
    text_line(0, 24, why);
    text_line(0, 25, "Press any key to continue");
    text::write_char(7);
    read_key();
  };
  // The new name stays a plain name in the same directory: a drive, a
  // path, ".." or a wildcard would move or hit files the list never showed.
  if (!valid_file_name(fresh)) {
    refuse(kNameRefusedText);
    return false;
  }
  if (name_taken(directory + fresh)) {
    refuse("NEW FILENAME EXIST - TRY AGAIN WIDTH NEW NAME  !!!");
    return false;
  }
  dosio::rename_file(directory + name, directory + fresh);
  const std::string old_view = config.viewdir + view_file_name(name);
  const std::string new_view = config.viewdir + view_file_name(fresh);
  // A view file already under the new name belongs to some other file
  // (X.STX and X.STA share X.ST!): it is kept, and the old view stays too.
  if (dos::exists(old_view) && !name_taken(new_view)) dosio::rename_file(old_view, new_view);
  return true;
}

EraseResult erase_transmit_picture(const std::string& directory, const std::string& name) {
  EraseResult result;
  if (name.empty()) return result;
  const int W_ = W(), H_ = H();
  GraphicsDialog d;
  // On a 640 by 480 screen the dialog starts at x 330, with the title at y 250 and the first
  // question at y 270.
  d.x = W_ / 2 + 10;
  d.y0 = H_ / 2 + 30;
  fill_bar(W_ / 2, H_ / 2, W_, H_, kBlack);
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  write_text_at(W_ / 2 + 10, H_ / 2 + 10, "ERASE TRANSMITTINGPICTURE", kWhite);

  d.help("Y: Delete \"STX\" file and continiue", "N: EXIT this DELETE menu ",
         "E: Not delete \"STX\" file and continiue");
  const Answer first = d.ask(d.y0, "Erase file " + name + " Y/N/E : ", true, true);
  // Only a no stops here. The answer E goes on to the companions, and first is looked at again
  // before the file itself is erased.
  if (first == Answer::no) return result;
  if (holds_callsign(name)) return result;

  int y = d.y0 + 10;
  result.view = erase_companions(directory, name, [&](const std::string& q, Asking kind) {
    if (kind == Asking::view) {
      d.help("Y: Delete view picture", "N: Not delete view picture");
      return d.ask(d.y0 + 10, q + " Y/N : ", false, false);
    }
    // y is captured by reference, so each picture question moves one line down. The first lands at
    // y0 + 20, below the file question at y0 and the view question at y0 + 10.
    y = std::max(y + 10, d.y0 + 20);
    d.help("Y: Delete picture file", "N: Not delete picture file");
    return d.ask(y, q + " Y/N: ", false, true);
  });
  const std::string file = directory + name;
  // The existence test covers a script that named itself among its pictures; result.file then
  // stays false.
  if (first == Answer::yes && dos::exists(file)) {
    dosio::erase_file(file);
    result.file = true;
  }
  return result;
}

// ---------------------------------------------------------------------------

void file_list(uint8_t mode, ScriptTable& table) {
  FileListState& st = file_list_state;
  // Taken before choose_directory changes any of the three values.
  const Caller caller{st.pattern, core.file_context, core.tx_pictures_override};
  Source source = Source::caller;
  // The key that led here is still in core, so a caller can open one of the picture directories
  // directly.
  if (core.key_ch == '/') source = Source::received_pictures;
  if (core.key_ch == '-') source = Source::transmit_pictures;
  // Holds the warning to one per call, although every erase or rename lists the directory again.
  bool warned = false;
  st.selection.clear();

  // Every return goes through here, so the caller's settings come back on each way out. Selection,
  // shortcut, count and directory are left in place as the result.
  auto leave = [&](uint8_t ch, uint8_t scan_code) {
    set_last_key(ch, scan_code);
    st.pattern = caller.pattern;
    core.file_context = caller.file_context;
    core.tx_pictures_override = caller.tx_pictures_override;
    show_cursor();
  };

  for (;;) {  // each pass lists the directory anew
    // Repeated on each pass so that the list starts from a clear 80-column text screen, whatever
    // the last action left behind.
    graph::close();
    pc::bios_set_video_mode(3);
    hide_cursor();
    text::textcolor(text::LightGray);
    text::textbackground(text::Black);
    text::clrscr();
    choose_directory(source, caller);
    bool more = false;
    st.count = list_names(st.directory, st.pattern, &more);
    if (more && !warned) {
      too_many_files(st.directory);
      warned = true;
    }
    // Leaves before the page is drawn: the names and count are filled, but the cursor is not
    // fitted to them.
    if (core.file_context == 255) return leave('V', 0);
    clamp_cursor();
    draw_page(mode);

    bool relist = false;
    while (!relist) {
      write_entry(st.entry, true);
      take_cursor_name(table);
      // Comes after take_cursor_name and before read_key, so the selection is set and no key is
      // waited for.
      if (st.auto_select) return leave(0, kListSelected);
      read_key();
      const uint8_t c = core.key_ch;
      const bool picture_choice = core.file_context == 5;
      const int old_entry = st.entry, old_page = st.page;
      const int count = static_cast<int>(st.count);

      if (c == 'q' || c == 'Q' || c == kEsc) {
        st.selection.clear();
        core.abort_flag = true;
        return leave('Q', 0);
      }
      if (c == '*') {
        st.selection = "*";
        for (auto& line : table) line.clear();
        st.shortcut[0] = cut("#0;0;0;" + saving.last_saved_path, 50);
        st.shortcut[1].clear();
        return leave('*', 0);
      }
      if (c == 'l' || c == 'L') return leave(c, 0);
      if (c == kEnter) return leave(0, kListSelected);
      if (c == '/' || c == '-') {
        source = c == '/' ? Source::received_pictures : Source::transmit_pictures;
        relist = true;
        continue;
      }
      // From here on only extended keys count, those with ASCII 0; other characters are ignored.
      if (c != 0) continue;

      const uint8_t k = core.key_scan;
      if (k == scan::PgUp && count > kListPage && st.page >= kListPage) {
        st.page -= kListPage;
      } else if (k == scan::PgDn && count > kListPage && st.page < count - kListPage) {
        st.page += kListPage;
      } else if (k == scan::Left && list_column(st.entry) > 1) {
        st.entry -= kListRows;
      } else if (k == scan::Right && list_column(st.entry) < 44 &&
                 st.page + st.entry + kListRows <= count) {
        st.entry += kListRows;
      } else if (k == scan::Up && st.entry > 1) {
        st.entry -= 1;
      } else if (k == scan::Down && st.entry < kListPage && st.page + st.entry < count) {
        st.entry += 1;
      } else if (k == scan::F10) {
        // Replaces the table that take_cursor_name may have filled with shortcut lines. The
        // selection keeps the name, which tells this exit from F9, where it is empty; both leave
        // with kListEdit.
        read_script_into(table, name_under_cursor());
        return leave(0, kListEdit);
      } else if (k == scan::F9) {
        for (auto& line : table) line.clear();
        st.selection.clear();
        return leave(0, kListEdit);
      } else if (!picture_choice && k == kScanAltV) {
        return leave('V', 0);
      } else if (!picture_choice && k == kScanAltG) {
        return leave('G', 0);
      } else if (!picture_choice && k == kScanAltD) {
        // The result is not needed: the directory is listed again even after a refusal, which also
        // removes the question from the screen.
        erase_file(st.directory, name_under_cursor());
        relist = true;
      } else if (!picture_choice && k == kScanAltR) {
        rename_file(st.directory, name_under_cursor());
        relist = true;
      } else if (!picture_choice && (k == kScanAltC || k == kScanAltP)) {
        const std::string name = name_under_cursor();
        if (!name.empty()) {
          text::textcolor(text::White);
          text::textbackground(text::Black);
          if (k == kScanAltC)
            convert_menu(name);
          else
            half_size_menu(name);
        }
        relist = true;
      }
      if (st.page != old_page) {
        // The new page may hold fewer names than the old entry number, so the cursor is fitted
        // before drawing.
        clamp_cursor();
        draw_page(mode);
      } else if (st.entry != old_entry) {
        // Only the old entry is redrawn plain; the start of the next round highlights the new one.
        write_entry(old_entry, false);
      }
    }
  }
}

}  // namespace vorda
