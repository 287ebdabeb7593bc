// A reference decoder for SSTV and radiofax recordings, written from the
// published signal descriptions alone (sources in README.md). It knows the
// mode it is told, finds the picture from the VIS header (SSTV) or the start
// signal and phasing lines (fax), follows the line syncs the way a standard
// receiver does, and paints the picture at the standard's geometry. It shares
// no code with the station's receivers: it is the "other station" of the
// interoperability tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "synth/picture.hpp"

namespace refdecode {

enum class Layout {
  martin,   // sync, porch, G, sep, B, sep, R, sep
  scottie,  // sep, G, sep, B, sync, porch, R (the sync in the middle of the line)
  wraase,   // sync, porch, R, G, B
  bw,       // sync, then the video up to the next sync
};

struct SstvStandard {
  std::string name;  // "m1", "s1", "sdx", "sc2-180", "sc2-120", "bw8", "bw32"
  int vis;           // the seven-bit code
  Layout layout;
  int width, lines;
  double line_s, sync_s, porch_s, separator_s, pixel_s;
};
const SstvStandard* sstv_standard(const std::string& name);
std::vector<std::string> sstv_standard_names();

// Instantaneous frequency of every sample (Hz): mixed down around 1900 Hz,
// low-passed, and the phase step between neighbouring samples.
std::vector<float> fm_demodulate(const std::vector<float>& audio, double rate);

struct Vis {
  bool found = false;
  int code = 0;             // the eight bits as received, bit 0 first
  bool parity_ok = false;   // bit 7 makes the seven data bits even
  double start_bit_s = 0;   // the leader's end: the start bit begins here
  double picture_s = 0;     // where the standard puts the first line (start bit + 300 ms)
  double offset_hz = 0;     // the leader's distance from 1900 Hz (a mistuned receiver)
};
// The first VIS header at or after `from_s`.
Vis find_vis(const std::vector<float>& freq, double rate, double from_s = 0);

struct SstvPicture {
  Vis vis;
  synth::Picture picture;
  double line_s = 0;        // the line period the syncs gave
  double first_sync_s = 0;  // the sync of line 0
  int syncs_used = 0;       // syncs the line fit rests on
};
// Decodes the first picture after a VIS header in the given standard; with
// no VIS found the picture stays empty.
SstvPicture decode_sstv(const std::vector<float>& audio, double rate, const SstvStandard& standard,
                        double from_s = 0);

struct FaxOptions {
  int lpm = 120;
  int ioc = 576;            // pixels per line: pi x IOC (1810 or 905)
  bool colour = false;      // every row as a red, a green and a blue line
};

struct FaxPicture {
  bool start_found = false;
  double start_end_s = 0;    // the end of the start signal
  int phasing_lines = 0;     // lines recognised as phasing
  double line_phase_s = 0;   // where the phasing pulses put a line start
  double stop_s = 0;         // the start of the stop signal (or the end of the audio)
  synth::Picture picture;    // every line after phasing up to the stop signal
};
FaxPicture decode_fax(const std::vector<float>& audio, double rate, const FaxOptions& options);

}  // namespace refdecode
