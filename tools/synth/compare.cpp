#include "synth/compare.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace synth {

double psnr_from_mse(double mse) {
    if (mse <= 1e-10) return 99.0;
    return std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

namespace {

// Per-channel integral image of the received region, so that the mean over
// any box, fractional edges included, costs four look-ups. The integral of a
// piecewise-constant picture is bilinear inside each pixel, so bilinear
// interpolation between its corners is exact.
class Integral {
public:
    explicit Integral(const Picture& p) : w_(p.width), h_(p.height), v_(static_cast<std::size_t>(w_ + 1) * (h_ + 1) * 4, 0.0) {
        for (int y = 0; y < h_; ++y) {
            double row[4] = {0, 0, 0, 0};
            for (int x = 0; x < w_; ++x) {
                const std::uint8_t* px = p.at(x, y);
                for (int c = 0; c < 3; ++c) row[c] += px[c];
                row[3] += 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
                for (int c = 0; c < 4; ++c) cell(x + 1, y + 1)[c] = cell(x + 1, y)[c] + row[c];
            }
        }
    }
    int width() const { return w_; }
    int height() const { return h_; }

    // Mean of channels R, G, B and luma over [x0, x1) x [y0, y1).
    void mean(double x0, double y0, double x1, double y1, double out[4]) const {
        double a[4], b[4], c[4], d[4];
        at(x1, y1, a);
        at(x0, y1, b);
        at(x1, y0, c);
        at(x0, y0, d);
        const double area = (x1 - x0) * (y1 - y0);
        for (int k = 0; k < 4; ++k) out[k] = (a[k] - b[k] - c[k] + d[k]) / area;
    }

private:
    double* cell(int x, int y) { return &v_[(static_cast<std::size_t>(y) * (w_ + 1) + x) * 4]; }
    const double* cell(int x, int y) const { return &v_[(static_cast<std::size_t>(y) * (w_ + 1) + x) * 4]; }
    void at(double x, double y, double out[4]) const {
        int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        ix = std::clamp(ix, 0, w_ - 1);
        iy = std::clamp(iy, 0, h_ - 1);
        const double fx = std::clamp(x - ix, 0.0, 1.0), fy = std::clamp(y - iy, 0.0, 1.0);
        const double* p00 = cell(ix, iy);
        const double* p10 = cell(ix + 1, iy);
        const double* p01 = cell(ix, iy + 1);
        const double* p11 = cell(ix + 1, iy + 1);
        for (int k = 0; k < 4; ++k)
            out[k] = p00[k] * (1 - fx) * (1 - fy) + p10[k] * fx * (1 - fy) + p01[k] * (1 - fx) * fy + p11[k] * fx * fy;
    }
    int w_, h_;
    std::vector<double> v_;
};

struct Errors {
    double sq[4] = {0, 0, 0, 0};  // R, G, B, luma
    long count = 0;
    // Sums of luma, sent (s) and received (r), for the correlation.
    double s = 0, r = 0, ss = 0, rr = 0, sr = 0;
    void add_luma(double sent, double received) {
        s += sent;
        r += received;
        ss += sent * sent;
        rr += received * received;
        sr += sent * received;
    }
    double correlation() const {
        if (count < 2) return 0;
        const double n = static_cast<double>(count);
        const double vs = ss - s * s / n, vr = rr - r * r / n;
        if (vs <= 1e-9 || vr <= 1e-9) return 0;
        return (sr - s * r / n) / std::sqrt(vs * vr);
    }
};

// The sent picture on the comparison grid: never finer than the received
// picture, so a coarse receiver is not blamed for detail it cannot hold.
struct Grid {
    int w, h;
    std::vector<double> v;  // 4 values per cell: R, G, B, luma
    double cell_x, cell_y;  // cell size in received pixels
    double scale_x, scale_y;
};

Grid make_grid(const Picture& sent, double sx, double sy) {
    const double kx = sx >= 1.0 ? 1.0 : 1.0 / sx;
    const double ky = sy >= 1.0 ? 1.0 : 1.0 / sy;
    Grid g;
    g.w = std::max(1, static_cast<int>(std::lround(sent.width / kx)));
    g.h = std::max(1, static_cast<int>(std::lround(sent.height / ky)));
    const Picture s = resize(sent, g.w, g.h);
    g.v.resize(static_cast<std::size_t>(g.w) * g.h * 4);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::uint8_t* p = s.at(x, y);
            double* q = &g.v[(static_cast<std::size_t>(y) * g.w + x) * 4];
            for (int c = 0; c < 3; ++c) q[c] = p[c];
            q[3] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    g.cell_x = sx * sent.width / g.w;
    g.cell_y = sy * sent.height / g.h;
    g.scale_x = sx;
    g.scale_y = sy;
    return g;
}

// Exact errors with the sent picture's top-left at (dx, dy) of the region.
Errors errors_at(const Grid& g, const Integral& in, double dx, double dy) {
    Errors e;
    double m[4];
    for (int j = 0; j < g.h; ++j) {
        const double y0 = dy + j * g.cell_y, y1 = y0 + g.cell_y;
        if (y0 < -1e-9 || y1 > in.height() + 1e-9) continue;
        for (int i = 0; i < g.w; ++i) {
            const double x0 = dx + i * g.cell_x, x1 = x0 + g.cell_x;
            if (x0 < -1e-9 || x1 > in.width() + 1e-9) continue;
            in.mean(x0, y0, x1, y1, m);
            const double* s = &g.v[(static_cast<std::size_t>(j) * g.w + i) * 4];
            for (int k = 0; k < 4; ++k) {
                const double d = s[k] - m[k];
                e.sq[k] += d * d;
            }
            e.add_luma(s[3], m[3]);
            ++e.count;
        }
    }
    return e;
}

// The figure the search makes smallest.
// The mean over the grid's rows inside the region of each row's correlation.
double row_correlation(const Grid& g, const Integral& in, double dx, double dy) {
    double total = 0;
    int rows = 0;
    double m[4];
    for (int j = 0; j < g.h; ++j) {
        const double y0 = dy + j * g.cell_y, y1 = y0 + g.cell_y;
        if (y0 < -1e-9 || y1 > in.height() + 1e-9) continue;
        Errors e;
        for (int i = 0; i < g.w; ++i) {
            const double x0 = dx + i * g.cell_x, x1 = x0 + g.cell_x;
            if (x0 < -1e-9 || x1 > in.width() + 1e-9) continue;
            in.mean(x0, y0, x1, y1, m);
            e.add_luma(g.v[(static_cast<std::size_t>(j) * g.w + i) * 4 + 3], m[3]);
            ++e.count;
        }
        if (e.count < 2) continue;
        total += e.correlation();
        ++rows;
    }
    return rows ? total / rows : 0.0;
}

double figure(const Errors& e, const CompareOptions& opt) {
    if (e.count == 0) return std::numeric_limits<double>::infinity();
    if (opt.by_correlation) return -e.correlation();
    return opt.gray ? e.sq[3] / e.count : (e.sq[0] + e.sq[1] + e.sq[2]) / (3.0 * e.count);
}

struct Best {
    double mse = std::numeric_limits<double>::infinity();
    double dx = 0, dy = 0;
    Errors e;
};

// Whole-cell shifts on a resampled copy of the received region, the cheap
// first pass of the search.
Best coarse_search(const Grid& g, const Integral& in, const CompareOptions& opt) {
    const int rw = static_cast<int>(std::floor(in.width() / g.cell_x + 1e-9));
    const int rh = static_cast<int>(std::floor(in.height() / g.cell_y + 1e-9));
    std::vector<double> r(static_cast<std::size_t>(std::max(rw, 0)) * std::max(rh, 0) * 4);
    for (int v = 0; v < rh; ++v)
        for (int u = 0; u < rw; ++u)
            in.mean(u * g.cell_x, v * g.cell_y, (u + 1) * g.cell_x, (v + 1) * g.cell_y, &r[(static_cast<std::size_t>(v) * rw + u) * 4]);
    const int ax = static_cast<int>(std::ceil(opt.max_shift_x / g.cell_x));
    const int ay = static_cast<int>(std::ceil(opt.max_shift_y / g.cell_y));
    const long need = static_cast<long>(std::ceil(opt.min_overlap * g.w * g.h));
    Best best;
    for (int b = -ay; b <= ay; ++b) {
        for (int a = -ax; a <= ax; ++a) {
            Errors e;
            const int i0 = std::max(0, -a), i1 = std::min(g.w, rw - a);
            const int j0 = std::max(0, -b), j1 = std::min(g.h, rh - b);
            if (i1 <= i0 || j1 <= j0) continue;
            if (static_cast<long>(i1 - i0) * (j1 - j0) < need) continue;
            for (int j = j0; j < j1; ++j) {
                const double* s = &g.v[(static_cast<std::size_t>(j) * g.w + i0) * 4];
                const double* q = &r[(static_cast<std::size_t>(j + b) * rw + i0 + a) * 4];
                for (int i = i0; i < i1; ++i, s += 4, q += 4) {
                    for (int k = 0; k < 4; ++k) {
                        const double d = s[k] - q[k];
                        e.sq[k] += d * d;
                    }
                    e.add_luma(s[3], q[3]);
                }
            }
            e.count = static_cast<long>(i1 - i0) * (j1 - j0);
            const double f = figure(e, opt);
            if (f < best.mse) {
                best.mse = f;
                best.dx = a * g.cell_x;
                best.dy = b * g.cell_y;
                best.e = e;
            }
        }
    }
    return best;
}

// Whole received pixels around a starting point, exact box means.
Best fine_search(const Grid& g, const Integral& in, const CompareOptions& opt, double cx, double cy, int rx, int ry) {
    const long need = static_cast<long>(std::ceil(opt.min_overlap * g.w * g.h));
    Best best;
    const int x0 = static_cast<int>(std::lround(cx)), y0 = static_cast<int>(std::lround(cy));
    for (int dy = y0 - ry; dy <= y0 + ry; ++dy) {
        if (std::abs(dy) > opt.max_shift_y) continue;
        for (int dx = x0 - rx; dx <= x0 + rx; ++dx) {
            if (std::abs(dx) > opt.max_shift_x) continue;
            Errors e = errors_at(g, in, dx, dy);
            if (e.count < need) continue;
            const double f = figure(e, opt);
            if (f < best.mse) {
                best.mse = f;
                best.dx = dx;
                best.dy = dy;
                best.e = e;
            }
        }
    }
    return best;
}

Best align(const Picture& sent, const Integral& in, const CompareOptions& opt, double sx, double sy, Grid& grid_out) {
    grid_out = make_grid(sent, sx, sy);
    Best c = coarse_search(grid_out, in, opt);
    if (!std::isfinite(c.mse)) return c;
    return fine_search(grid_out, in, opt, c.dx, c.dy, static_cast<int>(std::ceil(grid_out.cell_x)),
                       static_cast<int>(std::ceil(grid_out.cell_y)));
}

}  // namespace

CompareResult compare_pictures(const Picture& sent, const Picture& received, const CompareOptions& opt) {
    if (sent.empty() || received.empty()) throw std::runtime_error("compare: empty picture");
    Region rg = opt.region;
    if (rg.x < 0 || rg.y < 0 || rg.x >= received.width || rg.y >= received.height)
        throw std::runtime_error("compare: region outside the received picture");
    if (rg.w <= 0 || rg.x + rg.w > received.width) rg.w = received.width - rg.x;
    if (rg.h <= 0 || rg.y + rg.h > received.height) rg.h = received.height - rg.y;
    Picture crop(rg.w, rg.h);
    for (int y = 0; y < rg.h; ++y)
        for (int x = 0; x < rg.w; ++x) {
            const std::uint8_t* p = received.at(rg.x + x, rg.y + y);
            if (opt.rotate180) crop.set(rg.w - 1 - x, rg.h - 1 - y, p[0], p[1], p[2]);
            else crop.set(x, y, p[0], p[1], p[2]);
        }
    const Integral in(crop);

    const double sx0 = opt.scale_x.value_or(static_cast<double>(rg.w) / sent.width);
    const double sy0 = opt.scale_y.value_or(static_cast<double>(rg.h) / sent.height);
    if (sx0 <= 0 || sy0 <= 0) throw std::runtime_error("compare: scale must be positive");

    Grid grid;
    Best best = align(sent, in, opt, sx0, sy0, grid);
    if (!std::isfinite(best.mse)) throw std::runtime_error("compare: no alignment overlaps enough of the sent picture");
    double sx = sx0, sy = sy0;

    if (opt.scale_search > 0) {
        // One axis at a time, each candidate scale with a small shift search
        // around the best place so far.
        const int steps = std::max(1, static_cast<int>(std::ceil(opt.scale_search / 0.0025)));
        for (int axis = 0; axis < 2; ++axis) {
            for (int k = -steps; k <= steps; ++k) {
                if (k == 0) continue;
                const double f = 1.0 + opt.scale_search * k / steps;
                const double tx = axis == 0 ? sx0 * f : sx, ty = axis == 1 ? sy0 * f : sy;
                Grid g = make_grid(sent, tx, ty);
                Best b = fine_search(g, in, opt, best.dx, best.dy, 1, 1);
                if (b.mse < best.mse) {
                    best = b;
                    sx = tx;
                    sy = ty;
                    grid = g;
                }
            }
        }
        const Best b = fine_search(grid, in, opt, best.dx, best.dy, 3, 3);
        if (b.mse < best.mse) best = b;
    }

    CompareResult r;
    const Errors& e = best.e;
    for (int c = 0; c < 3; ++c) r.psnr_channel[c] = psnr_from_mse(e.sq[c] / e.count);
    r.psnr_rgb = psnr_from_mse((e.sq[0] + e.sq[1] + e.sq[2]) / (3.0 * e.count));
    r.psnr_gray = psnr_from_mse(e.sq[3] / e.count);
    r.psnr = opt.gray ? r.psnr_gray : r.psnr_rgb;
    r.shift_x = static_cast<int>(std::lround(best.dx));
    r.shift_y = static_cast<int>(std::lround(best.dy));
    r.scale_x = sx;
    r.scale_y = sy;
    r.overlap = static_cast<double>(e.count) / (static_cast<double>(grid.w) * grid.h);
    r.correlation = e.correlation();
    r.row_correlation = row_correlation(grid, in, best.dx, best.dy);
    return r;
}

}  // namespace synth
