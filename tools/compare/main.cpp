// picture_compare: aligns a received picture with the sent one and prints
// the PSNR and the alignment; exits 0 when the PSNR reaches --min-psnr.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth/compare.hpp"
#include "synth/picture.hpp"

namespace {

// Turns the command line into a synth::CompareOptions and two file names, hands both loaded
// pictures to synth::compare_pictures and reports its result on stdout. Arguments are taken in one
// pass from left to right, so a repeated option overwrites its earlier value, and the file names
// may stand before, between or after the options. Errors travel as exceptions to the single
// handler at the end of main, which prints them to stderr. No picture is loaded until the whole
// command line has been accepted.
void usage(FILE* out) {
    std::fprintf(out,
        "usage: picture_compare SENT RECEIVED [options]\n"
        "\n"
        "Finds where SENT lies in RECEIVED (BMP 8/16/24/32-bit, PPM/PGM%s) and prints\n"
        "the PSNR after aligning. Exit code 0 when PSNR >= --min-psnr, 1 when below,\n"
        "2 on errors.\n"
        "\n"
        "  --region X,Y,W,H   part of RECEIVED holding the picture (default: all)\n"
        "  --scale SX[,SY]    received pixels per sent pixel (default: region / sent size)\n"
        "  --scale-search F   also try scales within +-F (e.g. 0.02 for 2 %%)\n"
        "  --shift DX[,DY]    search range in received pixels, each way (default 16)\n"
        "  --min-overlap F    part of SENT that must be compared (default 0.5)\n"
        "  --rotate180        the region holds the picture turned by 180 degrees\n"
        "  --by-correlation   align by the correlation of luma (any contrast or level)\n"
        "  --gray             PSNR of luma (default: mean squared error over R, G and B)\n"
        "  --min-psnr DB      threshold for the exit code (default 0)\n",
        synth::png_supported() ? ", PNG" : "");
}

// Splits v at its commas and converts each part; opt serves only for the error text. A returned
// list holds at least one number, so callers read element 0 unchecked: "4,2" gives {4, 2}, while
// "", "4," and "4,,2" throw because they contain an empty part.
std::vector<double> numbers(const std::string& opt, const std::string& v) {
    std::vector<double> out;
    std::size_t at = 0;
    // With <= the loop still runs for an empty string and after a trailing comma, where substr at
    // v.size() yields an empty part; with < these would pass as an empty or shortened list.
    while (at <= v.size()) {
        const std::size_t comma = v.find(',', at);
        const std::string part = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        const double d = std::strtod(part.c_str(), &end);
        // strtod stops at the first character it cannot use, so *end catches "16px"; isfinite
        // turns away "inf", "nan" and an overflow such as "1e999".
        if (part.empty() || !end || *end || !std::isfinite(d)) throw std::runtime_error("bad value for " + opt + ": " + v);
        out.push_back(d);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> pos;
        synth::CompareOptions opt;
        double min_psnr = 0.0;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Moves i onto the option's value, so the loop does not examine that argument again;
            // this is why a value such as "-5" is not mistaken for an unknown option.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            if (a == "--help" || a == "-h") {
                usage(stdout);
                return 0;
            } else if (a == "--region") {
                const auto v = numbers(a, next());
                if (v.size() != 4) throw std::runtime_error("--region needs X,Y,W,H");
                // The casts drop the fraction, so 10.9 becomes 10.
                opt.region = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
            } else if (a == "--scale") {
                const auto v = numbers(a, next());
                opt.scale_x = v[0];
                // A single number serves both axes: "2" gives 2 and 2, "2,1.5" gives 2 and 1.5.
                opt.scale_y = v.size() > 1 ? v[1] : v[0];
            } else if (a == "--scale-search") {
                opt.scale_search = numbers(a, next())[0];
            } else if (a == "--shift") {
                const auto v = numbers(a, next());
                opt.max_shift_x = static_cast<int>(v[0]);
                opt.max_shift_y = static_cast<int>(v.size() > 1 ? v[1] : v[0]);
            } else if (a == "--min-overlap") {
                opt.min_overlap = numbers(a, next())[0];
            } else if (a == "--gray") {
                opt.gray = true;
            } else if (a == "--rotate180") {
                opt.rotate180 = true;
            } else if (a == "--by-correlation") {
                opt.by_correlation = true;
            } else if (a == "--min-psnr") {
                min_psnr = numbers(a, next())[0];
            } else if (a.size() > 1 && a[0] == '-') {
                // A lone "-" does not get here; it counts as a file name.
                throw std::runtime_error("unknown option " + a);
            } else {
                pos.push_back(a);
            }
        }
        if (pos.size() != 2) {
            usage(stderr);
            return 2;
        }
        const synth::Picture sent = synth::load_picture(pos[0]);
        const synth::Picture received = synth::load_picture(pos[1]);
        const synth::CompareResult r = synth::compare_pictures(sent, received, opt);
        std::printf("PSNR %.2f dB (%s)\n", r.psnr, opt.gray ? "gray" : "RGB");
        std::printf("channels R %.2f G %.2f B %.2f, gray %.2f dB\n", r.psnr_channel[0], r.psnr_channel[1],
                    r.psnr_channel[2], r.psnr_gray);
        std::printf("alignment: shift %d,%d scale %.4f,%.4f overlap %.1f %%\n", r.shift_x, r.shift_y, r.scale_x,
                    r.scale_y, 100.0 * r.overlap);
        std::printf("correlation of luma %.3f, row by row %.3f\n", r.correlation, r.row_correlation);
        // A PSNR equal to the threshold passes; NaN compares false and gives 1.
        return r.psnr >= min_psnr ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture_compare: %s\n", e.what());
        return 2;
    }
}
