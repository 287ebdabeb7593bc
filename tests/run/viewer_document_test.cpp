// The user guide through the whole station: "?" opens the shipped guide in
// the language of the callsign on its contents page, a chapter number
// opens the chapter, PgDn, PgUp and Home turn the pages, End leaves; and
// guides that are not as they should be.
#include "run/viewer_support.h"
#include "viewers/document.h"

namespace run_test {
namespace {

using viewer::at;
using viewer::shows_text;

const uint16_t kBackground = 18;  // rgb(0, 0, 18)

std::string shipped(const std::string& name) {
  std::ifstream f(source_dir() / "docs" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The first text line of page p (after its form-feed line), as drawn:
// the characters from 32 up.
std::string first_line(const std::string& doc, int page) {
  const vorda::DocumentIndex d =
      vorda::index_text(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  const size_t from = doc.find("\r\n", d.entries[static_cast<size_t>(page)].offset) + 2;
  std::string line;
  for (size_t i = from; i < doc.size() && doc[i] != '\r'; ++i)
    if (static_cast<uint8_t>(doc[i]) >= 32) line.push_back(doc[i]);
  return line;
}

int page_of_chapter(const std::string& doc, int chapter) {
  const vorda::DocumentIndex d =
      vorda::index_text(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  for (int p = 1; p < d.pages; ++p)
    if (d.entries[static_cast<size_t>(p)].chapter == chapter) return p;
  return -1;
}

RunSpec guide_station(const std::string& call = "G4ABC", int mode = 4) {
  RunSpec r;
  r.config = station_config();
  r.config->call = call;
  r.config->startMenu = static_cast<uint8_t>(mode);
  r.files["VORDADOC.UK"] = shipped("VORDADOC.UK");
  r.files["VORDADOC.DK"] = shipped("VORDADOC.DK");
  return r;
}

Result run_keys(RunSpec r, const std::vector<std::string>& keys) {
  double t = 3.0;
  for (const auto& k : keys) r.keys.push_back(at(t += 0.3, k));
  return run_program(r);
}

TEST(UserGuideRun, OpensOnItsContentsAndTurnsItsPages) {
  const std::string uk = shipped("VORDADOC.UK");
  ASSERT_FALSE(uk.empty());
  const vorda::DocumentIndex d = vorda::index_text(reinterpret_cast<const uint8_t*>(uk.data()), uk.size());
  const int n = d.pages;
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int page;  // the page on the screen at the end
    int y;     // where its first line stands
  } cases[] = {
      {"the contents", {"\"?\""}, 1, 8},
      {"a chapter typed", {"\"?\"", "\"10\"", "Enter"}, page_of_chapter(uk, 10), 16},
      {"Enter alone: chapter 1", {"\"?\"", "Enter"}, page_of_chapter(uk, 1), 16},
      {"PgDn", {"\"?\"", "\"10\"", "Enter", "PgDn"}, page_of_chapter(uk, 10) + 1, 8},
      {"PgUp", {"\"?\"", "\"10\"", "Enter", "PgDn", "PgUp"}, page_of_chapter(uk, 10), 8},
      {"PgDn from the last page paged wraps", {"\"?\"", "\"18\"", "Enter", "PgDn", "PgDn"}, 2, 8},
      {"PgUp from the first wraps", {"\"?\"", "Enter", "PgUp"}, n - 2, 8},
      {"Home", {"\"?\"", "\"3\"", "Enter", "Home"}, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.page, 0);
    const Result out = run_keys(guide_station(), c.keys);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(out.state.at("doc_language"), "UK");
    EXPECT_EQ(out.state.at("doc_pages"), std::to_string(n));
    EXPECT_EQ(out.state.at("doc_page"), std::to_string(c.page));
    const synth::Picture screen = receive::screen_of(out);
    EXPECT_TRUE(shows_text(screen, 20, c.y, first_line(uk, c.page), kBackground)) << first_line(uk, c.page);
    if (c.page == 1) {
      EXPECT_TRUE(shows_text(screen, 230, 437, "Your choice: 1", 0));
      EXPECT_TRUE(shows_text(screen, 224, 470, "0 : Exit this menu      ", kBackground));
    } else {
      EXPECT_TRUE(shows_text(screen, 20, 470, "End : Exit this menu", kBackground));
      EXPECT_TRUE(shows_text(screen, 412, 470, "PageDown: Goto next page  ", kBackground));
    }
  }
}

TEST(UserGuideRun, EndLeavesAndTheStationGoesOn) {
  for (const char* leave : {"End", "Esc"}) {
    const Result out = run_keys(guide_station(), {"\"?\"", "\"2\"", "Enter", leave, "F5"});
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(out.state.at("mode"), "15") << leave;
    EXPECT_EQ(out.state.at("doc_pages_shown"), "2") << leave;
  }
  // From the colour SSTV screen, which restarts itself afterwards.
  const Result out = run_keys(guide_station("G4ABC", 27), {"\"?\"", "\"0\"", "Enter", "F1"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("doc_pages_shown"), "1");
  EXPECT_EQ(out.state.at("mode"), "1");
}

TEST(UserGuideRun, TheCallsignChoosesTheLanguage) {
  const std::string dk = shipped("VORDADOC.DK");
  for (const char* call : {"oz1abc", "LA9XY", "5P1A"}) {
    const Result out = run_keys(guide_station(call), {"\"?\""});
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_EQ(out.state.at("doc_language"), "DK") << call;
    EXPECT_TRUE(shows_text(receive::screen_of(out), 20, 8, first_line(dk, 1), kBackground)) << call;
  }
  // Danish letters come out in the display's code page.
  const Result out = run_keys(guide_station("OZ1ABC"), {"\"?\"", "\"2\"", "Enter"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const std::string top = first_line(dk, page_of_chapter(dk, 2));
  EXPECT_NE(top.find('\x92'), std::string::npos);  // Æ of OPSÆTNINGSPROGRAMMET
  EXPECT_TRUE(shows_text(receive::screen_of(out), 20, 16, top, kBackground));

  const Result dl = run_keys(guide_station("DL1ABC"), {"\"?\""});
  EXPECT_EQ(dl.state.at("doc_language"), "UK");
}

TEST(UserGuideRun, GuidesThatAreNotAsTheyShouldBe) {
  // No guide at all: "?" does nothing and the station goes on.
  RunSpec r = guide_station();
  r.files.clear();
  Result out = run_keys(r, {"\"?\"", "F5"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("doc_pages_shown"), "0");
  EXPECT_EQ(out.state.at("mode"), "15");

  // No form feed: the text is drawn and the viewer ends at its end at once.
  r.files["VORDADOC.UK"] = "A guide someone wrote\r\nwithout any pages.\r\n";
  out = run_keys(r, {"\"?\"", "F5"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("doc_pages"), "0");
  EXPECT_EQ(out.state.at("doc_pages_shown"), "1");
  EXPECT_EQ(out.state.at("mode"), "15");

  // 300 pages, each with a line of 300 characters: the first 255 pages are
  // indexed, every one in its place.
  std::string big = "\r\n\f\r\nContents\r\n";
  for (int c = 1; c < 300; ++c)
    big += "\f\r\nPage " + std::to_string(c) + " - 1\r\n" + std::string(300, 'x') + "\r\n";
  big += "\f\r\n";
  r.files["VORDADOC.UK"] = big;
  out = run_keys(r, {"\"?\"", "\"254\"", "Enter"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  EXPECT_EQ(out.state.at("doc_pages"), "255");
  EXPECT_EQ(out.state.at("doc_chapters"), "254");
  EXPECT_EQ(out.state.at("doc_page"), "255");
  EXPECT_TRUE(shows_text(receive::screen_of(out), 20, 16, "Page 254 - 1", kBackground));
  // Paging stops at page 253 (N − 2) and wraps to page 2.
  out = run_keys(r, {"\"?\"", "\"252\"", "Enter", "PgDn"});
  EXPECT_EQ(out.state.at("doc_page"), "2");
  EXPECT_TRUE(shows_text(receive::screen_of(out), 20, 8, "Page 1 - 1", kBackground));
  // A chapter beyond the index ends the viewer.
  out = run_keys(r, {"\"?\"", "\"260\"", "Enter", "F5"});
  EXPECT_EQ(out.state.at("mode"), "15");
}

}  // namespace
}  // namespace run_test
