// Compares a received picture with the picture that was sent: finds where
// the sent picture lies in the received one and how much it was stretched,
// then measures the difference as PSNR.
#pragma once

#include <optional>
#include <string>

#include "synth/picture.hpp"

namespace synth {

struct Region {
    int x = 0, y = 0, w = 0, h = 0;  // w or h of 0: to the picture's edge
};

struct CompareOptions {
    Region region;                  // part of the received picture holding the sent one
    std::optional<double> scale_x;  // received pixels per sent pixel; default: region / sent
    std::optional<double> scale_y;
    double scale_search = 0.0;      // also try scales within +- this fraction (e.g. 0.02)
    int max_shift_x = 16;           // search range, received pixels, each way
    int max_shift_y = 16;
    double min_overlap = 0.5;       // part of the sent picture that must be compared
    bool gray = false;              // PSNR of luma instead of the three channels
    bool rotate180 = false;         // the region holds the picture turned by 180 degrees
    // Align by the correlation of luma instead of the squared error: finds a
    // picture received at any contrast or level (an AM input set low).
    bool by_correlation = false;
};

struct CompareResult {
    double psnr = 0.0;              // the figure that decides: RGB (all channels) or gray
    double psnr_rgb = 0.0;
    double psnr_channel[3] = {0, 0, 0};
    double psnr_gray = 0.0;
    int shift_x = 0, shift_y = 0;   // received pixel where the sent picture's top-left lands, in the region
                                    // (in the turned region when rotate180 is set)
    double scale_x = 1.0, scale_y = 1.0;
    double overlap = 0.0;           // compared fraction of the sent picture
    double correlation = 0.0;       // of luma over the compared cells
    double row_correlation = 0.0;   // of luma row by row, the mean over the rows
};

// PSNR for a mean squared error on the 0..255 scale (capped at 99 dB).
double psnr_from_mse(double mse);

CompareResult compare_pictures(const Picture& sent, const Picture& received, const CompareOptions& opt = {});

}  // namespace synth
