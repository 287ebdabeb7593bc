// make_config OUT [NAME=VALUE ...]
//
// Starts from what the setup program saves for a new station (a station
// that receives), applies the given fields, and writes the 1024-byte file;
// the graphics driver the file names is put beside it as NAME.BGI, as the
// setup program installs it, when it is not there yet.
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "core/config.h"
#include "setup/setup.h"

namespace {

using Setter = std::function<bool(vorda::Config&, const std::string&)>;

bool to_number(const std::string& text, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && end && *end == '\0';
}

template <typename Field>
Setter number(Field vorda::Config::*field) {
  return [field](vorda::Config& c, const std::string& v) {
    long n = 0;
    if (!to_number(v, n)) return false;
    c.*field = static_cast<Field>(n);
    return true;
  };
}

Setter text(std::string vorda::Config::*field) {
  return [field](vorda::Config& c, const std::string& v) {
    c.*field = v;
    return true;
  };
}

const std::map<std::string, Setter>& setters() {
  using C = vorda::Config;
  static const std::map<std::string, Setter> table = {
      {"bus_speed", number(&C::bus_speed)},       {"baud", number(&C::baud)},
      {"IRQ_nr", number(&C::IRQ_nr)},             {"baandbredde", number(&C::baandbredde)},
      {"Base", number(&C::Base)},                 {"bgidriver", text(&C::bgidriver)},
      {"viewdir", text(&C::viewdir)},             {"Grafmode", number(&C::Grafmode)},
      {"graftype", number(&C::graftype)},         {"oploesn_x", number(&C::oploesn_x)},
      {"oploesn_y", number(&C::oploesn_y)},       {"fax_bw_txt", text(&C::fax_bw_txt)},
      {"fax_farve_txt", text(&C::fax_farve_txt)}, {"sstv_bw_txt", text(&C::sstv_bw_txt)},
      {"sstv_farve_txt", text(&C::sstv_farve_txt)},
      {"fax_bw_modtage", text(&C::fax_bw_modtage)},
      {"fax_farve_modtage", text(&C::fax_farve_modtage)},
      {"sstv_bw_modtage", text(&C::sstv_bw_modtage)},
      {"sstv_farve_modtage", text(&C::sstv_farve_modtage)},
      {"call", text(&C::call)},                   {"cw_start_flag", number(&C::cw_start_flag)},
      {"CW_stop_flag", number(&C::CW_stop_flag)}, {"autosync", number(&C::autosync)},
      {"startMenu", number(&C::startMenu)},       {"cwtone", number(&C::cwtone)},
      {"contestflag", number(&C::contestflag)},   {"screensave", number(&C::screensave)},
      {"autostartflag", number(&C::autostartflag)}, {"modemtype", number(&C::modemtype)},
      {"TX_billedfiler", text(&C::TX_billedfiler)}, {"sourcetxt1", text(&C::sourcetxt1)},
      {"sourcetxt2", text(&C::sourcetxt2)},       {"sourcetxt3", text(&C::sourcetxt3)},
      {"sourcetxt4", text(&C::sourcetxt4)},       {"autosave", number(&C::autosave)},
      {"RX_pic_move", number(&C::RX_pic_move)},   {"geostationary", text(&C::geostationary)},
      {"orbitalfiler", text(&C::orbitalfiler)},   {"movingfiler", text(&C::movingfiler)},
  };
  return table;
}

int usage() {
  std::fprintf(stderr,
               "usage: make_config OUT [NAME=VALUE ...]\n"
               "Writes a station configuration (what the setup program saves for a new\n"
               "station: the VORDA interface at 0378, input 1, fax tones 300/450 Hz, the\n"
               "32768-colour driver VGA32K) with the named fields changed, e.g.\n"
               "  make_config VORDA53.CFG call=OZ1ABC startMenu=27 autostartflag=1 autosave=1\n"
               "and beside it the driver file NAME.BGI when it is missing.\n"
               "Tone/timer table cells: delay:COLUMN=VALUE (all 16 rows) or delay:COLUMN:ROW=VALUE\n"
               "(columns 1..4 start/stop tones, 5 the input of the VORDA interface, 7/8 timer offsets).\n"
               "Fields:");
  for (const auto& [name, setter] : setters()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

// The driver file NAME.BGI beside the configuration, from the shipped
// NAME.B* files, unless one is there already (any case of the name).
int install_driver(const std::string& config_path, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return 0;
  const fs::path folder = fs::absolute(config_path).parent_path();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (n == name + ".BGI") return 0;
  }
  for (const auto& e : fs::directory_iterator(STATION_DRIVERS_DIR, ec)) {
    if (e.path().stem() != name) continue;
    fs::copy_file(e.path(), folder / (name + ".BGI"), ec);
    if (ec) {
      std::fprintf(stderr, "make_config: cannot copy the driver %s: %s\n", e.path().c_str(),
                   ec.message().c_str());
      return 2;
    }
    std::printf("%s\n", (folder / (name + ".BGI")).c_str());
    return 0;
  }
  std::fprintf(stderr, "make_config: no shipped driver %s in %s; copy NAME.BGI yourself\n",
               name.c_str(), STATION_DRIVERS_DIR);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") return usage();
  vorda::Config c = vorda::setup_defaults();
  vorset::fresh_station(c);
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    // A cell of the tone/timer table: delay:COLUMN=VALUE (every row) or
    // delay:COLUMN:ROW=VALUE.
    if (arg.rfind("delay:", 0) == 0 && eq != std::string::npos) {
      int column = 0, row = 0;
      long value = 0;
      const std::string where = arg.substr(6, eq - 6);
      const int got = std::sscanf(where.c_str(), "%d:%d", &column, &row);
      if (got < 1 || column < 1 || column > 8 || (got == 2 && (row < 1 || row > 16)) ||
          !to_number(arg.substr(eq + 1), value)) {
        std::fprintf(stderr, "make_config: '%s' is not delay:COLUMN[:ROW]=NUMBER\n", arg.c_str());
        return 2;
      }
      for (int r = got == 2 ? row : 1; r <= (got == 2 ? row : 16); ++r)
        c.delay(column, r) = static_cast<int16_t>(value);
      continue;
    }
    auto it = eq == std::string::npos ? setters().end() : setters().find(arg.substr(0, eq));
    if (it == setters().end()) {
      std::fprintf(stderr, "make_config: unknown field in '%s'\n", arg.c_str());
      return usage();
    }
    if (!it->second(c, arg.substr(eq + 1))) {
      std::fprintf(stderr, "make_config: '%s' needs a number\n", arg.c_str());
      return 2;
    }
  }
  std::vector<uint8_t> bytes = vorda::encode_config(c);
  std::error_code made;
  const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, made);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_config: cannot write %s\n", argv[1]);
    return 2;
  }
  return install_driver(argv[1], c.bgidriver);
}
