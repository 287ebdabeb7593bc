#include "synth/modes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace synth {

namespace {

constexpr std::array<int, 6> kFaxRates = {60, 90, 120, 240, 360, 480};

// SSTV tones.
constexpr double kSync = 1200.0, kBlack = 1500.0, kLeader = 1900.0;
constexpr double kVisOne = 1100.0, kVisZero = 1300.0;

// Fax tones (FM): black and white; AM uses brightness 0 and 1 instead.
constexpr double kFaxBlack = 1500.0, kFaxWhite = 2300.0;

struct FaxLevels {
    double black, white;
};

void vis_header(Timeline& tl, int code) {
    tl.hold(kLeader, 0.300);
    tl.hold(kSync, 0.010);
    tl.hold(kLeader, 0.300);
    tl.hold(kSync, 0.030);  // start bit
    int ones = 0;
    for (int bit = 0; bit < 7; ++bit) {
        const bool one = (code >> bit) & 1;
        ones += one;
        tl.hold(one ? kVisOne : kVisZero, 0.030);
    }
    tl.hold(ones % 2 ? kVisOne : kVisZero, 0.030);  // even parity over the eight bits
    tl.hold(kSync, 0.030);                          // stop bit
}

std::vector<float> channel_freqs(const Picture& p, int y, int c) {
    std::vector<float> f(p.width);
    for (int x = 0; x < p.width; ++x) f[x] = static_cast<float>(sstv_freq(p.at(x, y)[c]));
    return f;
}

std::vector<float> gray_freqs(const Picture& p, int y) {
    std::vector<float> f(p.width);
    for (int x = 0; x < p.width; ++x) f[x] = static_cast<float>(sstv_freq(p.gray(x, y)));
    return f;
}

Timeline build_sstv(ModeId id, const Picture& p, const ModeOptions& mo) {
    const SstvFigures fig = sstv_figures(id);
    Timeline tl(Modulation::FM);
    const int vis = mo.vis ? *mo.vis : fig.vis;
    if (mo.header && vis >= 0) {
        vis_header(tl, vis);
    } else if (id == ModeId::BW8 || id == ModeId::BW32) {
        tl.hold(kSync, 0.030);  // the classic vertical sync
    }
    enum { R = 0, G = 1, B = 2 };
    switch (id) {
    case ModeId::MartinM1: {
        constexpr double sync = 4.862e-3, porch = 0.572e-3, scan = 146.432e-3;
        for (int y = 0; y < p.height; ++y) {
            tl.hold(kSync, sync);
            tl.hold(kBlack, porch);
            tl.scan(channel_freqs(p, y, G), scan);
            tl.hold(kBlack, porch);
            tl.scan(channel_freqs(p, y, B), scan);
            tl.hold(kBlack, porch);
            tl.scan(channel_freqs(p, y, R), scan);
            tl.hold(kBlack, porch);
        }
        break;
    }
    case ModeId::ScottieS1:
    case ModeId::ScottieDX: {
        constexpr double sync = 9.0e-3, sep = 1.5e-3;
        const double scan = id == ModeId::ScottieS1 ? 138.240e-3 : 345.600e-3;
        tl.hold(kSync, sync);  // starting sync, first line only
        for (int y = 0; y < p.height; ++y) {
            tl.hold(kBlack, sep);
            tl.scan(channel_freqs(p, y, G), scan);
            tl.hold(kBlack, sep);
            tl.scan(channel_freqs(p, y, B), scan);
            tl.hold(kSync, sync);
            tl.hold(kBlack, sep);
            tl.scan(channel_freqs(p, y, R), scan);
        }
        break;
    }
    case ModeId::WraaseSC2_180: {
        constexpr double sync = 5.5225e-3, porch = 0.5e-3, scan = 235.0e-3;
        for (int y = 0; y < p.height; ++y) {
            tl.hold(kSync, sync);
            tl.hold(kBlack, porch);
            tl.scan(channel_freqs(p, y, R), scan);
            tl.scan(channel_freqs(p, y, G), scan);
            tl.scan(channel_freqs(p, y, B), scan);
        }
        break;
    }
    case ModeId::BW8:
    case ModeId::BW32: {
        for (int y = 0; y < p.height; ++y) {
            tl.hold(kSync, fig.sync_s);
            tl.scan(gray_freqs(p, y), fig.line_s - fig.sync_s);
        }
        break;
    }
    default:
        throw std::logic_error("not an SSTV mode");
    }
    return tl;
}

struct FaxFrame {
    double start_hz;  // alternation rate of the start signal
    double start_s, phasing_s, stop_s, black_s;
};

Timeline build_fax(const Picture& p, int lpm, bool colour, bool am, const FaxFrame& fr, bool phasing_inverted) {
    Timeline tl(am ? Modulation::AM : Modulation::FM, 2400.0, 0.87);
    const FaxLevels lv = am ? FaxLevels{0.0, 1.0} : FaxLevels{kFaxBlack, kFaxWhite};
    const double line = 60.0 / lpm;
    const int n = p.width;
    auto level = [&](double v) { return static_cast<float>(lv.black + (lv.white - lv.black) * v / 255.0); };

    // White first and black last, so the first phasing pulse stands clear.
    tl.alternate(lv.white, lv.black, fr.start_hz, fr.start_s);

    // Phasing: one pulse of 5 % of the line at every line start.
    const int phasing_lines = static_cast<int>(std::lround(fr.phasing_s / line));
    const int pulse = std::max(1, static_cast<int>(std::lround(n * 0.05)));
    std::vector<float> ph(n);
    for (int x = 0; x < n; ++x) {
        const bool in_pulse = x < pulse;
        ph[x] = static_cast<float>((in_pulse != phasing_inverted) ? lv.white : lv.black);
    }
    for (int i = 0; i < phasing_lines; ++i) tl.scan(ph, line);

    std::vector<float> row(n);
    for (int y = 0; y < p.height; ++y) {
        if (colour) {
            for (int c = 0; c < 3; ++c) {
                for (int x = 0; x < n; ++x) row[x] = level(p.at(x, y)[c]);
                tl.scan(row, line);
            }
        } else {
            for (int x = 0; x < n; ++x) row[x] = level(p.gray(x, y));
            tl.scan(row, line);
        }
    }

    tl.alternate(lv.white, lv.black, 450.0, fr.stop_s);
    tl.hold(lv.black, fr.black_s);
    return tl;
}

// APT line layout, in words of 1/4160 s (each sync takes 39 words).
constexpr int kAptWords = 2080, kAptSpace = 47, kAptVideo = 909, kAptTelemetry = 45;

std::uint8_t wedge_value(int wedge, bool channel_b) {
    // Wedges 1..8: modulation reference in eighths; 9: zero modulation;
    // 10..13: the four calibration thermometers; 14: patch temperature;
    // 15: back scan; 16: the channel identification, equal to the wedge
    // of the sensor channel being sent (A: channel 2, B: channel 4).
    static constexpr std::uint8_t prt[4] = {104, 106, 108, 110};
    if (wedge >= 1 && wedge <= 8) return static_cast<std::uint8_t>(std::lround(255.0 * wedge / 8.0));
    if (wedge == 9) return 0;
    if (wedge <= 13) return prt[wedge - 10];
    if (wedge == 14) return 120;
    if (wedge == 15) return channel_b ? 70 : 20;
    return wedge_value(channel_b ? 4 : 2, channel_b);
}

Timeline build_apt(const Picture& a, const Picture& b, int first_line) {
    Timeline tl(Modulation::AM, 2400.0, 0.87);
    std::vector<float> words(kAptWords);
    for (int y = 0; y < a.height; ++y) {
        const int line = first_line + y;
        // Minute marker: every 120 lines (one minute), 2 black then 2 white lines.
        const int in_minute = line % 120;
        int pos = 0;
        auto put = [&](double v) { words[pos++] = static_cast<float>(v / 255.0); };
        auto space = [&](double normal) {
            const double v = in_minute < 2 ? 0.0 : in_minute < 4 ? 255.0 : normal;
            for (int i = 0; i < kAptSpace; ++i) put(v);
        };
        auto telemetry = [&](bool chb) {
            const int wedge = (line / 8) % 16 + 1;
            for (int i = 0; i < kAptTelemetry; ++i) put(wedge_value(wedge, chb));
        };
        // Sync A: 7 cycles of 1040 Hz (2 words high, 2 low) after 4 low words.
        for (int i = 0; i < 4; ++i) put(0);
        for (int c = 0; c < 7; ++c) {
            put(255); put(255); put(0); put(0);
        }
        for (int i = 0; i < 7; ++i) put(0);
        space(0.0);
        for (int x = 0; x < kAptVideo; ++x) put(a.gray(x, y));
        telemetry(false);
        // Sync B: 7 pulses at 832 per second (3 words high, 2 low) after 4 low words.
        for (int i = 0; i < 4; ++i) put(0);
        for (int c = 0; c < 7; ++c) {
            put(255); put(255); put(255); put(0); put(0);
        }
        space(255.0);
        for (int x = 0; x < kAptVideo; ++x) put(b.gray(x, y));
        telemetry(true);
        if (pos != kAptWords) throw std::logic_error("APT line layout");
        tl.scan(words, 0.5);
    }
    return tl;
}

Timeline build_tick(const ModeOptions& mo) {
    Timeline tl(Modulation::FM);
    const int n = static_cast<int>(std::lround(mo.tick_seconds));
    for (int i = 0; i < n; ++i) {
        tl.hold(mo.tick_hz, mo.tick_burst_s);
        tl.silence(1.0 - mo.tick_burst_s);
    }
    return tl;
}

int fax_height(const Picture& in, int width, const ModeOptions& mo) {
    if (mo.lines) {
        if (*mo.lines <= 0) throw std::runtime_error("--lines must be positive");
        return *mo.lines;
    }
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(in.height) * width / in.width)));
}

int fax_ioc(const Mode& m, const ModeOptions& mo) {
    if (m.id == ModeId::Wefax && mo.ioc == 576) return 288;  // geostationary WEFAX is IOC 288
    if (mo.ioc != 576 && mo.ioc != 288) throw std::runtime_error("IOC must be 576 or 288");
    return mo.ioc;
}

}  // namespace

SstvFigures sstv_figures(ModeId id) {
    switch (id) {
    case ModeId::MartinM1: return {44, 320, 256, 446.446e-3, 4.862e-3};
    case ModeId::ScottieS1: return {60, 320, 256, 428.220e-3, 9.0e-3};
    case ModeId::WraaseSC2_180: return {55, 320, 256, 711.0225e-3, 5.5225e-3};
    case ModeId::ScottieDX: return {76, 320, 256, 1050.300e-3, 9.0e-3};
    case ModeId::BW8: return {2, 160, 120, 1.0 / 15.0, 5.0e-3};
    case ModeId::BW32: return {-1, 320, 256, 1.0 / 8.0, 5.0e-3};
    default: throw std::logic_error("not an SSTV mode");
    }
}

int fax_pixels_per_line(int ioc) { return static_cast<int>(std::lround(std::numbers::pi * ioc)); }

std::optional<Mode> parse_mode(const std::string& name) {
    std::string s;
    for (char c : name) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "m1") return Mode{ModeId::MartinM1};
    if (s == "s1") return Mode{ModeId::ScottieS1};
    if (s == "sc2-180" || s == "sc2180") return Mode{ModeId::WraaseSC2_180};
    if (s == "sdx" || s == "dx") return Mode{ModeId::ScottieDX};
    if (s == "bw8") return Mode{ModeId::BW8};
    if (s == "bw32") return Mode{ModeId::BW32};
    if (s == "apt") return Mode{ModeId::Apt, 120};
    if (s == "wefax") return Mode{ModeId::Wefax, 240};
    if (s == "tick") return Mode{ModeId::Tick};
    for (bool colour : {false, true}) {
        const std::string prefix = colour ? "cfax" : "fax";
        if (s.rfind(prefix, 0) == 0) {
            const std::string rate = s.substr(prefix.size());
            for (int r : kFaxRates)
                if (rate == std::to_string(r)) return Mode{ModeId::Fax, r, colour};
        }
    }
    return std::nullopt;
}

std::string mode_name(const Mode& m) {
    switch (m.id) {
    case ModeId::MartinM1: return "m1";
    case ModeId::ScottieS1: return "s1";
    case ModeId::WraaseSC2_180: return "sc2-180";
    case ModeId::ScottieDX: return "sdx";
    case ModeId::BW8: return "bw8";
    case ModeId::BW32: return "bw32";
    case ModeId::Fax: return (m.colour ? "cfax" : "fax") + std::to_string(m.lpm);
    case ModeId::Apt: return "apt";
    case ModeId::Wefax: return "wefax";
    case ModeId::Tick: return "tick";
    }
    return "?";
}

std::vector<std::string> mode_names() {
    std::vector<std::string> v = {"m1", "s1", "sc2-180", "sdx", "bw8", "bw32"};
    for (int r : kFaxRates) v.push_back("fax" + std::to_string(r));
    for (int r : kFaxRates) v.push_back("cfax" + std::to_string(r));
    v.insert(v.end(), {"apt", "wefax", "tick"});
    return v;
}

Picture prepare_picture(const Mode& mode, const Picture& input, const ModeOptions& mo) {
    if (mode.id == ModeId::Tick) return {};
    if (input.empty()) throw std::runtime_error("empty picture");
    switch (mode.id) {
    case ModeId::Fax:
    case ModeId::Wefax: {
        const int w = fax_pixels_per_line(fax_ioc(mode, mo));
        return resize(input, w, fax_height(input, w, mo));
    }
    case ModeId::Apt:
        return resize(input, kAptVideo, fax_height(input, kAptVideo, mo));
    default: {
        const SstvFigures f = sstv_figures(mode.id);
        return resize(input, f.width, f.lines);
    }
    }
}

Timeline build_timeline(const Mode& mode, const Picture& sent, const ModeOptions& mo) {
    switch (mode.id) {
    case ModeId::Fax: {
        const int ioc = fax_ioc(mode, mo);
        const FaxFrame fr{ioc == 576 ? 300.0 : 675.0, mo.start_s.value_or(5.0), mo.phasing_s.value_or(30.0),
                          mo.stop_s.value_or(5.0), mo.black_s.value_or(10.0)};
        return build_fax(sent, mode.lpm, mode.colour, false, fr, mo.phasing_inverted);
    }
    case ModeId::Wefax: {
        const FaxFrame fr{300.0, mo.start_s.value_or(3.0), mo.phasing_s.value_or(20.0), mo.stop_s.value_or(5.0),
                          mo.black_s.value_or(0.0)};
        return build_fax(sent, 240, false, true, fr, mo.phasing_inverted);
    }
    case ModeId::Apt: {
        Picture b = mo.apt_channel_b ? resize(*mo.apt_channel_b, sent.width, sent.height) : sent;
        return build_apt(sent, b, mo.apt_first_line);
    }
    case ModeId::Tick:
        return build_tick(mo);
    default:
        return build_sstv(mode.id, sent, mo);
    }
}

std::vector<float> synthesize(const Mode& mode, const Picture& input, const Options& opt, const ModeOptions& mo) {
    const Picture sent = prepare_picture(mode, input, mo);
    return render(build_timeline(mode, sent, mo), opt);
}

}  // namespace synth
