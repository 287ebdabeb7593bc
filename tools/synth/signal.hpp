// The signal core: a timeline of tones and scanned cells, turned into audio
// samples at a chosen sample rate with phase-continuous modulation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace synth {

struct Options {
    double sample_rate = 11025.0;      // nominal rate written into the file
    std::optional<double> snr_db;      // white noise, SNR in a 3000 Hz bandwidth
    double freq_offset_hz = 0.0;       // shifts every audio frequency (mistuned SSB receiver)
    double rate_error_ppm = 0.0;       // the sound card really samples at rate * (1 + ppm/1e6)
    double lead_silence_s = 0.0;
    double trail_silence_s = 0.0;
    double amplitude = 0.5;            // peak of the signal (white for AM), full scale = 1
    std::uint64_t noise_seed = 1;
};

// How the cell values of a timeline become audio.
enum class Modulation {
    FM,  // values are audio frequencies in Hz
    AM,  // values are brightness 0..1 on an AM subcarrier
};

class Timeline {
public:
    explicit Timeline(Modulation m, double carrier_hz = 2400.0, double depth = 0.87)
        : mod_(m), carrier_(carrier_hz), depth_(depth) {}

    // One constant value for `dur` seconds.
    void hold(double value, double dur);
    // `values` spread evenly over `dur` seconds, each held for dur / n.
    void scan(const std::vector<float>& values, double dur);
    void scan(const float* values, std::size_t n, double dur);
    // A square pattern alternating between a and b, `rate_hz` full periods per second.
    void alternate(double a, double b, double rate_hz, double dur);
    // Silence (no carrier) inside the timeline, e.g. between tick bursts.
    void silence(double dur);

    double duration() const { return t_; }
    Modulation modulation() const { return mod_; }
    double carrier() const { return carrier_; }
    double depth() const { return depth_; }

    struct Segment {
        double start;
        double dur;
        std::size_t first;  // into the value pool
        std::size_t count;  // 0 means silence
    };
    const std::vector<Segment>& segments() const { return segs_; }
    const std::vector<float>& pool() const { return pool_; }

private:
    Modulation mod_;
    double carrier_;
    double depth_;
    double t_ = 0.0;
    std::vector<Segment> segs_;
    std::vector<float> pool_;
};

// Renders a timeline into samples (lead silence, signal, trail silence),
// adding noise as the options ask.
std::vector<float> render(const Timeline& tl, const Options& opt);

// Noise alone, without any signal: white Gaussian noise of RMS `rms`
// (clipped at ±0.98), or the same shaped to the speech band of a receiver
// (two one-pole sections, 300 to 3000 Hz, about the same RMS).
std::vector<float> noise_only(double seconds, double sample_rate, double rms, bool speech_band, std::uint64_t seed);

// White Gaussian noise power that gives `snr_db` against a signal of power
// `signal_power` when measured in a 3000 Hz bandwidth at `sample_rate`.
double noise_variance(double signal_power, double snr_db, double sample_rate);

// Writes mono samples as a WAV file (16-bit PCM, or 32-bit float).
void write_wav(const std::string& path, const std::vector<float>& samples, double sample_rate, bool float_format = false);
// Reads a sound file's first channel; returns the samples and sets `rate`.
std::vector<float> read_wav(const std::string& path, double& rate);

}  // namespace synth
