#include "pc/fonts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pc::fonts {

namespace {

// ---------------------------------------------------------------------------
// gzip and deflate (RFC 1951/1952). The console fonts ship compressed and
// the virtual PC links nothing but SDL, so it carries its own small decoder.

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // -1 past the end of the input.
  int bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= size_) return -1;
      int bit = (data_[pos_] >> bit_) & 1;
      if (++bit_ == 8) {
        bit_ = 0;
        ++pos_;
      }
      value |= bit << i;
    }
    return value;
  }
  void align() {
    if (bit_ != 0) {
      bit_ = 0;
      ++pos_;
    }
  }
  size_t position() const { return pos_; }
  void skip(size_t n) { pos_ += n; }
  bool has(size_t n) const { return pos_ + n <= size_; }
  const uint8_t* here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int bit_ = 0;
};

constexpr int kMaxBits = 15;

// Canonical Huffman code: how many codes of each length, and the symbols in
// code order. Decoding walks the lengths one bit at a time.
struct Huffman {
  int count[kMaxBits + 1] = {};
  std::vector<int> symbols;

  bool build(const int* lengths, int n) {
    std::fill(std::begin(count), std::end(count), 0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = left * 2 - count[len];
      if (left < 0) return false;  // over-subscribed
    }
    int offsets[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + count[len];
    symbols.assign(n, 0);
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = i;
    return true;
  }

  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      int bit = in.bits(1);
      if (bit < 0) return -1;
      code |= bit;
      int c = count[len];
      if (code - first < c) return symbols[index + (code - first)];
      index += c;
      first = (first + c) << 1;
      code <<= 1;
    }
    return -1;
  }
};

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool inflate_codes(BitReader& in, const Huffman& lit, const Huffman& dist,
                   std::vector<uint8_t>& out) {
  for (;;) {
    int sym = lit.decode(in);
    if (sym < 0) return false;
    if (sym < 256) {
      out.push_back(static_cast<uint8_t>(sym));
    } else if (sym == 256) {
      return true;
    } else {
      sym -= 257;
      if (sym >= 29) return false;
      int extra = in.bits(kLengthExtra[sym]);
      if (extra < 0) return false;
      size_t length = static_cast<size_t>(kLengthBase[sym] + extra);
      int dsym = dist.decode(in);
      if (dsym < 0 || dsym >= 30) return false;
      int dextra = in.bits(kDistExtra[dsym]);
      if (dextra < 0) return false;
      size_t distance = static_cast<size_t>(kDistBase[dsym] + dextra);
      if (distance > out.size()) return false;
      size_t from = out.size() - distance;
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
  }
}

bool inflate(BitReader& in, std::vector<uint8_t>& out, std::string& error) {
  int final_block = 0;
  do {
    final_block = in.bits(1);
    int type = in.bits(2);
    if (final_block < 0 || type < 0) {
      error = "compressed data ends early";
      return false;
    }
    if (type == 0) {
      in.align();
      if (!in.has(4)) {
        error = "compressed data ends early";
        return false;
      }
      const uint8_t* p = in.here();
      unsigned len = p[0] | (p[1] << 8);
      unsigned nlen = p[2] | (p[3] << 8);
      if ((len ^ 0xFFFF) != nlen) {
        error = "damaged stored block";
        return false;
      }
      in.skip(4);
      if (!in.has(len)) {
        error = "compressed data ends early";
        return false;
      }
      out.insert(out.end(), in.here(), in.here() + len);
      in.skip(len);
    } else if (type == 1) {
      int lengths[288];
      for (int i = 0; i < 144; ++i) lengths[i] = 8;
      for (int i = 144; i < 256; ++i) lengths[i] = 9;
      for (int i = 256; i < 280; ++i) lengths[i] = 7;
      for (int i = 280; i < 288; ++i) lengths[i] = 8;
      int dlengths[30];
      for (int& l : dlengths) l = 5;
      Huffman lit, dist;
      lit.build(lengths, 288);
      dist.build(dlengths, 30);
      if (!inflate_codes(in, lit, dist, out)) {
        error = "damaged compressed data";
        return false;
      }
    } else if (type == 2) {
      int hlit = in.bits(5), hdist = in.bits(5), hclen = in.bits(4);
      if (hlit < 0 || hdist < 0 || hclen < 0) {
        error = "compressed data ends early";
        return false;
      }
      hlit += 257;
      hdist += 1;
      hclen += 4;
      static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      int cl_lengths[19] = {};
      for (int i = 0; i < hclen; ++i) {
        int v = in.bits(3);
        if (v < 0) {
          error = "compressed data ends early";
          return false;
        }
        cl_lengths[kOrder[i]] = v;
      }
      Huffman cl;
      if (!cl.build(cl_lengths, 19)) {
        error = "damaged code lengths";
        return false;
      }
      int lengths[288 + 32] = {};
      int n = 0;
      while (n < hlit + hdist) {
        int sym = cl.decode(in);
        if (sym < 0) {
          error = "damaged code lengths";
          return false;
        }
        if (sym < 16) {
          lengths[n++] = sym;
          continue;
        }
        int repeat = 0, value = 0;
        if (sym == 16) {
          if (n == 0) {
            error = "damaged code lengths";
            return false;
          }
          value = lengths[n - 1];
          repeat = 3 + in.bits(2);
        } else if (sym == 17) {
          repeat = 3 + in.bits(3);
        } else {
          repeat = 11 + in.bits(7);
        }
        if (repeat < 3 || n + repeat > hlit + hdist) {
          error = "damaged code lengths";
          return false;
        }
        while (repeat-- > 0) lengths[n++] = value;
      }
      Huffman lit, dist;
      if (!lit.build(lengths, hlit) || !dist.build(lengths + hlit, hdist)) {
        error = "damaged code lengths";
        return false;
      }
      if (!inflate_codes(in, lit, dist, out)) {
        error = "damaged compressed data";
        return false;
      }
    } else {
      error = "unknown block type";
      return false;
    }
  } while (!final_block);
  return true;
}

uint32_t crc32(const std::vector<uint8_t>& data) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Files.

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

std::string env_dir() {
  const char* d = std::getenv("STATION_FONT_DIR");
  return d && *d ? std::string(d) : std::string();
}

// ---------------------------------------------------------------------------
// Marks for the composed letters of the stroked fonts.

enum class Mark : uint8_t { none, acute, grave, circumflex, dieresis, ring, tilde, slash, cedilla };

struct Composition {
  uint8_t code;
  char base;
  Mark mark;
};

constexpr Composition kCompositions[] = {
    {0x80, 'C', Mark::cedilla},    {0x81, 'u', Mark::dieresis}, {0x82, 'e', Mark::acute},
    {0x83, 'a', Mark::circumflex}, {0x84, 'a', Mark::dieresis}, {0x85, 'a', Mark::grave},
    {0x86, 'a', Mark::ring},       {0x87, 'c', Mark::cedilla},  {0x88, 'e', Mark::circumflex},
    {0x89, 'e', Mark::dieresis},   {0x8A, 'e', Mark::grave},    {0x8B, 'i', Mark::none},
    {0x8C, 'i', Mark::none},       {0x8D, 'i', Mark::none},     {0x8E, 'A', Mark::dieresis},
    {0x8F, 'A', Mark::ring},       {0x90, 'E', Mark::acute},    {0x93, 'o', Mark::circumflex},
    {0x94, 'o', Mark::dieresis},   {0x95, 'o', Mark::grave},    {0x96, 'u', Mark::circumflex},
    {0x97, 'u', Mark::grave},      {0x98, 'y', Mark::dieresis}, {0x99, 'O', Mark::dieresis},
    {0x9A, 'U', Mark::dieresis},   {0x9B, 'o', Mark::slash},    {0x9D, 'O', Mark::slash},
    {0xA0, 'a', Mark::acute},      {0xA1, 'i', Mark::none},     {0xA2, 'o', Mark::acute},
    {0xA3, 'u', Mark::acute},      {0xA4, 'n', Mark::tilde},    {0xA5, 'N', Mark::tilde},
};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box ink_box(const StrokeGlyph& g) {
  Box b{127, 127, -128, -128};
  for (const auto& s : g.strokes)
    for (auto p : s) {
      b.x0 = std::min(b.x0, int(p.x));
      b.y0 = std::min(b.y0, int(p.y));
      b.x1 = std::max(b.x1, int(p.x));
      b.y1 = std::max(b.y1, int(p.y));
    }
  if (b.x0 > b.x1) b = Box{g.left, 9, g.right, 9};
  return b;
}

using Stroke = std::vector<StrokePoint>;

Stroke stroke(std::initializer_list<std::pair<int, int>> pts) {
  Stroke s;
  for (auto [x, y] : pts) s.push_back({static_cast<int8_t>(x), static_cast<int8_t>(y)});
  return s;
}

void add_mark(StrokeGlyph& g, Mark mark) {
  Box b = ink_box(g);
  int cx = (b.x0 + b.x1) / 2;
  int top = b.y0 - 2;  // the mark's lowest point, just above the letter
  auto dot = [&](int x, int y) { g.strokes.push_back(stroke({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}})); };
  switch (mark) {
    case Mark::none: break;
    case Mark::acute: g.strokes.push_back(stroke({{cx - 1, top}, {cx + 2, top - 3}})); break;
    case Mark::grave: g.strokes.push_back(stroke({{cx + 1, top}, {cx - 2, top - 3}})); break;
    case Mark::circumflex:
      g.strokes.push_back(stroke({{cx - 3, top}, {cx, top - 3}, {cx + 3, top}}));
      break;
    case Mark::dieresis:
      dot(cx - 3, top - 1);
      dot(cx + 2, top - 1);
      break;
    case Mark::ring:
      g.strokes.push_back(stroke({{cx - 1, top}, {cx + 1, top}, {cx + 2, top - 1}, {cx + 2, top - 3},
                                  {cx + 1, top - 4}, {cx - 1, top - 4}, {cx - 2, top - 3},
                                  {cx - 2, top - 1}, {cx - 1, top}}));
      break;
    case Mark::tilde:
      g.strokes.push_back(stroke({{cx - 3, top - 1}, {cx - 1, top - 3}, {cx + 1, top - 1}, {cx + 3, top - 3}}));
      break;
    case Mark::slash:
      g.strokes.push_back(stroke({{b.x0 - 1, b.y1 + 1}, {b.x1 + 1, b.y0 - 1}}));
      break;
    case Mark::cedilla:
      g.strokes.push_back(stroke({{cx, b.y1}, {cx, b.y1 + 2}, {cx + 2, b.y1 + 3}, {cx, b.y1 + 5}, {cx - 2, b.y1 + 5}}));
      break;
  }
}

// æ and Æ: the second letter's left stroke laid over the first one's right.
StrokeGlyph ligature(const StrokeGlyph& a, const StrokeGlyph& e) {
  constexpr int kOverlap = 2;
  StrokeGlyph g;
  g.left = a.left;
  int shift = ink_box(a).x1 - kOverlap - ink_box(e).x0;
  g.strokes = a.strokes;
  for (const auto& s : e.strokes) {
    Stroke t;
    for (auto p : s) t.push_back({static_cast<int8_t>(p.x + shift), p.y});
    g.strokes.push_back(t);
  }
  g.right = e.right + shift;
  return g;
}

// ---------------------------------------------------------------------------
// The loaded fonts.

struct Loaded {
  bool done = false;
  BitmapFont f8, f16;
  StrokeFont triplex, script, bold;
};
Loaded& loaded() {
  static Loaded l;
  return l;
}

bool load_psf(const std::string& dir, const char* name, int height, BitmapFont& font,
              std::string& error) {
  std::string path = dir + "/" + name;
  std::vector<uint8_t> gz, raw;
  std::string why;
  if (!read_file(path, gz, why) || !gunzip(gz, raw, why) || !parse_psf1(raw, font, why)) {
    error = "cannot load the console font " + path + " (" + why +
            "); install the Debian package console-data";
    return false;
  }
  if (font.height != height) {
    error = "the console font " + path + " has " + std::to_string(font.height) +
            "-row glyphs, expected " + std::to_string(height) +
            "; reinstall the Debian package console-data";
    return false;
  }
  return true;
}

bool load_jhf(const std::string& dir, const char* name, const StrokeFont* fix, StrokeFont& font,
              std::string& error) {
  std::string path = dir + "/" + name;
  std::vector<uint8_t> bytes;
  std::string why;
  if (read_file(path, bytes, why) &&
      parse_jhf(std::string(bytes.begin(), bytes.end()), fix, font, why)) {
    add_composed_glyphs(font);
    return true;
  }
  error = "cannot load the stroked font " + path + " (" + why +
          "); install the Debian package hershey-fonts-data";
  return false;
}

}  // namespace

bool gunzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (in.size() < 18 || in[0] != 0x1F || in[1] != 0x8B || in[2] != 8) {
    error = "not a gzip file";
    return false;
  }
  uint8_t flags = in[3];
  size_t pos = 10;
  auto need = [&](size_t n) { return pos + n <= in.size(); };
  if (flags & 0x04) {  // extra field
    if (!need(2)) goto truncated;
    pos += 2 + (in[pos] | (in[pos + 1] << 8));
  }
  if (flags & 0x08) {  // file name
    while (need(1) && in[pos] != 0) ++pos;
    ++pos;
  }
  if (flags & 0x10) {  // comment
    while (need(1) && in[pos] != 0) ++pos;
    ++pos;
  }
  if (flags & 0x02) pos += 2;  // header checksum
  if (!need(8)) goto truncated;
  {
    BitReader bits(in.data() + pos, in.size() - pos - 8);
    if (!inflate(bits, out, error)) return false;
    const uint8_t* t = in.data() + in.size() - 8;
    uint32_t crc = t[0] | (t[1] << 8) | (t[2] << 16) | (uint32_t(t[3]) << 24);
    uint32_t size = t[4] | (t[5] << 8) | (t[6] << 16) | (uint32_t(t[7]) << 24);
    if (size != static_cast<uint32_t>(out.size()) || crc != crc32(out)) {
      error = "checksum mismatch in gzip data";
      return false;
    }
    return true;
  }
truncated:
  error = "gzip header ends early";
  return false;
}

bool parse_psf1(const std::vector<uint8_t>& data, BitmapFont& font, std::string& error) {
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    error = "not a PSF version 1 font";
    return false;
  }
  int height = data[3];
  if (height < 1 || data.size() < 4 + 256u * height) {
    error = "PSF font shorter than 256 glyphs";
    return false;
  }
  font.height = height;
  font.rows.assign(data.begin() + 4, data.begin() + 4 + 256 * height);
  return true;
}

bool parse_jhf(const std::string& text, const StrokeFont* advance_fix, StrokeFont& font,
               std::string& error) {
  font = StrokeFont{};
  std::istringstream in(text);
  std::string line;
  int index = 0;  // record index: character 32 + index
  int line_no = 0;
  while (index < 96 && std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() < 10) {
      error = "line " + std::to_string(line_no) + " is too short for a glyph";
      return false;
    }
    int pairs = std::atoi(line.substr(5, 3).c_str());
    if (pairs < 1) {
      error = "line " + std::to_string(line_no) + " has no pair count";
      return false;
    }
    std::string record = line;
    // Some copies of the data wrap long glyphs; the pair count says how much follows.
    while (record.size() < 8 + 2u * pairs) {
      std::string more;
      if (!std::getline(in, more)) {
        error = "glyph at line " + std::to_string(line_no) + " ends early";
        return false;
      }
      ++line_no;
      if (!more.empty() && more.back() == '\r') more.pop_back();
      record += more;
    }
    StrokeGlyph g;
    g.left = record[8] - 'R';
    g.right = record[9] - 'R';
    Stroke current;
    for (int k = 1; k < pairs; ++k) {
      char cx = record[8 + 2 * k], cy = record[9 + 2 * k];
      if (cx == ' ' && cy == 'R') {
        if (!current.empty()) g.strokes.push_back(current);
        current.clear();
        continue;
      }
      current.push_back({static_cast<int8_t>(cx - 'R'), static_cast<int8_t>(cy - 'R')});
    }
    if (!current.empty()) g.strokes.push_back(current);
    int code = 32 + index;
    if (g.advance() <= 0 && advance_fix && advance_fix->present[code]) {
      g.left = advance_fix->glyphs[code].left;
      g.right = advance_fix->glyphs[code].right;
    }
    font.glyphs[code] = std::move(g);
    font.present[code] = true;
    ++index;
  }
  if (index < 95) {
    error = "only " + std::to_string(index) + " glyphs";
    return false;
  }
  return true;
}

void add_composed_glyphs(StrokeFont& font) {
  for (const auto& c : kCompositions) {
    auto base = static_cast<uint8_t>(c.base);
    if (!font.present[base]) continue;
    StrokeGlyph g = font.glyphs[base];
    add_mark(g, c.mark);
    font.glyphs[c.code] = std::move(g);
    font.present[c.code] = true;
  }
  struct Ligature {
    uint8_t code, first, second;
  };
  for (auto [code, first, second] : {Ligature{0x91, 'a', 'e'}, Ligature{0x92, 'A', 'E'}}) {
    if (!font.present[first] || !font.present[second]) continue;
    font.glyphs[code] = ligature(font.glyphs[first], font.glyphs[second]);
    font.present[code] = true;
  }
}

std::string console_font_dir() {
  std::string d = env_dir();
  return d.empty() ? "/usr/share/consolefonts" : d;
}

std::string hershey_font_dir() {
  std::string d = env_dir();
  return d.empty() ? "/usr/share/hershey-fonts" : d;
}

bool load_all(std::string& error) {
  Loaded& l = loaded();
  if (l.done) return true;
  Loaded fresh;
  StrokeFont fix;
  std::string cdir = console_font_dir(), hdir = hershey_font_dir();
  if (!load_psf(cdir, "cp865-8x8.psf.gz", 8, fresh.f8, error) ||
      !load_psf(cdir, "cp865-8x16.psf.gz", 16, fresh.f16, error) ||
      !load_jhf(hdir, "timesrb.jhf", nullptr, fresh.bold, error) ||
      !load_jhf(hdir, "rowmant.jhf", &fresh.bold, fresh.triplex, error) ||
      !load_jhf(hdir, "scriptc.jhf", &fresh.bold, fresh.script, error))
    return false;
  fresh.done = true;
  l = std::move(fresh);
  return true;
}

void require() {
  std::string error;
  if (!load_all(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
}

const BitmapFont& font8x8() {
  require();
  return loaded().f8;
}
const BitmapFont& font8x16() {
  require();
  return loaded().f16;
}
const StrokeFont& stroke_font(Family family) {
  require();
  switch (family) {
    case Family::script: return loaded().script;
    case Family::bold: return loaded().bold;
    case Family::triplex: break;
  }
  return loaded().triplex;
}

}  // namespace pc::fonts
