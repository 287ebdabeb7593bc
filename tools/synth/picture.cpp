#include "synth/picture.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#ifdef SYNTH_HAVE_PNG
#include <png.h>
#endif

namespace synth {

Picture::Picture(int w, int h, std::uint8_t fill)
    : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, fill) {}

void Picture::set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = at(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

double Picture::gray(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return bytes;
}

void write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot create " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("BMP: truncated header");
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) throw std::runtime_error("BMP: truncated header");
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Scales a masked field to 0..255.
std::uint8_t field(std::uint32_t v, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t m = mask >> shift;
    std::uint32_t x = (v & mask) >> shift;
    return static_cast<std::uint8_t>((x * 255 + m / 2) / m);
}

}  // namespace

Picture decode_bmp(const std::vector<std::uint8_t>& b) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw std::runtime_error("not a BMP file");
    const std::uint32_t data_offset = le32(b, 10);
    const std::uint32_t hsize = le32(b, 14);
    std::int32_t w, h;
    int bpp;
    std::uint32_t compression = 0, colours_used = 0;
    if (hsize == 12) {
        w = le16(b, 18);
        h = static_cast<std::int16_t>(le16(b, 20));
        bpp = le16(b, 24);
    } else if (hsize >= 40) {
        w = static_cast<std::int32_t>(le32(b, 18));
        h = static_cast<std::int32_t>(le32(b, 22));
        bpp = le16(b, 28);
        compression = le32(b, 30);
        colours_used = le32(b, 46);
    } else {
        throw std::runtime_error("BMP: unknown header size");
    }
    const bool top_down = h < 0;
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000) throw std::runtime_error("BMP: bad dimensions");
    if (compression != 0 && compression != 3) throw std::runtime_error("BMP: compressed files are not supported");

    std::uint32_t rmask = 0, gmask = 0, bmask = 0;
    if (bpp == 16) {
        rmask = 0x7C00;
        gmask = 0x03E0;
        bmask = 0x001F;
    } else if (bpp == 32) {
        rmask = 0xFF0000;
        gmask = 0x00FF00;
        bmask = 0x0000FF;
    }
    if (compression == 3) {
        // Masks follow a 40-byte header, or sit inside a larger one.
        rmask = le32(b, 14 + 40);
        gmask = le32(b, 14 + 44);
        bmask = le32(b, 14 + 48);
    }

    std::vector<std::array<std::uint8_t, 3>> palette;
    if (bpp <= 8) {
        const std::size_t entry = hsize == 12 ? 3 : 4;
        std::size_t n = colours_used ? colours_used : (1u << bpp);
        std::size_t at = 14 + hsize;
        for (std::size_t i = 0; i < n && at + 3 <= b.size(); ++i, at += entry)
            palette.push_back({b[at + 2], b[at + 1], b[at]});
        if (palette.empty()) throw std::runtime_error("BMP: missing palette");
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        throw std::runtime_error("BMP: unsupported bit depth " + std::to_string(bpp));
    }

    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    if (data_offset + stride * h > b.size()) throw std::runtime_error("BMP: truncated pixel data");
    Picture pic(w, h);
    for (int row = 0; row < h; ++row) {
        const int y = top_down ? row : h - 1 - row;
        const std::uint8_t* line = &b[data_offset + stride * row];
        for (int x = 0; x < w; ++x) {
            std::uint8_t r, g, bl;
            if (bpp <= 8) {
                unsigned idx;
                if (bpp == 8) {
                    idx = line[x];
                } else {
                    const int per_byte = 8 / bpp;
                    const int shift = 8 - bpp * (x % per_byte + 1);
                    idx = (line[x / per_byte] >> shift) & ((1u << bpp) - 1);
                }
                const auto& c = palette[std::min<std::size_t>(idx, palette.size() - 1)];
                r = c[0];
                g = c[1];
                bl = c[2];
            } else if (bpp == 24) {
                bl = line[x * 3];
                g = line[x * 3 + 1];
                r = line[x * 3 + 2];
            } else {
                std::uint32_t v = 0;
                const int nb = bpp / 8;
                for (int k = 0; k < nb; ++k) v |= static_cast<std::uint32_t>(line[x * nb + k]) << (8 * k);
                r = field(v, rmask);
                g = field(v, gmask);
                bl = field(v, bmask);
            }
            pic.set(x, y, r, g, bl);
        }
    }
    return pic;
}

namespace {

// Reads the next header token of a PNM file, skipping comments.
long pnm_token(const std::vector<std::uint8_t>& b, std::size_t& at) {
    for (;;) {
        while (at < b.size() && std::isspace(b[at])) ++at;
        if (at < b.size() && b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
            continue;
        }
        break;
    }
    if (at >= b.size() || !std::isdigit(b[at])) throw std::runtime_error("PNM: bad header");
    long v = 0;
    while (at < b.size() && std::isdigit(b[at])) {
        v = v * 10 + (b[at] - '0');
        if (v > 1000000) throw std::runtime_error("PNM: bad header");
        ++at;
    }
    return v;
}

}  // namespace

Picture decode_pnm(const std::vector<std::uint8_t>& b) {
    if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) throw std::runtime_error("not a binary PGM/PPM file");
    const bool colour = b[1] == '6';
    std::size_t at = 2;
    const long w = pnm_token(b, at), h = pnm_token(b, at), maxval = pnm_token(b, at);
    ++at;  // the single whitespace after maxval
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000 || maxval <= 0 || maxval > 65535) throw std::runtime_error("PNM: bad dimensions");
    const int bytes_per = maxval > 255 ? 2 : 1;
    const int channels = colour ? 3 : 1;
    if (at + static_cast<std::size_t>(w) * h * channels * bytes_per > b.size()) throw std::runtime_error("PNM: truncated pixel data");
    Picture pic(static_cast<int>(w), static_cast<int>(h));
    for (long i = 0; i < w * h; ++i) {
        std::uint8_t c[3];
        for (int k = 0; k < channels; ++k) {
            long v = b[at++];
            if (bytes_per == 2) v = (v << 8) | b[at++];
            c[k] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
        }
        if (!colour) c[1] = c[2] = c[0];
        std::memcpy(&pic.rgb[i * 3], c, 3);
    }
    return pic;
}

#ifdef SYNTH_HAVE_PNG
namespace {

Picture decode_png(const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) throw std::runtime_error("PNG: " + std::string(img.message));
    img.format = PNG_FORMAT_RGB;
    Picture pic(static_cast<int>(img.width), static_cast<int>(img.height));
    if (!png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr)) {
        std::string msg = img.message;
        png_image_free(&img);
        throw std::runtime_error("PNG: " + msg);
    }
    return pic;
}

void encode_png(const Picture& pic, const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(pic.width);
    img.height = static_cast<png_uint_32>(pic.height);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path.c_str(), 0, pic.rgb.data(), 0, nullptr))
        throw std::runtime_error("PNG: " + std::string(img.message));
}

}  // namespace
bool png_supported() { return true; }
#else
bool png_supported() { return false; }
#endif

Picture load_picture(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file_bytes(path);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decode_bmp(bytes);
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return decode_pnm(bytes);
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
#ifdef SYNTH_HAVE_PNG
        return decode_png(path);
#else
        throw std::runtime_error(path + ": PNG support was not built in");
#endif
    }
    throw std::runtime_error(path + ": not a BMP, PPM, PGM or PNG file");
}

// The 54-byte header of an uncompressed bottom-up BMP with no palette.
static std::vector<std::uint8_t> bmp_header(const Picture& pic, std::uint16_t bits, std::uint32_t data) {
    std::vector<std::uint8_t> b;
    b.reserve(54 + data);
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + data);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, pic.width);
    put32(b, pic.height);
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, data);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    return b;
}

std::vector<std::uint8_t> encode_bmp24(const Picture& pic) {
    const std::uint32_t stride = ((pic.width * 3 + 3) / 4) * 4;
    const std::uint32_t data = stride * pic.height;
    std::vector<std::uint8_t> b = bmp_header(pic, 24, data);
    for (int y = pic.height - 1; y >= 0; --y) {
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = pic.at(x, y);
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
        for (std::uint32_t k = pic.width * 3; k < stride; ++k) b.push_back(0);
    }
    return b;
}

std::vector<std::uint8_t> encode_bmp16(const Picture& pic) {
    const std::uint32_t stride = ((pic.width * 2 + 3) / 4) * 4;
    const std::uint32_t data = stride * pic.height;
    std::vector<std::uint8_t> b = bmp_header(pic, 16, data);
    for (int y = pic.height - 1; y >= 0; --y) {
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = pic.at(x, y);
            const std::uint32_t v = ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);
            put16(b, v);
        }
        for (std::uint32_t k = pic.width * 2; k < stride; ++k) b.push_back(0);
    }
    return b;
}

std::vector<std::uint8_t> encode_ppm(const Picture& pic) {
    std::string head = "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
    std::vector<std::uint8_t> b(head.begin(), head.end());
    b.insert(b.end(), pic.rgb.begin(), pic.rgb.end());
    return b;
}

void save_picture(const Picture& pic, const std::string& path) {
    auto ends = [&](const char* ext) {
        const std::size_t n = std::strlen(ext);
        if (path.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
        return true;
    };
    if (ends(".ppm")) {
        write_file_bytes(path, encode_ppm(pic));
    } else if (ends(".png")) {
#ifdef SYNTH_HAVE_PNG
        encode_png(pic, path);
#else
        throw std::runtime_error(path + ": PNG support was not built in");
#endif
    } else {
        write_file_bytes(path, encode_bmp24(pic));
    }
}

Picture resize(const Picture& src, int w, int h) {
    if (src.empty() || w <= 0 || h <= 0) throw std::runtime_error("resize: empty picture");
    if (w == src.width && h == src.height) return src;
    Picture out(w, h);
    const double sx = static_cast<double>(src.width) / w;
    const double sy = static_cast<double>(src.height) / h;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < w; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[3] = {0, 0, 0}, area = 0;
            for (int yy = static_cast<int>(y0); yy < std::min<double>(std::ceil(y1), src.height); ++yy) {
                const double wy = std::min<double>(y1, yy + 1) - std::max<double>(y0, yy);
                if (wy <= 0) continue;
                for (int xx = static_cast<int>(x0); xx < std::min<double>(std::ceil(x1), src.width); ++xx) {
                    const double wx = std::min<double>(x1, xx + 1) - std::max<double>(x0, xx);
                    if (wx <= 0) continue;
                    const std::uint8_t* p = src.at(xx, yy);
                    for (int c = 0; c < 3; ++c) acc[c] += p[c] * wx * wy;
                    area += wx * wy;
                }
            }
            std::uint8_t* q = out.at(x, y);
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c] / area), 0L, 255L));
        }
    }
    return out;
}

}  // namespace synth
