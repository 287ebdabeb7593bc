// The graphics library of the virtual PC: a 640 × 480 framebuffer of 16-bit
// colour values with two pages, in the modes the driver files provide.
//
// Colour values are passed through as 16-bit numbers; the palette entries
// 1024, 1025 and 1026 set the drawing, fill and pixel colour from three
// components (5/5/5 in 32768-colour mode, 5/6/5 in 65536-colour mode).
// Coordinates off the screen are clipped, never a crash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::graph {

// Result codes (0 = ready) and their texts.
enum Result : int {
  grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
  grInvalidDriver = -4, grNoLoadMem = -5, grInvalidMode = -10, grError = -11,
  grInvalidFont = -13, grInvalidDriverNumber = -15,
};
int result();  // result of the last start (and resets it to grOk, as the old library did)
std::string error_text(int code);

// "Driver files": small files of our own format in the working directory
// (or the given directory) naming the mode set they provide.
int register_driver(const std::string& file_name);  // → driver number (< 0 on error)
void start(int driver, int mode, const std::string& directory = "");
void close();
bool active();  // graphics shown (else the text screen)
// The 16-colour EGA/VGA mode that the adjustment program carries built in.
void start_builtin_vga16();

enum class ColourModel : uint8_t { rgb555, rgb565, palette256, ega16 };
ColourModel colour_model();

void clear_device();                 // active page all black
int max_x();
int max_y();
uint32_t max_colour();               // 32767, 65535, 255 or 15

void set_colour(uint16_t colour);
uint16_t colour();
void set_fill_style(int pattern, uint16_t colour);  // pattern 1 = solid
uint16_t fill_colour();
void set_rgb_palette(int entry, int red, int green, int blue);
void set_bk_colour(uint16_t colour);
uint16_t pixel_colour();             // as last set through entry 1026
// The BIOS's block of DAC colour registers (6-bit components): the colours
// of the 256-colour mode. A graphics start loads the default palette again.
void set_dac_block(uint8_t first, const std::vector<uint8_t>& rgb);

void put_pixel(int x, int y, uint16_t colour);
uint16_t get_pixel(int x, int y);   // the full 16-bit value plotted
void line(int x1, int y1, int x2, int y2);
void move_to(int x, int y);
void line_to(int x, int y);
int get_x();  // the current position (move_to, line_to, out_text)
int get_y();
enum LineThickness : int { norm_width = 1, thick_width = 3 };
void set_line_style(int style, uint16_t pattern, int thickness);
void rectangle(int x1, int y1, int x2, int y2);
void bar(int x1, int y1, int x2, int y2);  // filled, both corners included
void circle(int x, int y, int radius);

// Images: 16-bit words width − 1 and height − 1, then 16 bits per pixel row
// by row; both corners included.
uint32_t image_size(int x1, int y1, int x2, int y2);
void get_image(int x1, int y1, int x2, int y2, void* buffer);
enum PutOp : int { copy_put = 0, xor_put = 1, or_put = 2, and_put = 3, not_put = 4 };
void put_image(int x, int y, const void* buffer, int op);

// Text.
enum Font : int { default_font = 0, triplex_font = 1, small_font = 2, sans_serif_font = 3,
                  gothic_font = 4, script_font = 5, simplex_font = 6, triplex_scr_font = 7,
                  complex_font = 8, european_font = 9, bold_font = 10 };
enum Direction : int { horiz_dir = 0, vert_dir = 1 };
enum Justify : int { left_text = 0, center_text = 1, right_text = 2,
                     bottom_text = 0, top_text = 2 };
void set_text_style(int font, int direction, int size);
void set_text_justify(int horizontal, int vertical);
void out_text_xy(int x, int y, const std::string& text);  // code page 865 bytes
void out_text(const std::string& text);                   // at the current position
int text_width(const std::string& text);
int text_height(const std::string& text);

// Pages.
void set_active_page(int page);
void set_visual_page(int page);
int active_page();
int visual_page();

// For the host and tests: the visible page as 16-bit values and as RGB.
const std::vector<uint16_t>& visible_pixels();  // 640 × 480
uint32_t to_rgb888(uint16_t value);             // through the current colour model
void reset();

}  // namespace pc::graph
