// VORDA53: the station program on the virtual PC.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "host/host.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/safe_file.h"
#include "station/main.h"

namespace {

const char* const kHelp =
    "  --dump-state FILE               at the end of the run write the program\n"
    "                                  state to FILE, one name=value a line\n";

// The interface the station is configured for, read the same way the
// program reads it; without a usable file the default VORDA box stands in
// (the program itself then asks for the setup).
void attach_configured_radio(const host::Options& options) {
  int modemtype = 1;
  uint16_t base = 0x378;
  int irq = 4;
  int handle = -1;
  if (pc::dos::exists(vorda::kConfigFileName) &&
      pc::dos::open(vorda::kConfigFileName, pc::dos::OpenMode::read, handle) == 0) {
    std::vector<uint8_t> bytes(vorda::kConfigFileSize * 2);
    uint32_t done = 0;
    pc::dos::read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    pc::dos::close(handle);
    bytes.resize(done);
    vorda::Config c;
    if (vorda::decode_config(bytes, c) && c.modemtype >= 1 && c.modemtype <= 4) {
      modemtype = c.modemtype;
      base = c.Base;
      irq = c.IRQ_nr;
    }
  }
  host::attach_radio(options, modemtype, base, irq);
}

// The date of this executable stands for the program file's date stamp.
uint32_t executable_time() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return 0;
  std::time_t t = st.st_mtime;
  std::tm local{};
  if (!::localtime_r(&t, &local)) return 0;
  return pc::dos::pack_time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec);
}

// False (and said) when the dump cannot be written: the run then fails.
bool write_dump(const std::string& file) {
  if (file.empty()) return true;
  std::string error;
  if (pc::write_file_safely(file, vorda::state_dump(), error)) return true;
  std::fprintf(stderr, "VORDA53: cannot write the state dump %s: %s\n", file.c_str(),
               error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options = host::parse_options(argc, argv, "VORDA53", kHelp, {"--dump-state", "FILE"},
                                              host::OptionGroups{true, true});
  std::string dump_file;
  for (size_t i = 0; i < options.extra.size(); ++i) {
    const std::string& a = options.extra[i];
    if (a.rfind("--dump-state=", 0) == 0) {
      dump_file = a.substr(13);
    } else if (a == "--dump-state" && i + 1 < options.extra.size()) {
      dump_file = options.extra[++i];
    } else {
      std::fprintf(stderr, "VORDA53: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  const uint32_t stamp = executable_time();
  return host::run(
      options, [&] { attach_configured_radio(options); },
      [&] {
        vorda::set_program_file_time(stamp);
        try {
          int code = vorda::vorda53_main();
          if (!write_dump(dump_file) && code == 0) code = 1;
          return code;
        } catch (pc::Halt& halt) {
          if (!write_dump(dump_file) && halt.code == 0) halt.code = 1;
          throw;
        }
      });
}
