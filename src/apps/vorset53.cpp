// VORSET53: the station's setup program on the virtual PC.
#include <cstdio>

#include "host/host.h"
#include "setup/setup.h"

int main(int argc, char** argv) {
  host::Options options =
      host::parse_options(argc, argv, "VORSET53", "", {}, host::OptionGroups{false, false});
  if (!options.extra.empty()) {
    std::fprintf(stderr, "VORSET53: unknown argument %s (see --help)\n", options.extra[0].c_str());
    return 2;
  }
  // The setup program talks to no interface: no radio box is attached.
  return host::run(options, [] {}, [] { return vorset::vorset53_main(); });
}
