/*
 * Shows a text document page by page in two passes over the same file. The first pass streams the
 * bytes through the indexer, which turns form-feed lines into a table of page offsets and chapter
 * numbers. The second draws lines from a buffered reader and seeks through that table whenever a
 * key or the chapter prompt picks another page. Both passes meet in the global document state, so
 * the table must be built from the same file before viewing starts. Keys arrive in the shared
 * line_key, which the viewing loop tests after each line it draws.
 */
#include "viewers/document.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/dosio.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"

namespace vorda {

DocumentState document;

namespace {

namespace graph = pc::graph;

constexpr uint8_t kFormFeed = 12, kCarriageReturn = 13, kEsc = 27, kEnter = 13;
constexpr uint8_t kScanHome = 71, kScanPgUp = 73, kScanEnd = 79, kScanPgDn = 81;
constexpr const char* kDanishPrefixes = "OZ,OY,OX,LA,LB,LJ,SM,SL,SK,5P";

uint16_t background() { return rgb15(0, 0, 18); }
uint16_t text_colour() { return rgb15(28, 28, 28); }
uint16_t menu_colour() { return rgb15(31, 31, 0); }
uint16_t after_menu_colour() { return rgb15(24, 24, 24); }

// The variable exists for its initialiser, which registers the callback during static
// initialisation. The callback reads the document state when it is called, not when it is
// registered.
[[maybe_unused]] const bool g_dump_registered = [] {
  add_state_dump("document", [] {
    const DocumentState& d = document;
    return "doc_language=" + d.language + "\ndoc_pages=" + std::to_string(d.index.pages) +
           "\ndoc_chapters=" + std::to_string(d.index.chapters) + "\ndoc_page=" + std::to_string(d.page) +
           "\ndoc_index_state=" + std::to_string(d.index_state ? 1 : 0) +
           "\ndoc_pages_shown=" + std::to_string(d.pages_shown) + "\n";
  });
  return true;
}();

// The document read byte by byte through a small buffer, with seeks.
class ByteReader {
 public:
  explicit ByteReader(const std::string& name) : handle_(dosio::open_read(name)) {}
  ~ByteReader() {
    if (handle_ >= 0) dosio::close_file(handle_);
  }
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;
  bool open() const { return handle_ >= 0; }
  // The buffered bytes belong to the old position and must be dropped. The end mark must go too,
  // since the viewer can jump back after reaching the end of the file.
  void seek(uint32_t position) {
    dosio::seek_to(handle_, position);
    fill_ = next_ = 0;
    ended_ = false;
  }
  // Not a plain query: once the buffer is used up it loads the next block, so get() relies on it
  // being called before each byte. The end is remembered until the next seek.
  bool at_end() {
    if (next_ < fill_) return false;
    if (ended_) return true;
    fill_ = dosio::read_some(handle_, buffer_, sizeof buffer_);
    next_ = 0;
    ended_ = fill_ == 0;
    return ended_;
  }
  uint8_t get() { return buffer_[next_++]; }  // after at_end() said false

 private:
  int handle_ = -1;
  uint8_t buffer_[4096] = {};
  uint32_t fill_ = 0, next_ = 0;
  bool ended_ = false;
};

// One line as the viewer reads it: the bytes up to the next CR, which is
// dropped (at the end of the file the last byte is kept unless it is a CR).
// A line keeps at most this many bytes; the screen shows far fewer, and
// whether it holds a form feed is noted however long it is.
constexpr size_t kKeptLineBytes = 1024;
struct ViewLine {
  std::string bytes;
  bool form_feed = false;
};

// With CR LF line ends the LF stays as the first byte of the following line; draw_text_line drops
// it.
ViewLine read_view_line(ByteReader& in) {
  ViewLine line;
  while (!in.at_end()) {
    const uint8_t b = in.get();
    if (b == kCarriageReturn) break;
    if (b == kFormFeed) line.form_feed = true;
    if (line.bytes.size() < kKeptLineBytes) line.bytes.push_back(static_cast<char>(b));
  }
  return line;
}

void clear_viewer_screen() {
  set_fill_colour(background());
  graph::bar(0, 0, W(), H());
  set_draw_colour(text_colour());
}

void draw_menu(bool index_state) {
  set_draw_colour(menu_colour());
  const int w = W(), h = H();
  if (index_state) {
    const std::string s = "0 : Exit this menu      ";
    graph::out_text_xy(w / 2 - graph::text_width(s) / 2, h - 10, s);
  } else {
    graph::out_text_xy(20, h - 10, "End : Exit this menu");
    graph::out_text_xy(20, h - 20, "Home: Goto to index");
    const std::string up = "PageUp: Goto previous page", down = "PageDown: Goto next page  ";
    graph::out_text_xy(w - graph::text_width(up) - 20, h - 20, up);
    graph::out_text_xy(w - graph::text_width(down) - 20, h - 10, down);
  }
  // Text drawn after the menu has this dimmer colour until clear_viewer_screen sets the normal one
  // again.
  set_draw_colour(after_menu_colour());
}

// The chapter prompt under the index; the number typed (1 for Enter alone).
int32_t chapter_prompt() {
  set_fill_colour(kBlack);
  graph::bar(220, screen.maxy - 45, screen.maxx - 270, screen.maxy - 30);
  set_draw_colour(kWhite);
  graph::out_text_xy(230, screen.maxy - 42, "Your choice: 1");
  std::string answer = line_input(333, screen.maxy - 42, "");
  // The 1 on the screen is only drawn text, not part of the input, so an empty answer has to be
  // turned into it here.
  if (answer.empty()) answer = "1";
  return decimal_value(answer);
}

void draw_text_line(const std::string& bytes, int y) {
  std::string shown;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 32) shown.push_back(c);
  if (!shown.empty()) graph::out_text_xy(20, y, shown);
}

// Scan codes count only when the ASCII code is 0, because a keypad digit can carry the same scan
// code as Home or PageUp.
bool is_listed_key(const LineKey& k) {
  if (k.ascii == ' ' || k.ascii == kEnter || k.ascii == kEsc) return true;
  return k.ascii == 0 &&
         (k.scan == kScanHome || k.scan == kScanPgUp || k.scan == kScanEnd || k.scan == kScanPgDn);
}

bool is_leave_key(const LineKey& k) { return k.ascii == kEsc || (k.ascii == 0 && k.scan == kScanEnd); }

// Page p of the table, kept inside the pages there are.
int valid_page(int p) {
  // At least 1, because clamp needs its upper bound not below its lower one. With no pages indexed
  // the result is page 1, whose untouched entry has offset 0, the start of the file.
  const int last = std::max<int>(document.index.pages, 1);
  return std::clamp(p, 1, last);
}

void go_to_page(ByteReader& in, int p) {
  DocumentState& d = document;
  d.page = valid_page(p);
  in.seek(d.index.entries[static_cast<size_t>(d.page)].offset);
  d.y = 0;
  ++d.pages_shown;
  clear_viewer_screen();
}

}  // namespace

DocumentIndexer::DocumentIndexer() { marker_ = "1 - 1"; }

void DocumentIndexer::next_marker() {
  ++m_;
  marker_ = std::to_string(m_) + " - 1";
}

void DocumentIndexer::feed(const uint8_t* data, size_t size) {
  for (size_t k = 0; k < size && !full_; ++k) {
    const uint8_t b = data[k];
    if (b == kCarriageReturn) {
      end_line();
      ++pos_;
      continue;
    }
    line_open_ = true;
    if (b == kFormFeed && line_ff_ < 0) line_ff_ = static_cast<int64_t>(pos_);
    if (!found_ && m_ <= kMaxDocumentChapters) {
      tail_.push_back(static_cast<char>(b));
      // A sliding window as long as the marker, so a match may begin anywhere in the line and may
      // straddle two calls of feed. Looking for chapter 1, "see 1 - 1" matches once its last byte
      // arrives.
      if (tail_.size() > marker_.size()) tail_.erase(0, tail_.size() - marker_.size());
      if (tail_ == marker_) found_ = true;
    }
    ++pos_;
  }
}

void DocumentIndexer::end_line() {
  if (line_ff_ >= 0) {
    const uint64_t offset = static_cast<uint64_t>(line_ff_) + 1;
    // page_ is the next free entry, so page_ - 1 is the page this line closes. The search pauses
    // from the match until here, which gives a page at most one chapter.
    if (found_) {
      index_.entries[static_cast<size_t>(page_ - 1)].chapter = static_cast<uint16_t>(m_);
      index_.chapters = static_cast<uint8_t>(m_);
      next_marker();
      found_ = false;
    }
    // A form feed at byte 99 gives a page offset of 100. After entry 255 is filled page_ is 256,
    // and the next form-feed line stops the indexing instead of writing past the table.
    if (page_ <= kMaxDocumentPages && offset <= std::numeric_limits<uint32_t>::max()) {
      index_.entries[static_cast<size_t>(page_)].offset = static_cast<uint32_t>(offset);
      ++page_;
    } else {
      full_ = true;
    }
  }
  line_ff_ = -1;
  line_open_ = false;
  tail_.clear();
}

const DocumentIndex& DocumentIndexer::finish() {
  if (!finished_) {
    // A last line without a CR is still open here, and its form feed would otherwise not become a
    // page.
    if (line_open_ && !full_) end_line();
    index_.pages = static_cast<uint8_t>(page_ - 1);
    finished_ = true;
  }
  return index_;
}

DocumentIndex index_text(const uint8_t* data, size_t size) {
  DocumentIndexer indexer;
  indexer.feed(data, size);
  return indexer.finish();
}

std::string document_language(const std::string& callsign) {
  const std::string first = upcase_text(callsign).substr(0, 2);
  // Searching for an empty string succeeds at position 0, so without this test an empty callsign
  // would select DK.
  if (first.empty()) return "UK";
  return std::string(kDanishPrefixes).find(first) != std::string::npos ? "DK" : "UK";
}

std::string document_file_name() { return "VORDADOC." + document.language; }

void index_document() {
  // Cleared first, so that a file that is absent or cannot be opened leaves an index of 0 pages
  // rather than the previous one.
  document.index = DocumentIndex{};
  if (!pc::dos::exists(document_file_name())) return;
  const int handle = dosio::open_read(document_file_name());
  if (handle < 0) return;
  DocumentIndexer indexer;
  std::vector<uint8_t> buffer(16384);
  for (;;) {
    const uint32_t got = dosio::read_some(handle, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0) break;
    indexer.feed(buffer.data(), got);
  }
  dosio::close_file(handle);
  document.index = indexer.finish();
}

void view_document() {
  if (!pc::dos::exists(document_file_name())) return;
  ByteReader in(document_file_name());
  if (!in.open()) return;
  DocumentState& d = document;
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  graph::set_text_justify(graph::left_text, graph::top_text);
  d.index_state = true;
  d.pages_shown = 0;
  // An Esc or End left over from earlier would otherwise end the viewer after its first line.
  line_key = LineKey{};
  go_to_page(in, 1);
  for (;;) {
    if (in.at_end()) break;
    ViewLine line = read_view_line(in);
    if (line.form_feed) {
      draw_menu(d.index_state);
      if (d.index_state) {
        const int32_t chapter = chapter_prompt();
        if (chapter <= 0 || chapter > d.index.chapters) break;
        // The last page is the fallback, so the search need not test it: a chapter not found on an
        // earlier page opens there.
        int k = d.index.pages;
        for (int i = 1; i < d.index.pages; ++i)
          if (d.index.entries[static_cast<size_t>(i)].chapter == chapter) {
            k = i;
            break;
          }
        go_to_page(in, k);
      } else {
        // Only waits; the key stays pending, and the read further down takes it and turns the page
        // or leaves.
        while (!pc::key_waiting()) {
        }
        if (!line.bytes.empty()) line.bytes.erase(0, 1);
      }
      d.index_state = false;
      d.y = 0;
    }
    draw_text_line(line.bytes, d.y);
    d.y += 8;
    // Tested after every line, so a key can interrupt a page that is still being drawn. Unlisted
    // keys are swallowed until a listed one comes.
    if (pc::key_waiting()) {
      do {
        read_key_pair();
      } while (!is_listed_key(line_key));
      const LineKey k = line_key;
      const bool pg_up = k.ascii == 0 && k.scan == kScanPgUp;
      const bool pg_dn = (k.ascii == 0 && k.scan == kScanPgDn) || k.ascii == ' ' || k.ascii == kEnter;
      const bool home = k.ascii == 0 && k.scan == kScanHome;
      const int n = d.index.pages;
      if (pg_up || pg_dn || home) {
        int p = d.page;
        // Paging runs in a ring from page 2 to page n - 2. With n = 10, PageDown on 8 goes to 2
        // and PageUp on 2 goes to 8. For very small n the target can fall outside the table, and
        // go_to_page clamps it.
        if (pg_up) p = p > 2 ? p - 1 : n - 2;
        if (pg_dn) p = p < n - 2 ? p + 1 : 2;
        if (home) p = 1;
        // Only Home brings the chapter prompt back; after any other move the form feed at the end
        // of the page just waits for a key.
        d.index_state = home;
        line_key = LineKey{};
        go_to_page(in, p);
      }
    }
    if (is_leave_key(line_key)) break;
  }
  line_key = LineKey{};
  core.key_ch = 0;
  core.key_scan = 0;
}

void show_documentation() {
  nosound();
  // The order is fixed: the file name is built from the language, and the viewer needs the index
  // of that very file.
  document.language = document_language(config.call);
  index_document();
  view_document();
}

}  // namespace vorda
