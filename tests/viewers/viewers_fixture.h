// The picture-file fixture (a virtual PC, C: on a fresh folder, graphics
// open in 32768 colours) with the viewers' state back at its start and the
// driver registered the way the program opens graphics again after a text
// dialog.
#pragma once
#include <string>
#include <vector>

#include "core/screen.h"
#include "files/files_fixture.h"
#include "viewers/document.h"
#include "viewers/movie.h"
#include "viewers/show.h"

namespace vorda::test {

class ViewersTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();  // the program-wide reset, the viewers' state included
    config.Grafmode = 0;
    ASSERT_GE(register_driver("TEST.BGI"), 0);
    open_graphics();
  }

  // Pixels as rows top to bottom, written the way the station writes a
  // 16-bit picture: bottom row first, height field = rows − 1 (rows of
  // widths that are no multiple of 4 padded to whole 32-bit words).
  static std::vector<uint8_t> bmp16(const std::vector<std::vector<uint16_t>>& rows) {
    const int w = static_cast<int>(rows.front().size()), h = static_cast<int>(rows.size());
    std::vector<uint8_t> body;
    for (int i = h - 1; i >= 0; --i) {
      for (uint16_t v : rows[static_cast<size_t>(i)]) {
        body.push_back(static_cast<uint8_t>(v));
        body.push_back(static_cast<uint8_t>(v >> 8));
      }
      while (body.size() % 4) body.push_back(0);
    }
    return bmp_bytes(make_bmp_header(16, w, h - 1), body);
  }
  // A w × h picture of one colour.
  static std::vector<uint8_t> solid16(int w, int h, uint16_t v) {
    return bmp16(std::vector<std::vector<uint16_t>>(static_cast<size_t>(h),
                                                    std::vector<uint16_t>(static_cast<size_t>(w), v)));
  }
  // The pattern of pattern_pixel, w × h.
  static std::vector<uint8_t> pattern16(int w, int h) {
    std::vector<std::vector<uint16_t>> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rows[static_cast<size_t>(y)].push_back(pattern_pixel(x, y));
    return bmp16(rows);
  }

  static uint16_t px(int x, int y) { return pc::graph::get_pixel(x, y); }

  // Whether a screen shows the text in the default font at (x, y) over a
  // background of one colour: exactly the pixels of a fresh drawing of it
  // differ from the background in the text's box.
  static bool shows_text_on(const std::vector<uint16_t>& shot, int x, int y, const std::string& text,
                            uint16_t background) {
    std::vector<uint16_t> mapped(shot.size());
    for (size_t i = 0; i < shot.size(); ++i) mapped[i] = shot[i] == background ? 0 : 0x7FFF;
    return shows_text(mapped, x, y, text);
  }
};

}  // namespace vorda::test
