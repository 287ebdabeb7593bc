// The start-up title screen and the disk-space check.
#include <algorithm>
#include <string>

#include "core/helpers.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/textscreen.h"
#include "station/main.h"

namespace vorda {

namespace {

// Paints the coloured start-up screen and stops the program when the disk is too full. The title
// and text go up first, so the disk check can write its message onto the same screen; a shortfall
// halts with exit code 0, otherwise a short sweep runs and the screen is cleared to light grey on
// black. All this happens before vorda53_main resets the state and reads the configuration, so
// nothing here may depend on the settings.
constexpr uint8_t kBlock = 219;
constexpr int64_t kMinimumFree = 500000;

// The title's letters, seven rows each; '#' is a full block.
struct Letter {
  int column;
  int colour;
  const char* rows[7];
};
constexpr Letter kTitle[] = {
    {20, pc::text::Red,
     {"##   ##", "##   ##", "##   ##", " ## ## ", " ## ## ", "  ###  ", "   #   "}},
    {28, pc::text::Green,
     {" ######## ", "##      ##", "##      ##", "##      ##", "##      ##", "##      ##",
      " ######## "}},
    {40, pc::text::Blue,
     {"##### ", "##  ##", "##  ##", "##### ", "## ## ", "##  ##", "##  ##"}},
    {47, pc::text::Magenta,
     {"###### ", "##   ##", "##   ##", "##   ##", "##   ##", "##   ##", "###### "}},
    {55, pc::text::Yellow,
     {"  ###  ", " ## ## ", "##   ##", "##   ##", "#######", "##   ##", "##   ##"}},
};

void centred(int row, const std::string& text) {
  // 25 characters start at column 40 - 12 = 28; from 80 characters on the result would fall below
  // 1, so it is held at column 1.
  pc::text::gotoxy(std::max(1, 40 - static_cast<int>(text.size()) / 2), row);
  pc::text::write(text);
}

void draw_title() {
  for (const Letter& l : kTitle) {
    pc::text::textcolor(l.colour);
    for (int r = 0; r < 7; ++r) {
      const std::string row = l.rows[r];
      for (size_t c = 0; c < row.size(); ++c) {
        // Blanks are skipped rather than written, which leaves the background as clrscr painted
        // it.
        if (row[c] != '#') continue;
        pc::text::gotoxy(l.column + static_cast<int>(c), 5 + r);
        pc::text::write_char(kBlock);
      }
    }
  }
}

}  // namespace

int64_t required_free_space() {
  int64_t image = 0;
  pc::dos::SearchRec rec;
  // The attribute mask lets the search match a hidden or system image too; without a match its
  // size counts as 0.
  if (pc::dos::find_first(kScreenImageFile, pc::dos::kReadOnly | pc::dos::kHidden | pc::dos::kSystem | pc::dos::kArchive, rec) == 0)
    image = rec.size;
  // Space the image already occupies counts towards the minimum: with a 200000-byte image, 300000
  // free bytes are enough. An image above 500000 bytes makes the result negative.
  return kMinimumFree - image;
}

bool disk_space_sufficient() {
  if (pc::dos::disk_free(0) >= required_free_space()) return true;
  centred(18, "INSUFFICIENT DISK SPACE!!");
  centred(20, "MINIMUM DISK SPACE 500.000 Bytes");
  pc::text::write_char(7);
  return false;
}

void banner_animation() {
  // 65 steps of 30 ms take about two seconds; row 23 fills from column 7 to 71 while row 24 fills
  // from 74 down to 10.
  for (int i = 0; i <= 64; ++i) {
    pc::text::textcolor(i / 4);
    pc::text::gotoxy(i + 7, 23);
    pc::text::write_char(kBlock);
    pc::text::gotoxy(74 - i, 24);
    pc::text::write_char(kBlock);
    pc::delay(30);
    // A key ends the show early; it stays waiting for the first screen.
    if (pc::key_waiting()) break;
  }
}

void show_banner() {
  pc::text::textbackground(pc::text::DarkGray);
  pc::text::clrscr();
  draw_title();
  pc::text::textcolor(pc::text::White);
  centred(16, "3 2 7 6 8    c o l o u r");
  if (saving.smartdrv_in_use) {
    pc::text::textcolor(pc::text::Cyan | pc::text::Blink);
    centred(18, "USING SMARTDRIVE: " + saving.smartdrv_name);
  }
  // Ends the blinking cyan, so the version and a possible disk message appear in steady white.
  pc::text::textcolor(pc::text::White);
  centred(21, version_text());
  if (!disk_space_sufficient()) pc::halt(0);
  banner_animation();
  pc::text::textcolor(pc::text::LightGray);
  pc::text::textbackground(pc::text::Black);
  pc::text::clrscr();
}

}  // namespace vorda
