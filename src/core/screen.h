// The graphics screen, the colour values and the block helpers.
//
// Colour values are 16-bit: red in bits 10..14, green 5..9, blue 0..4. In
// the modes of more than 256 colours the driver takes its drawing, fill and
// pixel colours through palette entries 1024, 1025 and 1026, so every
// drawing call passes its colour through RealDrawColor, RealFillColor or
// RealColor first.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

inline constexpr uint16_t kBlack = 0, kWhite = 0x7FFF, kYellow = 0x7FE0, kRed = 0x7C00,
                          kGreen = 0x03E0, kStatusGreen = 0x02E0, kBlue = 0x001F;

inline constexpr const char* kScreenImageFile = "SCRIMAGE.IMG";

struct ScreenState {
  int driver = -1;          // from register_driver
  uint32_t max_colour = 0;  // refreshed at every open_graphics
  int maxx = 639;
  int maxy = 479;
  // Shown once, at the top of the next graphics screen (the start-up's
  // warning that the configuration cannot receive).
  std::string first_screen_notice;
  void reset() { *this = ScreenState{}; }
};
extern ScreenState screen;

// Layout width and height (oploesn_x, oploesn_y).
int W();
int H();

int register_driver(const std::string& file_name);
// Starts graphics; on a driver error writes the two messages on the text
// screen and ends the program with exit code 1.
void open_graphics(int driver, int mode);
void open_graphics();  // the registered driver and Grafmode
void close_graphics();

uint16_t RealDrawColor(uint16_t v);
uint16_t RealFillColor(uint16_t v);
uint16_t RealColor(uint16_t v);  // always the 5/5/5 split
void RealColor(uint16_t red, uint16_t green, uint16_t blue);
// The drawing colour and the solid fill colour set through the helpers.
void set_draw_colour(uint16_t v);
void set_fill_colour(uint16_t v);
// A solid bar (x1, y1)–(x2, y2) in `colour`, black unless given.
void fill_bar(int x1, int y1, int x2, int y2, uint16_t colour = kBlack);
// A text at (x, y) in `colour`, in the font and justification set now.
void write_text_at(int x, int y, const std::string& text, uint16_t colour);

uint16_t rgb15(uint16_t red, uint16_t green, uint16_t blue);
uint16_t palette_colour(uint16_t index);

// Row-wise block copy (x1, y1)–(x2, y2) to (dx, dy). mode < 100 moves (the
// source is cleared afterwards), 100..199 and 200..299 copy. Operation
// mode % 100: 0..4 put operations, 5 transparent combination, 10 negative
// gray, 11 gray.
void move_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy,
                int16_t mode);
void rotate_quarter();
bool window_empty();
void save_screen_image(bool half);
void show_screen_image(int16_t x, int16_t y, uint8_t flag);

}  // namespace vorda
