// synth: writes a test recording of a picture in one of the picture modes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth/modes.hpp"
#include "synth/picture.hpp"
#include "synth/signal.hpp"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
        "usage: synth MODE IN-PICTURE OUT.wav [options]\n"
        "       synth tick OUT.wav [--seconds N] [options]\n"
        "\n"
        "Writes a recording of IN-PICTURE (BMP, PPM/PGM%s) sent in MODE, built\n"
        "from the published signal standards. The picture is scaled to the mode's raster.\n"
        "\n"
        "modes: m1 s1 sc2-180 sdx bw8 bw32  fax60 fax90 fax120 fax240 fax360 fax480\n"
        "       cfax60 .. cfax480 (colour fax: red, green, blue line per row)\n"
        "       apt (NOAA APT)  wefax (geostationary WEFAX)  tick (1 s timing ticks)\n"
        "\n"
        "recording:\n"
        "  --rate HZ          sample rate written in the file (default 11025)\n"
        "  --snr DB           add white noise, SNR measured in a 3000 Hz bandwidth\n"
        "  --seed N           noise seed (default 1)\n"
        "  --offset HZ        shift every audio frequency (mistuned receiver)\n"
        "  --ppm PPM          sample-rate error: samples really taken at rate*(1+PPM/1e6)\n"
        "  --lead S           silence before the signal (default 0.5)\n"
        "  --trail S          silence after the signal (default 0.5)\n"
        "  --amplitude A      peak level, full scale 1 (default 0.5, lowered to fit\n"
        "                     noise peaks when not given); samples clip at 1\n"
        "  --float            32-bit float WAV instead of 16-bit PCM\n"
        "  --sent FILE        also write the picture exactly as sent (.bmp, .ppm, .png)\n"
        "SSTV:\n"
        "  --no-vis           no leader and VIS header (B/W modes: the 30 ms vertical sync)\n"
        "  --vis N            send VIS code N instead of the mode's own\n"
        "fax, wefax, apt:\n"
        "  --ioc 576|288      index of cooperation (fax default 576, wefax 288)\n"
        "  --lines N          picture lines (default: keep the picture's aspect)\n"
        "  --start S --phasing S --stop S --black S   lengths of the frame signals\n"
        "  --phasing-inverted phasing lines white with a black pulse\n"
        "  --apt-b FILE       picture for APT channel B (default: the same as A)\n"
        "  --apt-line N       line count at the first line (minute markers, wedges)\n"
        "tick:\n"
        "  --seconds N        number of ticks (default 60)\n",
        synth::png_supported() ? ", PNG" : "");
}

double number(const std::string& opt, const char* v) {
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    if (!end || *end || !std::isfinite(d)) throw std::runtime_error("bad number for " + opt + ": " + v);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> pos;
        synth::Options opt;
        opt.lead_silence_s = 0.5;
        opt.trail_silence_s = 0.5;
        synth::ModeOptions mo;
        bool float_wav = false, amplitude_given = false;
        std::string sent_path, apt_b_path;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto next = [&]() -> const char* {
                if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            if (a == "--help" || a == "-h") {
                usage(stdout);
                return 0;
            } else if (a == "--rate") opt.sample_rate = number(a, next());
            else if (a == "--snr") opt.snr_db = number(a, next());
            else if (a == "--seed") opt.noise_seed = static_cast<std::uint64_t>(number(a, next()));
            else if (a == "--offset") opt.freq_offset_hz = number(a, next());
            else if (a == "--ppm") opt.rate_error_ppm = number(a, next());
            else if (a == "--lead") opt.lead_silence_s = number(a, next());
            else if (a == "--trail") opt.trail_silence_s = number(a, next());
            else if (a == "--amplitude") {
                opt.amplitude = number(a, next());
                amplitude_given = true;
            }
            else if (a == "--float") float_wav = true;
            else if (a == "--sent") sent_path = next();
            else if (a == "--no-vis") mo.header = false;
            else if (a == "--vis") mo.vis = static_cast<int>(number(a, next()));
            else if (a == "--ioc") mo.ioc = static_cast<int>(number(a, next()));
            else if (a == "--lines") mo.lines = static_cast<int>(number(a, next()));
            else if (a == "--start") mo.start_s = number(a, next());
            else if (a == "--phasing") mo.phasing_s = number(a, next());
            else if (a == "--stop") mo.stop_s = number(a, next());
            else if (a == "--black") mo.black_s = number(a, next());
            else if (a == "--phasing-inverted") mo.phasing_inverted = true;
            else if (a == "--apt-b") apt_b_path = next();
            else if (a == "--apt-line") mo.apt_first_line = static_cast<int>(number(a, next()));
            else if (a == "--seconds") mo.tick_seconds = number(a, next());
            else if (a.size() > 1 && a[0] == '-') throw std::runtime_error("unknown option " + a);
            else pos.push_back(a);
        }
        if (pos.empty()) {
            usage(stderr);
            return 2;
        }
        const auto mode = synth::parse_mode(pos[0]);
        if (!mode) throw std::runtime_error("unknown mode " + pos[0] + " (see --help)");
        const bool tick = mode->id == synth::ModeId::Tick;
        if (pos.size() != (tick ? 2u : 3u)) {
            usage(stderr);
            return 2;
        }
        if (mo.vis && (*mo.vis < 0 || *mo.vis > 127)) throw std::runtime_error("--vis must be 0..127");
        if (opt.amplitude <= 0 || opt.lead_silence_s < 0 || opt.trail_silence_s < 0)
            throw std::runtime_error("amplitude must be positive and silences not negative");

        synth::Picture input, apt_b;
        if (!tick) input = synth::load_picture(pos[1]);
        if (!apt_b_path.empty()) {
            apt_b = synth::load_picture(apt_b_path);
            mo.apt_channel_b = &apt_b;
        }
        const synth::Picture sent = synth::prepare_picture(*mode, input, mo);
        if (!sent_path.empty() && !tick) synth::save_picture(sent, sent_path);
        const synth::Timeline tl = synth::build_timeline(*mode, sent, mo);
        std::vector<float> samples = synth::render(tl, opt);
        float peak = 0.0f;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        if (!amplitude_given && peak > 0.98f) {
            // Noise peaks beyond full scale: scale signal and noise alike, the SNR stays.
            const float k = 0.98f / peak;
            for (float& s : samples) s *= k;
            std::printf("scaled by %.3f to fit the noise peaks into full scale\n", k);
        }
        std::size_t clipped = 0;
        for (float s : samples) clipped += std::fabs(s) > 1.0f;
        synth::write_wav(pos.back(), samples, opt.sample_rate, float_wav);

        std::printf("%s: %s", pos.back().c_str(), synth::mode_name(*mode).c_str());
        if (!tick) std::printf(", picture %dx%d", sent.width, sent.height);
        std::printf(", signal %.3f s, %zu samples at %.0f Hz\n", tl.duration(), samples.size(), opt.sample_rate);
        if (clipped && !float_wav)
            std::fprintf(stderr, "warning: %zu samples clipped; lower --amplitude\n", clipped);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "synth: %s\n", e.what());
        return 2;
    }
}
