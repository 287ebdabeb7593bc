// The document viewer: the language from the callsign, the page and
// chapter index, paging with its keys, and the user guide as shipped.
#include <regex>

#include "viewers/viewers_fixture.h"

namespace vorda::test {
namespace {

const uint16_t kBackground = rgb15(0, 0, 18);

// A document of pages given as texts; each page after its own form-feed
// line, CR LF line ends, a closing form feed.
std::string document_of(const std::string& before, const std::vector<std::string>& pages,
                        bool closing = true) {
  std::string s = before + "\r\n";
  for (const auto& p : pages) s += "\f\r\n" + p + "\r\n";
  if (closing) s += "\f\r\n";
  return s;
}

DocumentIndex index_of(const std::string& text) {
  return index_text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The Part's five-page document: index, three texts, the closing form feed;
// chapter 1 on page 2, chapter 2 on page 4.
std::string five_pages() {
  return document_of("Title", {"Index", "First text 1 - 1", "Second text", "Third text 2 - 1"});
}

class Document : public ViewersTest {
 protected:
  void SetUp() override {
    ViewersTest::SetUp();
    config.call = "G4ABC";
    // A viewer still waiting five clock seconds after the last key ends
    // the run, as a headless run of the program does.
    pc::set_input_end(-1);
  }
  void put_document(const std::string& name, const std::string& text) {
    put_file(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Runs the viewer with the keys; false when it did not leave by itself
  // before they ran out.
  bool view(const std::vector<std::string>& keys) {
    script(keys, 0.1, 0.1);
    try {
      show_documentation();
    } catch (const pc::Halt&) {
      return false;
    }
    return true;
  }
};

TEST_F(Document, LanguageFollowsTheCallsign) {
  struct Case {
    const char *call, *language;
  } cases[] = {{"OZ1ABC", "DK"}, {"oz1abc", "DK"}, {"OY3XY", "DK"}, {"LA2AB", "DK"},
               {"SM5ABC", "DK"}, {"5P1A", "DK"},   {"DL1ABC", "UK"}, {"", "UK"},
               {"G4ABC", "UK"},  {"O", "DK"},      {"Z,", "DK"}};
  for (const Case& c : cases) EXPECT_EQ(document_language(c.call), c.language) << c.call;
}

TEST_F(Document, IndexCountsPagesAndFindsChaptersInOrder) {
  const std::string five = five_pages();
  DocumentIndex d = index_of(five);
  EXPECT_EQ(d.pages, 5);
  EXPECT_EQ(d.chapters, 2);
  EXPECT_EQ(d.entries[2].chapter, 1);
  EXPECT_EQ(d.entries[4].chapter, 2);
  EXPECT_EQ(d.entries[3].chapter, 0);
  for (int p = 1; p <= 5; ++p) {
    ASSERT_GT(d.entries[p].offset, 0u);
    EXPECT_EQ(five[d.entries[p].offset - 1], '\f') << p;
  }
  EXPECT_EQ(five.substr(d.entries[2].offset, 12), "\r\nFirst text");

  struct Case {
    const char* what;
    std::string text;
    int pages, chapters, chapter_page;
  } cases[] = {
      {"no form feed", "Just text 1 - 1\r\nmore\r\n", 0, 0, -1},
      {"11 - 1 marks chapter 1", document_of("", {"Index", "See 11 - 1"}), 3, 1, 2},
      {"marker on the form-feed line counts for the page it ends",
       "\r\n\f\r\nIndex\r\nA\r\n1 - 1\f\r\nB\r\n\f\r\n", 3, 1, 1},
      {"marker before the first form feed", document_of("1 - 1", {"Index"}), 2, 1, 0},
      {"only the first form feed of a line", "\r\n\f\f\r\nIndex\r\n\fX\fY\r\n", 2, 0, -1},
      {"the next chapter is looked for on the next page only",
       document_of("", {"Index", "1 - 1 and 2 - 1", "none"}), 4, 1, 2},
      {"a last page without its closing form feed is counted",
       document_of("", {"Index", "A"}, false), 2, 0, -1},
  };
  for (const Case& c : cases) {
    DocumentIndex x = index_of(c.text);
    EXPECT_EQ(x.pages, c.pages) << c.what;
    EXPECT_EQ(x.chapters, c.chapters) << c.what;
    if (c.chapter_page >= 0) {
      EXPECT_EQ(x.entries[c.chapter_page].chapter, 1) << c.what;
    }
  }
}

TEST_F(Document, LongLinesKeepEveryLaterPageInItsPlace) {
  const std::string long_line(300, 'x');
  const std::string text = document_of("", {"Index", long_line + "\r\nA 1 - 1", long_line, "B 2 - 1"});
  DocumentIndex d = index_of(text);
  EXPECT_EQ(d.pages, 5);
  EXPECT_EQ(d.chapters, 2);
  EXPECT_EQ(text.substr(d.entries[4].offset, 9), "\r\nB 2 - 1");
}

TEST_F(Document, AtMost255PagesAndChaptersAreIndexed) {
  std::vector<std::string> pages = {"Index"};
  for (int c = 1; c <= 299; ++c) pages.push_back("Chapter " + std::to_string(c) + " - 1");
  const std::string text = document_of("", pages);
  DocumentIndex d = index_of(text);
  EXPECT_EQ(d.pages, 255);
  // Chapter c is on page c + 1; the 256th form-feed line ends page 255.
  EXPECT_EQ(d.chapters, 254);
  EXPECT_EQ(d.entries[255].chapter, 254);
  EXPECT_EQ(text.substr(d.entries[255].offset, 18), "\r\nChapter 254 - 1\r");

  std::vector<std::string> many(299, "x 1 - 1");
  EXPECT_EQ(index_of(document_of("", many)).pages, 255);
}

TEST_F(Document, TheIndexIsTheSameWhateverPiecesTheFileArrivesIn) {
  const std::string texts[] = {five_pages(), "\r\n\f\r\nI\r\nA 1 - 1\f\r\nB\r\n\f",
                               document_of("1 - ", {"1", "2 - 1", "\f3 - 1\f"}),
                               std::string(3000, '\f') + "\r1 - 1\r\f"};
  for (const std::string& t : texts) {
    const DocumentIndex whole = index_of(t);
    for (size_t piece : {1u, 2u, 3u, 7u, 64u}) {
      DocumentIndexer ix;
      for (size_t i = 0; i < t.size(); i += piece)
        ix.feed(reinterpret_cast<const uint8_t*>(t.data()) + i, std::min(piece, t.size() - i));
      const DocumentIndex& parts = ix.finish();
      EXPECT_EQ(parts.pages, whole.pages) << piece;
      EXPECT_EQ(parts.chapters, whole.chapters) << piece;
      for (int p = 0; p <= 255; ++p) {
        EXPECT_EQ(parts.entries[p].offset, whole.entries[p].offset) << piece << " page " << p;
        EXPECT_EQ(parts.entries[p].chapter, whole.entries[p].chapter) << piece << " page " << p;
      }
    }
  }
}

TEST_F(Document, ChapterChoiceAndPagingRunOverTheContentPages) {
  put_document("VORDADOC.UK", five_pages());
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int page;
    bool left_by_itself;
  } cases[] = {
      {"Enter alone opens chapter 1", {"Enter", "Esc"}, 2, true},
      {"chapter 2", {"\"2\"", "Enter", "Esc"}, 4, true},
      {"a chapter above the count ends the viewer", {"\"3\"", "Enter"}, 1, true},
      {"0 ends the viewer", {"\"0\"", "Enter"}, 1, true},
      {"not a number ends the viewer", {"\"x\"", "Enter"}, 1, true},
      {"PgDn from the first text", {"Enter", "PgDn", "End"}, 3, true},
      {"PgDn from the second text wraps", {"Enter", "PgDn", "PgDn", "Esc"}, 2, true},
      {"Space and Enter page on", {"Enter", "Space", "Enter", "Esc"}, 2, true},
      {"PgUp from the first text wraps", {"Enter", "PgUp", "Esc"}, 3, true},
      {"the gray keys page as well", {"Enter", "GrayPgDn", "Esc"}, 3, true},
      {"other keys are passed over", {"Enter", "\"x\"", "F1", "PgDn", "Esc"}, 3, true},
      {"Home goes back to the index", {"\"2\"", "Enter", "Home", "\"0\"", "Enter"}, 1, true},
      {"Esc at the chapter prompt leaves", {"Esc"}, 2, true},
      {"the viewer waits at the end of a page", {"Enter"}, 2, false},
  };
  for (const Case& c : cases) {
    document.reset();
    EXPECT_EQ(view(c.keys), c.left_by_itself) << c.what;
    EXPECT_EQ(document.page, c.page) << c.what;
    EXPECT_EQ(document.index.pages, 5) << c.what;
  }
  // On return the last key is cleared, for the caller to redraw.
  core.key_ch = 'Q';
  core.key_scan = 7;
  view({"\"0\"", "Enter"});
  EXPECT_EQ(core.key_ch, 0);
  EXPECT_EQ(core.key_scan, 0);
}

TEST_F(Document, PagesAreDrawnWithTheirMenusAndControlCharactersTakeNoRoom) {
  put_document("VORDADOC.UK", document_of("", {"Index", "Tab\tbed 1 - 1\r\nSecond line", "B 2 - 1"}));
  auto snaps = snap_at({0.15, 0.45});
  script({"Enter", "End"}, 0.3, 0.3);
  show_documentation();
  ASSERT_EQ(snaps->shots.size(), 2u);
  // The index: its text and the chapter prompt under it.
  EXPECT_TRUE(shows_text_on(snaps->shots[0], 20, 8, "Index", kBackground));
  EXPECT_TRUE(shows_text(snaps->shots[0], 230, 437, "Your choice: 1"));
  EXPECT_TRUE(shows_text_on(snaps->shots[0], 224, 470, "0 : Exit this menu      ", kBackground));
  // Chapter 1: the form-feed line of the index is drawn first, so the page
  // starts a line lower; the tab takes no room.
  EXPECT_TRUE(shows_text_on(snaps->shots[1], 20, 16, "Tabbed 1 - 1", kBackground));
  EXPECT_TRUE(shows_text_on(snaps->shots[1], 20, 24, "Second line", kBackground));
  EXPECT_TRUE(shows_text_on(snaps->shots[1], 20, 470, "End : Exit this menu", kBackground));
  EXPECT_TRUE(shows_text_on(snaps->shots[1], 412, 460, "PageUp: Goto previous page", kBackground));
  EXPECT_EQ(snaps->shots[1][0], kBackground);
}

TEST_F(Document, MissingFileOrNoFormFeed) {
  fill_screen(0x1234);
  script({});
  show_documentation();  // no VORDADOC.UK: nothing drawn, no key read
  EXPECT_EQ(px(0, 0), 0x1234);

  // A text without form feeds is drawn whole and the viewer ends at its
  // end without waiting for a key.
  put_document("VORDADOC.UK", "Only text\r\nno pages\r\n");
  show_documentation();
  EXPECT_EQ(document.index.pages, 0);
  EXPECT_TRUE(shows_text_on(pc::graph::visible_pixels(), 20, 0, "Only text", kBackground));
}

TEST_F(Document, TheDanishCallsignOpensTheDanishFile) {
  put_document("VORDADOC.UK", document_of("", {"English", "E 1 - 1"}));
  put_document("VORDADOC.DK", document_of("", {"Dansk", "D 1 - 1", "x"}));
  config.call = "oz1abc";
  view({"\"0\"", "Enter"});
  EXPECT_EQ(document.language, "DK");
  EXPECT_EQ(document.index.pages, 4);
}

// The user guide as shipped: the format the viewer reads, chapters found
// where their pages say, and the two languages alike.
TEST(ShippedGuide, BothLanguagesFollowTheFormatAndTheirChapters) {
  size_t chapters_uk = 0;
  for (const char* name : {"VORDADOC.UK", "VORDADOC.DK"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = read_host_file(fs::path(STATION_SOURCE_DIR) / "docs" / name);
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    // CR LF only, no tabs, form feeds alone on their lines.
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const bool cr_ok = c != '\r' || (i + 1 < text.size() && text[i + 1] == '\n');
      const bool lf_ok = c != '\n' || (i > 0 && text[i - 1] == '\r');
      const bool ff_ok = c != '\f' || (i > 0 && text[i - 1] == '\n' && text.substr(i + 1, 2) == "\r\n");
      ASSERT_TRUE(cr_ok && lf_ok && ff_ok) << "byte " << i;
      ASSERT_NE(c, '\t') << i;
    }
    ASSERT_EQ(text.substr(text.size() - 3), "\f\r\n");
    const DocumentIndex d = index_of(text);
    ASSERT_LE(d.pages, 255);
    ASSERT_GE(d.pages, 4);
    // Every page fits the screen; the contents page leaves room for the prompt.
    for (int p = 1; p < d.pages; ++p) {
      const uint32_t from = d.entries[p].offset, to = d.entries[p + 1].offset - 1;
      std::string page = text.substr(from, to - from);
      int lines = 0;
      size_t start = 0;
      for (size_t e; (e = page.find("\r\n", start)) != std::string::npos; start = e + 2, ++lines)
        EXPECT_LE(e - start, 76u) << "page " << p << ": " << page.substr(start, e - start);
      EXPECT_LE(lines, p == 1 ? 50 : 54) << "page " << p;
    }
    // Chapter n starts on the page whose top line carries "n - 1", and each
    // chapter is listed on the contents page.
    const std::regex tag(R"(\s(\d+) - (\d+)\r\n)");
    int chapter_pages = 0;
    for (int p = 2; p < d.pages; ++p) {
      const std::string top = text.substr(d.entries[p].offset, 160);
      std::smatch m;
      if (!std::regex_search(top, m, tag)) continue;
      if (m[2] == "1") {
        ++chapter_pages;
        EXPECT_EQ(d.entries[p].chapter, std::stoi(m[1])) << "page " << p;
      } else {
        EXPECT_EQ(d.entries[p].chapter, 0) << "page " << p;
      }
    }
    EXPECT_EQ(chapter_pages, d.chapters);
    const std::string contents = text.substr(d.entries[1].offset, d.entries[2].offset - d.entries[1].offset);
    for (int c = 1; c <= d.chapters; ++c)
      EXPECT_NE(contents.find(" " + std::to_string(c) + "   "), std::string::npos) << "chapter " << c;
    // The last page before the closing form feed is the short end page that
    // paging never reaches; all others are reached.
    EXPECT_EQ(d.entries[d.pages - 1].chapter, 0);
    if (chapters_uk == 0) chapters_uk = d.chapters;
    else EXPECT_EQ(d.chapters, chapters_uk);
  }
  EXPECT_GE(chapters_uk, 10u);
}

}  // namespace
}  // namespace vorda::test
