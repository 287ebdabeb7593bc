// Shared pieces of the transmit runs: the pixel slot the engines keep, and
// the sent picture cut and turned to be compared with what came back.
#pragma once
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "refdecode/refdecode.hpp"
#include "run/receive_support.h"

namespace run_test::transmit {

// The pixel wait's slot averaged over a half turn of the line clock:
// reload / 2 timer clocks shared by its steps, the short one after the
// reload included (seconds).
inline double average_slot(double reload, double divisor) {
  return reload / 2 / std::ceil(reload / divisor) / 1193182.0;
}

// The station receiving a transmission s (its wav and seconds) as a
// recording, until a few seconds past its end.
template <class Sent>
Result receive_with_station(const Sent& s, const vorda::Config& config, std::vector<std::string> keys = {}) {
  RunSpec r;
  r.config = config;
  r.keys = std::move(keys);
  r.args = {"--audio-in", s.wav, "--until", std::to_string(s.seconds + 4)};
  return run_program(r);
}

// count rows of p from row first, width columns from the left (all when -1).
inline synth::Picture rows(const synth::Picture& p, int first, int count, int width = -1) {
  if (width < 0) width = p.width;
  synth::Picture out(width, count);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* v = p.at(x, first + y);
      out.set(x, y, v[0], v[1], v[2]);
    }
  return out;
}

// The picture as colour fax: rows red, green, blue in whichever turn the
// receiver started its triples.
inline synth::Picture turned(const synth::Picture& p, int k) {
  synth::Picture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* v = p.at(x, y);
      out.set(x, y, v[(0 + k) % 3], v[(1 + k) % 3], v[(2 + k) % 3]);
    }
  return out;
}

// The turn of the colours that fits best at the given geometry, then the
// comparison with the scales searched in that turn only.
inline synth::CompareResult best_turn(const synth::Picture& sent, const synth::Picture& got,
                                      synth::CompareOptions co, bool colour) {
  const double search = co.scale_search;
  co.scale_search = 0;
  int best = 0;
  double best_psnr = -1;
  for (int k = 0; k < (colour ? 3 : 1); ++k) {
    const double psnr = synth::compare_pictures(turned(sent, k), got, co).psnr;
    if (psnr > best_psnr) {
      best_psnr = psnr;
      best = k;
    }
  }
  co.scale_search = search;
  return synth::compare_pictures(turned(sent, best), got, co);
}

// A fax picture of lpm lines a minute as the station paints it: the
// engine's slots against the station's 620 samples a line. Colour rows come
// out a little shorter than the lines make them (the station paints each
// component as it comes, a row complete only after its blue line), and the
// picture starts some slots after the phased line start.
inline double fax_slot(int lpm, bool colour) {
  return average_slot(59659, 1193182 / ((640 * lpm) / (colour ? 120 : 115)));
}
inline synth::CompareOptions fax_station_comparison(int lpm, bool colour) {
  synth::CompareOptions co;
  co.region = {0, 0, 640, 449};
  co.scale_x = 620 * fax_slot(lpm, colour) / (60.0 / lpm);
  if (colour) co.scale_search = 0.02;
  co.scale_y = 1.0;
  co.max_shift_x = 40;
  co.max_shift_y = 200;
  co.min_overlap = 0.9;
  co.gray = !colour;
  return co;
}

// The picture a fax run received. The B/W screen saves it when its stop
// signal ends it (autosave is on there) and clears the screen: its file is
// the picture, the rows received with the rows sent before the key, and co
// is set to look at the whole file. The colour screen keeps it on the screen.
inline synth::Picture received_fax(const Result& out, bool colour, synth::CompareOptions& co) {
  if (colour) return receive::screen_of(out);
  if (!receive::drive_has(out, "-FAX000.BMP")) {
    ADD_FAILURE() << "the stop signal did not end and save the picture";
    return receive::screen_of(out);
  }
  co.region = {0, 0, 640, 0};
  co.min_overlap = 0.5;
  return receive::picture_file(out, "-FAX000.BMP");
}

// The same fax through the reference decoder, as another station receives
// it from wav: phasing puts the line start at the pulse, the picture
// follows the banner and starts some slots into its lines.
inline void expect_fax_reference_decoder(const synth::Picture& sent, const std::string& wav, int lpm, bool colour,
                                         const std::string& what) {
  double rate = 0;
  const std::vector<float> audio = synth::read_wav(wav, rate);
  refdecode::FaxOptions fo;
  fo.lpm = lpm;
  fo.colour = colour;
  const refdecode::FaxPicture ref = refdecode::decode_fax(audio, rate, fo);
  ASSERT_TRUE(ref.start_found);
  EXPECT_GT(ref.phasing_lines, 5);
  synth::CompareOptions co = fax_station_comparison(lpm, colour);
  co.region = {};
  co.scale_x = 1810 * fax_slot(lpm, colour) / (60.0 / lpm);
  co.scale_search = 0;
  co.max_shift_x = 100;
  co.max_shift_y = 30;
  const synth::CompareResult got = synth::compare_pictures(sent, ref.picture, co);
  receive::report(what + " through the reference decoder", got);
  EXPECT_GE(got.psnr, 18.0) << receive::describe(got);
}

}  // namespace run_test::transmit
