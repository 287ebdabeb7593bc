// The graphics screen, colour values and block helpers.
#include "core/screen.h"

#include <algorithm>
#include <vector>

#include "core/config.h"
#include "core/modes.h"
#include "core/state.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

ScreenState screen;

int W() { return config.oploesn_x; }
int H() { return config.oploesn_y; }

int register_driver(const std::string& file_name) {
  screen.driver = pc::graph::register_driver(file_name);
  return screen.driver;
}

void open_graphics(int driver, int mode) {
  if (config.graftype >= 100)
    pc::bios_card_call(config.int_init_reg_ah, config.int_init_reg_al, config.int_init_reg_bh,
                       config.int_init_reg_bl);
  int code = driver;  // a driver the library refused carries its error code
  if (driver >= 0) {
    pc::graph::start(driver, mode);
    code = pc::graph::result();
  }
  if (code != pc::graph::grOk) {
    pc::text::gotoxy(1, 11);
    pc::text::write("Please run VORSET53.EXE !!!");
    pc::text::write_char(7);
    pc::text::writeln();
    pc::text::writeln();
    pc::text::write("Graphic error: " + pc::graph::error_text(code));
    pc::text::write_char(7);
    pc::text::writeln();
    pc::text::writeln();
    pc::halt(1);
  }
  pc::graph::clear_device();
  screen.max_colour = pc::graph::max_colour();
  screen.maxx = pc::graph::max_x();
  screen.maxy = pc::graph::max_y();
  if (!screen.first_screen_notice.empty()) {
    pc::graph::set_colour(RealDrawColor(rgb15(31, 31, 0)));
    pc::graph::out_text_xy(8, 24, screen.first_screen_notice);
    pc::graph::set_colour(RealDrawColor(kWhite));
    screen.first_screen_notice.clear();
  }
}

void open_graphics() { open_graphics(screen.driver, config.Grafmode); }

void close_graphics() {
  pc::graph::close();
  pc::bios_set_video_mode(3);
  pc::text::textcolor(pc::text::White);
  pc::text::textbackground(pc::text::Black);
  pc::text::clrscr();
}

namespace {

// Palette entries through which the driver takes its colours in the
// direct-colour modes.
constexpr int kDrawEntry = 1024, kFillEntry = 1025, kPixelEntry = 1026;

void send_colour(int entry, uint16_t v) {
  if (screen.max_colour > 32768)
    pc::graph::set_rgb_palette(entry, (v >> 11) & 31, (v >> 5) & 63, v & 31);
  else if (screen.max_colour > 256)
    pc::graph::set_rgb_palette(entry, (v >> 10) & 31, (v >> 5) & 31, v & 31);
}

}  // namespace

uint16_t RealDrawColor(uint16_t v) {
  send_colour(kDrawEntry, v);
  return v;
}

uint16_t RealFillColor(uint16_t v) {
  send_colour(kFillEntry, v);
  return v;
}

uint16_t RealColor(uint16_t v) {
  // Single pixels from the receive and transmit screens are always 5/5/5.
  if (screen.max_colour > 256)
    pc::graph::set_rgb_palette(kPixelEntry, (v >> 10) & 31, (v >> 5) & 31, v & 31);
  return v;
}

void RealColor(uint16_t red, uint16_t green, uint16_t blue) {
  if (screen.max_colour > 256) pc::graph::set_rgb_palette(kPixelEntry, red, green, blue);
}

void set_draw_colour(uint16_t v) { pc::graph::set_colour(RealDrawColor(v)); }
void set_fill_colour(uint16_t v) { pc::graph::set_fill_style(1, RealFillColor(v)); }

void fill_bar(int x1, int y1, int x2, int y2, uint16_t colour) {
  set_fill_colour(colour);
  pc::graph::bar(x1, y1, x2, y2);
}

void write_text_at(int x, int y, const std::string& text, uint16_t colour) {
  set_draw_colour(colour);
  pc::graph::out_text_xy(x, y, text);
}

uint16_t rgb15(uint16_t red, uint16_t green, uint16_t blue) {
  return static_cast<uint16_t>(red * 1024 + green * 32 + blue);
}

uint16_t palette_colour(uint16_t index) {
  if (index <= 250) {
    int r = index / 42, g = (index % 42) / 6, b = index % 6;
    return rgb15(static_cast<uint16_t>(6 * r), static_cast<uint16_t>(5 * g),
                 static_cast<uint16_t>(6 * b));
  }
  if (index <= 255) {
    uint16_t k = static_cast<uint16_t>(index - 250);
    return rgb15(5 * k, 5 * k, static_cast<uint16_t>(5 * k + 6));
  }
  return 0;
}

namespace {

// One screen row in the library's image layout: two header words, then pixels.
struct RowImage {
  std::vector<uint16_t> words;
  uint16_t* pixels() { return words.data() + 2; }
  int width() const { return words.empty() ? 0 : words[0] + 1; }
};

RowImage get_row(int x1, int x2, int y) {
  RowImage row;
  if (x2 < x1) return row;
  uint32_t bytes = pc::graph::image_size(x1, y, x2, y);
  row.words.assign((bytes + 1) / 2, 0);
  pc::graph::get_image(x1, y, x2, y, row.words.data());
  return row;
}

uint16_t gray_of(uint16_t v) {
  int red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
  uint16_t l = static_cast<uint16_t>((30 * red + 59 * green + 11 * blue) / 100);
  return rgb15(l, l, l);
}

}  // namespace

void move_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy,
                int16_t mode) {
  if (mode < 0 || mode >= 300) return;
  const int m = mode % 100;
  // A negative dx shifts the picture left: the part that would fall off the
  // screen is skipped and the rest starts at x = 1.
  const int sx = dx < 0 ? x1 - dx : x1;
  const int px = dx < 0 ? 1 : dx;
  // Bottom row first, so that a move down over itself reads each row before
  // it is written over; a move up goes top row first for the same reason.
  const bool upward = dy < y1;
  for (int k = 0; k <= y2 - y1; ++k) {
    const int n = upward ? k : y2 - y1 - k;
    const int sy = y1 + n, ty = dy + n;
    RowImage src = get_row(sx, x2, sy);
    if (src.width() == 0) continue;
    const int width = src.width();
    if (m <= 4) {
      pc::graph::put_image(px, ty, src.words.data(), m);
    } else if (m == 5) {
      RowImage dst = get_row(px, px + width - 1, ty);
      const int common = std::min(width, dst.width());
      for (int i = 0; i < common; ++i) {
        if (mode == 205) {
          if (src.pixels()[i] > 1) dst.pixels()[i] = src.pixels()[i];
        } else if (dst.pixels()[i] <= 1) {
          dst.pixels()[i] = src.pixels()[i];
        }
      }
      if (dst.width() > 0) pc::graph::put_image(px, ty, dst.words.data(), pc::graph::copy_put);
    } else if (m == 10 || m == 11) {
      for (int i = 0; i < width; ++i) {
        uint16_t g = gray_of(src.pixels()[i]);
        src.pixels()[i] = m == 10 ? static_cast<uint16_t>(~g) : g;
      }
      pc::graph::put_image(px, ty, src.words.data(), pc::graph::copy_put);
    }
  }
  if (mode < 100) {
    set_fill_colour(kBlack);
    pc::graph::bar(x1, y1, x2, y2);
  }
}

void rotate_quarter() {
  if (!uses_screen_image(core.mode)) return;
  const uint8_t key = core.key_scan;
  const bool upper = key == scan::Left || key == scan::Right;
  const bool left = key == scan::Left || key == scan::CtrlLeft;
  if (upper || key == scan::CtrlLeft || key == scan::CtrlRight) {
    const int top = upper ? 0 : 240;
    for (int i = 0; i <= 320; ++i) {
      const int x = left ? 320 - i : i;
      std::vector<uint16_t> buf((pc::graph::image_size(x, top, x, top + 239) + 1) / 2, 0);
      pc::graph::get_image(x, top, x, top + 239, buf.data());
      std::swap(buf[0], buf[1]);  // the column becomes a row
      if (!left) std::reverse(buf.begin() + 2, buf.end());
      pc::graph::put_image(380, i, buf.data(), pc::graph::copy_put);
    }
  }
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  set_fill_colour(kBlack);
}

bool window_empty() {
  for (int y = 1; y <= 100; ++y)
    if (pc::graph::get_pixel(340, y) != 0) return false;
  for (int x = 1; x <= 100; ++x)
    if (pc::graph::get_pixel(x, 260) != 0) return false;
  return true;
}

namespace {

void check(int err) {
  if (err != 0) pc::dos::runtime_error(err);
}

void write_bytes(int handle, const std::vector<uint8_t>& bytes) {
  uint32_t done = 0;
  check(pc::dos::write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done));
  if (done != bytes.size()) pc::dos::runtime_error(101);
}

// Reads exactly count bytes; false at the end of the file (a short record).
bool read_exact(int handle, void* buffer, uint32_t count) {
  uint32_t done = 0;
  check(pc::dos::read(handle, buffer, count, done));
  return done == count;
}

}  // namespace

void save_screen_image(bool half) {
  set_fill_colour(kBlack);
  pc::graph::bar(W() - 230, H() - 30, W(), H());
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 2);
  set_draw_colour(kWhite);
  pc::graph::out_text_xy(W() - 200, H() - 25, "PLEASE WAIT");
  const int b = H() / 8;
  int handle = -1;
  check(pc::dos::create(kScreenImageFile, handle));
  const int bands = half ? 4 : 8;
  for (int i = 0; i < bands; ++i) {
    set_draw_colour(kWhite);
    pc::graph::line(330, b * i, 330, b * i + b);
    const uint32_t size = pc::graph::image_size(0, b * i, 319, b * i + b - 1);
    std::vector<uint16_t> image((size + 1) / 2, 0);
    pc::graph::get_image(0, b * i, 319, b * i + b - 1, image.data());
    // The file stores every word low byte first, whatever the host does.
    std::vector<uint8_t> record;
    record.reserve(size);
    for (uint32_t k = 0; k < size / 2; ++k) {
      record.push_back(static_cast<uint8_t>(image[k] & 0xFF));
      record.push_back(static_cast<uint8_t>(image[k] >> 8));
    }
    write_bytes(handle, record);
  }
  check(pc::dos::close(handle));
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  core.screen_image_exists = true;
}

void show_screen_image(int16_t x, int16_t y, uint8_t flag) {
  if (!uses_screen_image(core.mode)) return;
  int handle = -1;
  if (!pc::dos::exists(kScreenImageFile)) return;
  check(pc::dos::open(kScreenImageFile, pc::dos::OpenMode::read, handle));
  uint32_t size = 0;
  check(pc::dos::file_size(handle, size));
  if (size <= 10) {
    check(pc::dos::close(handle));
    return;
  }
  const int b = H() / 8;
  for (int k = 0;; ++k) {
    uint8_t head[4];
    if (!read_exact(handle, head, 4)) break;
    const uint32_t w = static_cast<uint32_t>(head[0] | (head[1] << 8)) + 1;
    const uint32_t h = static_cast<uint32_t>(head[2] | (head[3] << 8)) + 1;
    // A record can never be larger than the screen; a header that says so is damage.
    if (w > 2048 || h > 2048) break;
    std::vector<uint8_t> bytes(w * h * 2);
    if (!read_exact(handle, bytes.data(), static_cast<uint32_t>(bytes.size()))) break;
    std::vector<uint16_t> image(2 + w * h);
    image[0] = static_cast<uint16_t>(w - 1);
    image[1] = static_cast<uint16_t>(h - 1);
    for (uint32_t i = 0; i < w * h; ++i)
      image[2 + i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    pc::graph::put_image(x, y + k * b, image.data(), pc::graph::copy_put);
    if (flag == 0) {
      set_draw_colour(kWhite);
      pc::graph::line(330, (k + 1) * b, 330, (k + 2) * b);
    }
  }
  check(pc::dos::close(handle));
  core.screen_image_exists = true;
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  set_fill_colour(kBlack);
  pc::graph::bar(330, 0, 330, flag == 1 ? H() / 2 : H());
}

}  // namespace vorda
