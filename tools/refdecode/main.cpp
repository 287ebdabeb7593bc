// refdecode: decodes an SSTV or radiofax recording the way a standard
// receiver would, and writes the picture.
//
//   refdecode m1 in.wav out.bmp        SSTV: m1 s1 sdx sc2-180 sc2-120 bw8 bw32
//   refdecode fax120 in.wav out.bmp    fax60 .. fax480, cfax60 .. cfax480 [--ioc 288]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "refdecode/refdecode.hpp"
#include "synth/signal.hpp"

namespace {

// Decodes one recording into one picture file, the mode name choosing the path: a name known to
// sstv_standard goes to decode_sstv, while another must read as fax or cfax plus a line rate for
// decode_fax. The three positional arguments come first, options after them. Exit code 2 stands
// for wrong usage or an exception, 1 for a recording that lacks the needed signal or picture
// lines.
int usage() {
  std::fprintf(stderr,
               "usage: refdecode MODE IN.wav OUT.bmp [--ioc 576|288] [--from SECONDS]\n"
               "MODE: m1 s1 sdx sc2-180 sc2-120 bw8 bw32, fax60..fax480, cfax60..cfax480\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[1];
  refdecode::FaxOptions fax;
  double from = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ioc" && i + 1 < argc) {
      fax.ioc = std::atoi(argv[++i]);
      if (fax.ioc != 576 && fax.ioc != 288) return usage();
    } else if (a == "--from" && i + 1 < argc) {
      from = std::atof(argv[++i]);
    } else {
      return usage();
    }
  }
  try {
    double rate = 0;
    const std::vector<float> audio = synth::read_wav(argv[2], rate);
    if (const refdecode::SstvStandard* s = refdecode::sstv_standard(mode)) {
      const refdecode::SstvPicture p = refdecode::decode_sstv(audio, rate, *s, from);
      if (!p.vis.found) {
        std::fprintf(stderr, "refdecode: no VIS header found\n");
        return 1;
      }
      // Bit 7 is the parity and the low seven bits are the code: 0xAC prints as code 44, that of
      // m1. A differing code is only reported; decoding has followed the mode from the command
      // line.
      std::printf("VIS 0x%02X (code %d, parity %s) at %.3f s%s\n", p.vis.code, p.vis.code & 0x7F,
                  p.vis.parity_ok ? "ok" : "wrong", p.vis.start_bit_s,
                  (p.vis.code & 0x7F) == s->vis ? "" : " (not this mode's code)");
      std::printf("line %.4f ms from %d syncs, first line at %.3f s, offset %.1f Hz\n",
                  p.line_s * 1e3, p.syncs_used, p.first_sync_s, p.vis.offset_hz);
      synth::save_picture(p.picture, argv[3]);
      return 0;
    }
    const bool colour = mode.rfind("cfax", 0) == 0;
    const std::string lpm = mode.substr(colour ? 4 : 3);
    // The prefix is checked after the cut, so "xyz120" yields "120" above and is turned away here.
    if (mode.rfind(colour ? "cfax" : "fax", 0) != 0 || lpm.empty()) return usage();
    fax.lpm = std::atoi(lpm.c_str());
    fax.colour = colour;
    // atoi gives 0 for text without leading digits, and decode_fax divides 60 by lpm to get the
    // seconds per line: 120 gives 0.5 s, 0 must stop here.
    if (fax.lpm <= 0) return usage();
    const refdecode::FaxPicture p = refdecode::decode_fax(audio, rate, fax);
    if (!p.start_found) {
      std::fprintf(stderr, "refdecode: no start signal found\n");
      return 1;
    }
    std::printf("start signal ends at %.3f s, %d phasing lines, line start at %.4f s, stop at %.3f s\n",
                p.start_end_s, p.phasing_lines, p.line_phase_s, p.stop_s);
    // A start signal alone does not ensure a picture: decode_fax returns before building one when
    // no phasing lines follow.
    if (p.picture.empty()) {
      std::fprintf(stderr, "refdecode: no picture lines\n");
      return 1;
    }
    synth::save_picture(p.picture, argv[3]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refdecode: %s\n", e.what());
    return 2;
  }
}
