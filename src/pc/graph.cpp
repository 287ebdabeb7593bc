#include "pc/graph.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/dos.h"
#include "pc/fonts.h"
#include "pc/textscreen.h"

namespace pc::graph {

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFirstUserDriver = 10;
constexpr int kBuiltinVga = 9;  // the EGA/VGA driver number of the old library
constexpr int kVgaHiMode = 2;

struct DriverInfo {
  ColourModel model = ColourModel::rgb555;
  std::vector<int> modes;
  int pages = 2;
};

// The stroked families: pixels per font unit at size 1 and the font line
// that top-justified text hangs from. The line sits well above the capitals
// so that the callers' background boxes (measured for the old library's
// fonts) frame the text; the text height runs from that line to the baseline.
struct StrokeMetrics {
  fonts::Family family;
  double scale;
  int top;
};
constexpr StrokeMetrics kTriplex{fonts::Family::triplex, 0.375, -20};
constexpr StrokeMetrics kScript{fonts::Family::script, 0.30, -26};
constexpr StrokeMetrics kBold{fonts::Family::bold, 0.45, -21};
constexpr int kBaseline = 9;

struct State {
  bool active = false;
  ColourModel model = ColourModel::rgb555;
  uint32_t max_colour = 32767;
  int pages_available = 2;
  std::array<std::vector<uint16_t>, 2> pages;
  int active_page = 0, visual_page = 0;

  uint16_t colour = 32767, fill_colour = 32767, pixel_colour = 32767, bk_colour = 0;
  int fill_pattern = 1;
  int line_style = 0;
  uint16_t line_pattern = 0xFFFF;
  int thickness = norm_width;
  int cp_x = 0, cp_y = 0;
  int font = default_font, direction = horiz_dir, size = 1;
  int hjust = left_text, vjust = top_text;

  std::array<uint32_t, 256> dac{};
  std::array<uint32_t, 16> ega{};

  int result = grOk;
  int detail_code = grOk;
  std::string detail;
  std::vector<std::string> drivers;
};

State fresh_state();

State& st() {
  static State s = fresh_state();
  return s;
}

constexpr uint32_t rgb(int r, int g, int b) {
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

constexpr std::array<uint32_t, 16> kEgaColours = {
    rgb(0, 0, 0),       rgb(0, 0, 170),     rgb(0, 170, 0),     rgb(0, 170, 170),
    rgb(170, 0, 0),     rgb(170, 0, 170),   rgb(170, 85, 0),    rgb(170, 170, 170),
    rgb(85, 85, 85),    rgb(85, 85, 255),   rgb(85, 255, 85),   rgb(85, 255, 255),
    rgb(255, 85, 85),   rgb(255, 85, 255),  rgb(255, 255, 85),  rgb(255, 255, 255)};

uint8_t expand6(int v) {
  v &= 63;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The 256-colour start-up palette: the 16 standard colours, a 16-step gray
// ramp, a 6 × 6 × 6 colour cube and black.
std::array<uint32_t, 256> default_dac() {
  std::array<uint32_t, 256> d{};
  for (int i = 0; i < 16; ++i) d[i] = kEgaColours[i];
  for (int i = 0; i < 16; ++i) {
    int v = i * 255 / 15;
    d[16 + i] = rgb(v, v, v);
  }
  for (int i = 0; i < 216; ++i) {
    int r = i / 36, g = (i / 6) % 6, b = i % 6;
    d[32 + i] = rgb(r * 51, g * 51, b * 51);
  }
  return d;
}

State fresh_state() {
  State s;
  for (auto& p : s.pages) p.assign(size_t(kWidth) * kHeight, 0);
  s.dac = default_dac();
  s.ega = kEgaColours;
  return s;
}

uint16_t value_mask() {
  switch (st().model) {
    case ColourModel::palette256: return 0x00FF;
    case ColourModel::ega16: return 0x000F;
    default: return 0xFFFF;
  }
}

std::vector<uint16_t>& page() { return st().pages[st().active_page]; }

inline bool on_screen(int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < kWidth && y < kHeight;
}

inline void plot(int64_t x, int64_t y, uint16_t v) {
  if (on_screen(x, y)) page()[size_t(y) * kWidth + size_t(x)] = v & value_mask();
}

void hline(int64_t x1, int64_t x2, int64_t y, uint16_t v) {
  if (y < 0 || y >= kHeight) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max<int64_t>(x1, 0);
  x2 = std::min<int64_t>(x2, kWidth - 1);
  auto& p = page();
  for (int64_t x = x1; x <= x2; ++x) p[size_t(y) * kWidth + size_t(x)] = v & value_mask();
}

// Clips the segment to a margin around the screen so that far-off
// coordinates cost nothing; returns how many major-axis steps were cut from
// the start (so that the line pattern keeps its phase), or -1 when nothing
// of the segment is near the screen.
int64_t clip_segment(double& x1, double& y1, double& x2, double& y2) {
  constexpr double kMargin = 4;
  const double xmin = -kMargin, ymin = -kMargin, xmax = kWidth - 1 + kMargin,
               ymax = kHeight - 1 + kMargin;
  double t0 = 0, t1 = 1, dx = x2 - x1, dy = y2 - y1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, x1 - xmin) || !edge(dx, xmax - x1) || !edge(-dy, y1 - ymin) ||
      !edge(dy, ymax - y1))
    return -1;
  double major = std::max(std::fabs(dx), std::fabs(dy));
  double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy, nx2 = x1 + t1 * dx, ny2 = y1 + t1 * dy;
  x1 = std::floor(nx1 + 0.5);
  y1 = std::floor(ny1 + 0.5);
  x2 = std::floor(nx2 + 0.5);
  y2 = std::floor(ny2 + 0.5);
  return static_cast<int64_t>(t0 * major + 0.5);
}

// Bresenham with the line pattern (bit 15 first) and the thickness: a thick
// line is three thin ones side by side across its major axis.
void draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint16_t v, uint16_t pattern,
               int thickness) {
  int64_t phase = 0;
  if (!on_screen(x1, y1) || !on_screen(x2, y2)) {
    double a = double(x1), b = double(y1), c = double(x2), d = double(y2);
    phase = clip_segment(a, b, c, d);
    if (phase < 0) return;
    x1 = int64_t(a);
    y1 = int64_t(b);
    x2 = int64_t(c);
    y2 = int64_t(d);
  }
  int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  bool x_major = dx >= -dy;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  for (int64_t i = phase;; ++i) {
    if (pattern & (0x8000 >> (i & 15))) {
      plot(x, y, v);
      if (thickness >= thick_width) {
        if (x_major) {
          plot(x, y - 1, v);
          plot(x, y + 1, v);
        } else {
          plot(x - 1, y, v);
          plot(x + 1, y, v);
        }
      }
    }
    if (x == x2 && y == y2) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

uint16_t style_pattern() {
  switch (st().line_style) {
    case 1: return 0xCCCC;  // dotted
    case 2: return 0xF8F8;  // centre
    case 3: return 0xF0F0;  // dashed
    case 4: return st().line_pattern;
    default: return 0xFFFF;
  }
}

// 8 × 8 fill patterns 2..11 (1 is solid, 0 the background colour).
constexpr uint8_t kFillPatterns[12][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},                  // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},      // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},      // slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},      // back slashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},      // light back slashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},      // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},      // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},      // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},      // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}};     // close dots

void fill_rect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min<int64_t>(x2, kWidth - 1);
  y2 = std::min<int64_t>(y2, kHeight - 1);
  const State& s = st();
  int pat = (s.fill_pattern >= 0 && s.fill_pattern < 12) ? s.fill_pattern : 1;
  for (int64_t y = y1; y <= y2; ++y) {
    if (pat == 1) {
      hline(x1, x2, y, s.fill_colour);
      continue;
    }
    uint8_t bits = kFillPatterns[pat][y & 7];
    for (int64_t x = x1; x <= x2; ++x)
      plot(x, y, (bits & (0x80 >> (x & 7))) ? s.fill_colour : s.bk_colour);
  }
}

void circle_points(int64_t cx, int64_t cy, int64_t r, uint16_t v) {
  if (r < 0) return;
  if (cx + r < 0 || cy + r < 0 || cx - r >= kWidth || cy - r >= kHeight) return;
  int64_t x = 0, y = r, d = 1 - r;
  while (x <= y) {
    plot(cx + x, cy + y, v);
    plot(cx - x, cy + y, v);
    plot(cx + x, cy - y, v);
    plot(cx - x, cy - y, v);
    plot(cx + y, cy + x, v);
    plot(cx - y, cy + x, v);
    plot(cx + y, cy - x, v);
    plot(cx - y, cy - x, v);
    ++x;
    if (d < 0) {
      d += 2 * x + 1;
    } else {
      --y;
      d += 2 * (x - y) + 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Text.

const StrokeMetrics* stroke_metrics(int font) {
  switch (font) {
    case default_font: return nullptr;
    case script_font: return &kScript;
    case bold_font:
    case gothic_font:
    case european_font: return &kBold;
    default: return &kTriplex;  // the other stroked faces of the old set look closest to it
  }
}

const fonts::StrokeGlyph* stroke_glyph(const fonts::StrokeFont& f, uint8_t c) {
  if (f.present[c]) return &f.glyphs[c];
  constexpr uint8_t kSpace = ' ';
  return f.present[kSpace] ? &f.glyphs[kSpace] : nullptr;
}

double stroke_units(const fonts::StrokeFont& f, const std::string& text) {
  double units = 0;
  for (unsigned char c : text)
    if (const auto* g = stroke_glyph(f, c)) units += g->advance();
  return units;
}

int measure_width(const std::string& text) {
  const State& s = st();
  const StrokeMetrics* m = stroke_metrics(s.font);
  if (!m) return 8 * s.size * static_cast<int>(text.size());
  return static_cast<int>(
      std::lround(stroke_units(fonts::stroke_font(m->family), text) * m->scale * s.size));
}

int measure_height() {
  const State& s = st();
  const StrokeMetrics* m = stroke_metrics(s.font);
  if (!m) return 8 * s.size;
  return static_cast<int>(std::lround((kBaseline - m->top) * m->scale * s.size));
}

// Maps a point of the unrotated text box (hx along the text, hy down) to the
// screen. Vertical text is the box turned a quarter to the left.
struct TextFrame {
  int64_t x0, y0;  // horizontal: top-left; vertical: bottom-left of the turned box
  bool vertical;
  void map(double hx, double hy, int64_t& x, int64_t& y) const {
    if (!vertical) {
      x = x0 + static_cast<int64_t>(std::floor(hx + 0.5));
      y = y0 + static_cast<int64_t>(std::floor(hy + 0.5));
    } else {
      x = x0 + static_cast<int64_t>(std::floor(hy + 0.5));
      y = y0 - static_cast<int64_t>(std::floor(hx + 0.5));
    }
  }
};

TextFrame text_frame(int x, int y, int w, int h) {
  const State& s = st();
  bool vertical = s.direction == vert_dir;
  // The box on the screen: w × h, or h × w when turned.
  int bw = vertical ? h : w, bh = vertical ? w : h;
  int64_t left = x, top = y;
  if (s.hjust == center_text) left = x - bw / 2;
  else if (s.hjust == right_text) left = int64_t(x) - bw;
  if (s.vjust == center_text) top = y - bh / 2;
  else if (s.vjust == bottom_text) top = int64_t(y) - bh;
  if (!vertical) return TextFrame{left, top, false};
  return TextFrame{left, top + bh - 1, true};
}

void draw_text(int x, int y, const std::string& text) {
  const State& s = st();
  int w = measure_width(text), h = measure_height();
  TextFrame f = text_frame(x, y, w, h);
  const StrokeMetrics* m = stroke_metrics(s.font);
  if (!m) {
    const fonts::BitmapFont& font = fonts::font8x8();
    int n = s.size;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* g = font.glyph(static_cast<uint8_t>(text[i]));
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
          if (!(g[row] & (0x80 >> col))) continue;
          for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
              int64_t px, py;
              f.map(double((int64_t(i) * 8 + col) * n + b), double(row * n + a), px, py);
              plot(px, py, s.colour);
            }
        }
    }
    return;
  }
  const fonts::StrokeFont& font = fonts::stroke_font(m->family);
  double scale = m->scale * s.size;
  double pen = 0;
  for (unsigned char c : text) {
    const fonts::StrokeGlyph* g = stroke_glyph(font, c);
    if (!g) continue;
    for (const auto& stroke : g->strokes) {
      int64_t px = 0, py = 0;
      for (size_t k = 0; k < stroke.size(); ++k) {
        int64_t qx, qy;
        f.map(pen + (stroke[k].x - g->left) * scale, (stroke[k].y - m->top) * scale, qx, qy);
        if (k == 0) plot(qx, qy, s.colour);
        else draw_line(px, py, qx, qy, s.colour, 0xFFFF, norm_width);
        px = qx;
        py = qy;
      }
    }
    pen += g->advance() * scale;
  }
}

// ---------------------------------------------------------------------------
// Driver files.

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

constexpr const char* kDriverMagic = "PCGRAPH DRIVER 1";

// The format: the first line names it, then one "colours" line (16, 256,
// 32768 or 65536), one or more "mode NUMBER 640 480" lines, an optional
// "pages 1|2"; "#" starts a comment line.
bool parse_driver(const std::string& text, DriverInfo& info, std::string& why) {
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  bool magic = false, colours = false;
  info = DriverInfo{};
  while (std::getline(in, line)) {
    ++line_no;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::string where = "line " + std::to_string(line_no) + ": ";
    if (!magic) {
      if (line != kDriverMagic) {
        why = "not a graphics driver file of this system (its first line must be \"" +
              std::string(kDriverMagic) + "\")";
        return false;
      }
      magic = true;
      continue;
    }
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "colours" || key == "colors") {
      long n = 0;
      std::string rest;
      if (!(words >> n) || (words >> rest)) {
        why = where + "\"colours\" needs one number";
        return false;
      }
      if (n == 32768) info.model = ColourModel::rgb555;
      else if (n == 65536) info.model = ColourModel::rgb565;
      else if (n == 256) info.model = ColourModel::palette256;
      else if (n == 16) info.model = ColourModel::ega16;
      else {
        why = where + "unknown colour set " + std::to_string(n) +
              " (this system offers 16, 256, 32768 and 65536)";
        return false;
      }
      colours = true;
    } else if (key == "mode") {
      long number = -1, w = 0, h = 0;
      std::string rest;
      if (!(words >> number >> w >> h) || (words >> rest) || number < 0 || number > 255) {
        why = where + "\"mode\" needs a mode number, a width and a height";
        return false;
      }
      if (w != kWidth || h != kHeight) {
        why = where + "only 640 x 480 modes are available";
        return false;
      }
      info.modes.push_back(static_cast<int>(number));
    } else if (key == "pages") {
      long n = 0;
      std::string rest;
      if (!(words >> n) || (words >> rest) || n < 1 || n > 2) {
        why = where + "\"pages\" must be 1 or 2";
        return false;
      }
      info.pages = static_cast<int>(n);
    } else {
      why = where + "unknown entry \"" + key + "\"";
      return false;
    }
  }
  if (!magic) {
    why = "empty file, not a graphics driver";
    return false;
  }
  if (!colours || info.modes.empty()) {
    why = "the driver names no colour set or no mode";
    return false;
  }
  return true;
}

bool read_driver_file(const std::string& path, std::string& text, std::string& why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = ec ? ec.message() : "not a file";
    return false;
  }
  // A driver file is a few lines; one far larger is no driver, and is not
  // read whole to find that out.
  constexpr std::uintmax_t kMaxDriverBytes = 65536;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxDriverBytes) {
    why = "it is " + std::to_string(size) + " bytes long, not a driver file (at most " +
          std::to_string(kMaxDriverBytes) + ")";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  content << f.rdbuf();
  if (f.bad()) {
    why = "cannot be read";
    return false;
  }
  text = content.str();
  return true;
}

void fail(int code, const std::string& detail) {
  State& s = st();
  s.result = code;
  s.detail_code = code;
  s.detail = detail;
}

void begin(ColourModel model, int pages) {
  State& s = st();
  s.active = true;
  s.model = model;
  switch (model) {
    case ColourModel::rgb555: s.max_colour = 32767; break;
    case ColourModel::rgb565: s.max_colour = 65535; break;
    case ColourModel::palette256: s.max_colour = 255; break;
    case ColourModel::ega16: s.max_colour = 15; break;
  }
  s.pages_available = pages;
  for (auto& p : s.pages) std::fill(p.begin(), p.end(), 0);
  s.active_page = s.visual_page = 0;
  s.colour = s.fill_colour = s.pixel_colour = static_cast<uint16_t>(s.max_colour);
  s.bk_colour = 0;
  s.fill_pattern = 1;
  s.line_style = 0;
  s.line_pattern = 0xFFFF;
  s.thickness = norm_width;
  s.cp_x = s.cp_y = 0;
  s.font = default_font;
  s.direction = horiz_dir;
  s.size = 1;
  s.hjust = left_text;
  s.vjust = top_text;
  s.dac = default_dac();
  s.ega = kEgaColours;
  s.result = grOk;
}

std::string join_dos(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  return (last == '\\' || last == '/' || last == ':') ? directory + name : directory + "\\" + name;
}

}  // namespace

int result() {
  int r = st().result;
  st().result = grOk;
  return r;
}

std::string error_text(int code) {
  std::string text;
  switch (code) {
    case grOk: text = "No error"; break;
    case grNoInitGraph: text = "Graphics are not started"; break;
    case grNotDetected: text = "No graphics hardware found"; break;
    case grFileNotFound: text = "Graphics driver file not found"; break;
    case grInvalidDriver: text = "Graphics driver file not valid"; break;
    case grNoLoadMem: text = "No memory to load the graphics driver"; break;
    case grInvalidMode: text = "The graphics driver has no such mode"; break;
    case grError: text = "Graphics error"; break;
    case grInvalidFont: text = "Font file not valid"; break;
    case grInvalidDriverNumber: text = "No graphics driver with that number"; break;
    default: text = "Graphics error " + std::to_string(code); break;
  }
  const State& s = st();
  if (code != grOk && code == s.detail_code && !s.detail.empty()) text += " (" + s.detail + ")";
  return text;
}

int register_driver(const std::string& file_name) {
  State& s = st();
  std::string name = trim(file_name);
  if (name.empty()) return grInvalidDriver;
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (size_t i = 0; i < s.drivers.size(); ++i)
    if (s.drivers[i] == upper) return kFirstUserDriver + static_cast<int>(i);
  if (s.drivers.size() >= 10) return grError;  // the old library's table held ten
  s.drivers.push_back(upper);
  return kFirstUserDriver + static_cast<int>(s.drivers.size() - 1);
}

void start(int driver, int mode, const std::string& directory) {
  State& s = st();
  if (driver == kBuiltinVga) {
    if (mode != kVgaHiMode) {
      fail(grInvalidMode, "the built-in VGA driver offers mode 2 only");
      return;
    }
    begin(ColourModel::ega16, 1);
    return;
  }
  if (driver < 0) {
    fail(grInvalidDriver, "no driver was registered");
    return;
  }
  size_t index = static_cast<size_t>(driver - kFirstUserDriver);
  if (driver < kFirstUserDriver || index >= s.drivers.size()) {
    fail(grInvalidDriverNumber, "driver number " + std::to_string(driver));
    return;
  }
  std::string name = s.drivers[index];
  if (name.find('.') == std::string::npos) name += ".BGI";
  std::string dos_name = join_dos(directory, name);
  std::string path = dos::host_path(dos_name);
  if (path.empty()) {
    fail(grFileNotFound, dos_name);
    return;
  }
  std::string text, why;
  if (!read_driver_file(path, text, why)) {
    fail(grFileNotFound, dos_name + ": " + why);
    return;
  }
  DriverInfo info;
  if (!parse_driver(text, info, why)) {
    fail(grInvalidDriver, dos_name + ": " + why);
    return;
  }
  if (std::find(info.modes.begin(), info.modes.end(), mode) == info.modes.end()) {
    std::string list;
    for (int m : info.modes) list += (list.empty() ? "" : ", ") + std::to_string(m);
    fail(grInvalidMode, dos_name + " offers mode " + list + ", not " + std::to_string(mode));
    return;
  }
  fonts::require();
  begin(info.model, info.pages);
}

void start_builtin_vga16() { start(kBuiltinVga, kVgaHiMode); }

void close() {
  State& s = st();
  if (!s.active) return;
  s.active = false;
  // Leaving graphics sets the text mode again, which clears its memory.
  text::set_text_mode();
}

bool active() { return st().active; }
ColourModel colour_model() { return st().model; }

void clear_device() {
  auto& p = page();
  std::fill(p.begin(), p.end(), static_cast<uint16_t>(st().bk_colour & value_mask()));
  st().cp_x = st().cp_y = 0;
}

int max_x() { return kWidth - 1; }
int max_y() { return kHeight - 1; }
uint32_t max_colour() { return st().max_colour; }

void set_colour(uint16_t c) { st().colour = c; }
uint16_t colour() { return st().colour; }
void set_fill_style(int pattern, uint16_t c) {
  st().fill_pattern = pattern;
  st().fill_colour = c;
}
uint16_t fill_colour() { return st().fill_colour; }
uint16_t pixel_colour() { return st().pixel_colour; }

void set_rgb_palette(int entry, int red, int green, int blue) {
  State& s = st();
  if (entry >= 1024 && entry <= 1026) {
    uint16_t v;
    if (s.model == ColourModel::rgb555)
      v = static_cast<uint16_t>(((red & 31) << 10) | ((green & 31) << 5) | (blue & 31));
    else if (s.model == ColourModel::rgb565)
      v = static_cast<uint16_t>(((red & 31) << 11) | ((green & 63) << 5) | (blue & 31));
    else
      return;  // palette modes take colour numbers directly
    if (entry == 1024) s.colour = v;
    else if (entry == 1025) s.fill_colour = v;
    else s.pixel_colour = v;
    return;
  }
  // Palette registers take the upper six bits of each component.
  uint32_t c = rgb(expand6((red & 0xFF) >> 2), expand6((green & 0xFF) >> 2),
                   expand6((blue & 0xFF) >> 2));
  if (s.model == ColourModel::palette256 && entry >= 0 && entry < 256) s.dac[entry] = c;
  else if (s.model == ColourModel::ega16 && entry >= 0 && entry < 16) s.ega[entry] = c;
}

void set_dac_block(uint8_t first, const std::vector<uint8_t>& rgb6) {
  State& s = st();
  for (size_t i = 0; i + 2 < rgb6.size() && first + i / 3 < 256; i += 3)
    s.dac[first + i / 3] = rgb(expand6(rgb6[i]), expand6(rgb6[i + 1]), expand6(rgb6[i + 2]));
}

void set_bk_colour(uint16_t c) { st().bk_colour = c; }

void put_pixel(int x, int y, uint16_t c) { plot(x, y, c); }

uint16_t get_pixel(int x, int y) {
  if (!on_screen(x, y)) return 0;
  return page()[size_t(y) * kWidth + size_t(x)];
}

void line(int x1, int y1, int x2, int y2) {
  draw_line(x1, y1, x2, y2, st().colour, style_pattern(), st().thickness);
}

void move_to(int x, int y) {
  st().cp_x = x;
  st().cp_y = y;
}

void line_to(int x, int y) {
  line(st().cp_x, st().cp_y, x, y);
  move_to(x, y);
}

int get_x() { return st().cp_x; }
int get_y() { return st().cp_y; }

void set_line_style(int style, uint16_t pattern, int thickness) {
  st().line_style = style;
  st().line_pattern = pattern;
  st().thickness = thickness >= thick_width ? thick_width : norm_width;
}

void rectangle(int x1, int y1, int x2, int y2) {
  line(x1, y1, x2, y1);
  line(x2, y1, x2, y2);
  line(x2, y2, x1, y2);
  line(x1, y2, x1, y1);
}

void bar(int x1, int y1, int x2, int y2) { fill_rect(x1, y1, x2, y2); }

void circle(int x, int y, int radius) {
  uint16_t v = st().colour;
  circle_points(x, y, radius, v);
  if (st().thickness >= thick_width && radius > 0) {
    circle_points(x, y, int64_t(radius) - 1, v);
    circle_points(x, y, int64_t(radius) + 1, v);
  }
}

uint32_t image_size(int x1, int y1, int x2, int y2) {
  uint64_t w = static_cast<uint64_t>(std::llabs(int64_t(x2) - x1) + 1);
  uint64_t h = static_cast<uint64_t>(std::llabs(int64_t(y2) - y1) + 1);
  if (w > 65536 || h > 65536) return 0;  // the header cannot describe it
  const uint64_t bytes = 4 + 2 * w * h;
  // Nor can the size itself: a wrapped count would have get_image fill a
  // buffer far smaller than the block.
  if (bytes > UINT32_MAX) return 0;
  return static_cast<uint32_t>(bytes);
}

void get_image(int x1, int y1, int x2, int y2, void* buffer) {
  if (image_size(x1, y1, x2, y2) == 0) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t header[2] = {static_cast<uint16_t>(x2 - x1), static_cast<uint16_t>(y2 - y1)};
  std::memcpy(out, header, 4);
  out += 4;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      uint16_t v = get_pixel(x, y);
      std::memcpy(out, &v, 2);
      out += 2;
    }
}

void put_image(int x, int y, const void* buffer, int op) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint16_t header[2];
  std::memcpy(header, in, 4);
  in += 4;
  int64_t w = int64_t(header[0]) + 1, h = int64_t(header[1]) + 1;
  uint16_t mask = value_mask();
  auto& p = page();
  for (int64_t row = 0; row < h; ++row) {
    int64_t sy = int64_t(y) + row;
    if (sy < 0 || sy >= kHeight) continue;
    for (int64_t col = 0; col < w; ++col) {
      int64_t sx = int64_t(x) + col;
      if (sx < 0 || sx >= kWidth) continue;
      uint16_t v;
      std::memcpy(&v, in + 2 * (row * w + col), 2);
      uint16_t& d = p[size_t(sy) * kWidth + size_t(sx)];
      switch (op) {
        case xor_put: d = (d ^ v) & mask; break;
        case or_put: d = (d | v) & mask; break;
        case and_put: d = (d & v) & mask; break;
        case not_put: d = static_cast<uint16_t>(~v) & mask; break;
        default: d = v & mask; break;
      }
    }
  }
}

void set_text_style(int font, int direction, int size) {
  State& s = st();
  s.font = font;
  s.direction = direction == vert_dir ? vert_dir : horiz_dir;
  s.size = std::clamp(size, 1, 10);
}

void set_text_justify(int horizontal, int vertical) {
  st().hjust = std::clamp(horizontal, 0, 2);
  st().vjust = std::clamp(vertical, 0, 2);
}

void out_text_xy(int x, int y, const std::string& text) { draw_text(x, y, text); }

void out_text(const std::string& text) {
  State& s = st();
  draw_text(s.cp_x, s.cp_y, text);
  if (s.direction == horiz_dir && s.hjust == left_text) s.cp_x += measure_width(text);
}

int text_width(const std::string& text) { return measure_width(text); }
int text_height(const std::string& text) { return measure_height(); }

void set_active_page(int p) {
  if (p >= 0 && p < st().pages_available) st().active_page = p;
}
void set_visual_page(int p) {
  if (p >= 0 && p < st().pages_available) st().visual_page = p;
}
int active_page() { return st().active_page; }
int visual_page() { return st().visual_page; }

const std::vector<uint16_t>& visible_pixels() { return st().pages[st().visual_page]; }

uint32_t to_rgb888(uint16_t v) {
  const State& s = st();
  switch (s.model) {
    case ColourModel::rgb555: {
      int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return rgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case ColourModel::rgb565: {
      int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return rgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case ColourModel::palette256: return s.dac[v & 0xFF];
    case ColourModel::ega16: return s.ega[v & 0x0F];
  }
  return 0;
}

void reset() {
  st() = fresh_state();
}

}  // namespace pc::graph
