// The picture transmission modes, each built from its published figures
// (see README.md beside this file for the figures and their sources).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "synth/picture.hpp"
#include "synth/signal.hpp"

namespace synth {

enum class ModeId { MartinM1, ScottieS1, WraaseSC2_180, ScottieDX, BW8, BW32, Fax, Apt, Wefax, Tick };

struct Mode {
    ModeId id = ModeId::MartinM1;
    int lpm = 120;        // fax line rate
    bool colour = false;  // colour fax: red, green and blue lines per row
};

// "m1", "s1", "sc2-180", "sdx", "bw8", "bw32", "fax60".."fax480",
// "cfax60".."cfax480", "apt", "wefax", "tick".
std::optional<Mode> parse_mode(const std::string& name);
std::string mode_name(const Mode& m);
std::vector<std::string> mode_names();

struct ModeOptions {
    // SSTV
    bool header = true;          // leader, break and VIS code before the picture
    std::optional<int> vis;      // a VIS code in place of the mode's own
    // Fax, WEFAX
    int ioc = 576;
    std::optional<int> lines;    // picture lines; default keeps the picture's aspect
    std::optional<double> start_s, phasing_s, stop_s, black_s;
    bool phasing_inverted = false;  // white lines with a black pulse
    // APT
    const Picture* apt_channel_b = nullptr;  // default: the same picture as channel A
    int apt_first_line = 0;                  // line count at the start (minute markers, wedges)
    // Tick
    double tick_seconds = 60.0;
    double tick_burst_s = 0.005;
    double tick_hz = 1000.0;
};

// Figures of the SSTV modes that tests and tools need to know.
struct SstvFigures {
    int vis;            // -1 when the mode has no published VIS code
    int width, lines;   // picture as sent
    double line_s;      // sync to sync
    double sync_s;      // line sync pulse
};
SstvFigures sstv_figures(ModeId id);

// Length of a VIS header: leader, break, leader, start bit, 8 bits, stop bit.
constexpr double kVisHeaderSeconds = 0.300 + 0.010 + 0.300 + 0.030 + 8 * 0.030 + 0.030;

// Pixels per fax line for an index of cooperation: pi * IOC, rounded.
int fax_pixels_per_line(int ioc);

// The picture exactly as the mode sends it (scaled to the mode's raster).
Picture prepare_picture(const Mode& mode, const Picture& input, const ModeOptions& mo = {});

// Builds the timeline of a picture already at the mode's raster.
Timeline build_timeline(const Mode& mode, const Picture& sent, const ModeOptions& mo = {});

// Everything in one call: scale, build, render.
std::vector<float> synthesize(const Mode& mode, const Picture& input, const Options& opt, const ModeOptions& mo = {});

// SSTV tone for a brightness 0..255.
inline double sstv_freq(double v) { return 1500.0 + 800.0 * v / 255.0; }

}  // namespace synth
