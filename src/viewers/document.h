// The document viewer: the station's user guide, a text file beside the
// program in Danish or English, shown page by page on the graphics screen.
//
// The file is code page 865 text with CR LF line ends. Form feeds split it
// into pages: page k is the text after the k-th line that holds a form feed
// (only its first form feed counts), so anything before the first one is
// never shown. Page 1 is the index, where the user types a chapter number.
// Chapter n begins on the page where the text "n - 1" is found while
// chapter n is the one looked for, in the order 1, 2, 3 ...
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorda {

// At most 255 pages and 255 chapters are indexed; text after the 255th
// form-feed line cannot be reached.
inline constexpr int kMaxDocumentPages = 255;
inline constexpr int kMaxDocumentChapters = 255;

struct DocumentIndex {
  struct Entry {
    uint32_t offset = 0;   // first byte of the page, just after its form feed
    uint16_t chapter = 0;  // the chapter that begins on the page, 0 for none
  };
  // Entry 0 stands for the text before the first form feed.
  std::array<Entry, kMaxDocumentPages + 1> entries{};
  uint8_t pages = 0;     // N
  uint8_t chapters = 0;  // the highest chapter found
};

// Builds the index from the bytes of the file as they arrive, in pieces of
// any size. Lines end at CR (the LF after it starts the next line, as the
// viewer reads it); offsets are the real byte positions, so lines of any
// length keep every later page where it is.
class DocumentIndexer {
 public:
  DocumentIndexer();
  void feed(const uint8_t* data, size_t size);
  // Ends the last line and returns the index.
  const DocumentIndex& finish();

 private:
  void end_line();
  void next_marker();

  DocumentIndex index_;
  uint64_t pos_ = 0;            // bytes fed so far
  int64_t line_ff_ = -1;        // position of the first form feed of this line
  bool line_open_ = false;      // bytes since the last line end
  bool found_ = false;          // the marker of chapter m has been seen
  int m_ = 1;                   // the chapter looked for
  std::string marker_;          // "m - 1"
  std::string tail_;            // the last bytes of the line, for the marker search
  int page_ = 1;                // i: the next page entry
  bool full_ = false;           // 255 pages indexed: the rest is not looked at
  bool finished_ = false;
};

// The index of a whole text in memory.
DocumentIndex index_text(const uint8_t* data, size_t size);

// "DK" for callsigns of the Danish-reading countries, else "UK".
std::string document_language(const std::string& callsign);

struct DocumentState {
  std::string language = "UK";
  DocumentIndex index;
  int page = 1;             // p
  bool index_state = true;  // the chapter prompt is due at the end of the page
  int y = 0;                // where the next line is drawn
  uint32_t pages_shown = 0; // pages begun, for the state dump
  void reset() { *this = DocumentState{}; }
};
extern DocumentState document;

std::string document_file_name();  // "VORDADOC." + language

// The entry point of every caller ("?"): the language from the callsign,
// the index, then the pages until the user leaves. Expects graphics mode;
// on return the last key is cleared.
void show_documentation();
void index_document();
void view_document();

}  // namespace vorda
