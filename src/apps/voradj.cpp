// VORADJ: the interface adjustment program on the virtual PC.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "adjust/adjust.h"
#include "host/host.h"
#include "pc/ports.h"

namespace {

// The defaults named here are the ones Box starts with, so both must change together.
const char* const kHelp =
    "voradj [options] [BASE]          BASE: the printer port in hexadecimal (default 378)\n"
    "\n"
    "The interface the virtual PC has plugged in (the program's own menu only\n"
    "says which one it expects):\n"
    "  --box vorda|viewport|none        the box on the printer port (default vorda;\n"
    "                                   none: a printer port with nothing on it)\n"
    "  --box-port HEX                   where the box is plugged in (default BASE, else 378)\n"
    "  --signal-input fm|am             the part of the VORDA box that its signal input\n"
    "                                   feeds (default fm)\n"
    "The computer's tone output is always wired back into the box's input, and\n"
    "--audio-in feeds that input as well.\n";

struct Box {
  int modemtype = 1;  // 0: none
  uint16_t port = 0x378;
  // Set only by --box-port, and keeps a BASE argument from moving the box afterwards.
  bool port_given = false;
  radio::SignalInput signal = radio::SignalInput::fm;
};

// Takes one to four hex digits with an optional leading "$": "378" and "$378" both give 0x378,
// while "0x378" fails. Four digits at most fit 16 bits, and the digit check keeps std::stoul from
// throwing. On failure out is left as it was.
bool hex_port(std::string s, uint16_t& out) {
  if (!s.empty() && s[0] == '$') s.erase(0, 1);
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  out = static_cast<uint16_t>(std::stoul(s, nullptr, 16));
  return true;
}

// Does not return, so callers need no path for the bad value; the exit code is 2.
[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "VORADJ: %s\nTry 'voradj --help'.\n", why.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options = host::parse_options(argc, argv, "VORADJ", kHelp,
                                              {"BASE", "--box", "--box-port", "--signal-input"});
  Box box;
  std::vector<std::string> params;
  for (size_t i = 0; i < options.extra.size(); ++i) {
    std::string a = options.extra[i], value;
    const bool option = a.rfind("--", 0) == 0;
    if (option) {
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        // The value is taken before the name is cut, because both come out of the same string.
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
      } else if (i + 1 < options.extra.size()) {
        // "--box none" works like "--box=none": the next argument is consumed whatever it looks
        // like, and the step of i keeps it from being read again as a parameter.
        value = options.extra[++i];
      } else {
        refuse(a + " needs a value");
      }
    }
    if (!option) {
      params.push_back(a);
    } else if (a == "--box") {
      // A repeated option overwrites the earlier one, so the last counts.
      if (value == "vorda") box.modemtype = 1;
      else if (value == "viewport") box.modemtype = 2;
      else if (value == "none") box.modemtype = 0;
      else refuse("--box takes vorda, viewport or none, not \"" + value + "\"");
    } else if (a == "--box-port") {
      if (!hex_port(value, box.port))
        refuse("--box-port takes a port in hexadecimal (for example 378), not \"" + value + "\"");
      box.port_given = true;
    } else if (a == "--signal-input") {
      if (value == "fm") box.signal = radio::SignalInput::fm;
      else if (value == "am") box.signal = radio::SignalInput::am;
      else refuse("--signal-input takes fm or am, not \"" + value + "\"");
    }
  }
  if (params.size() > 1) refuse("one base address at most, not " + std::to_string(params.size()));
  // Unless told otherwise, the box sits where the user will look for it.
  if (!box.port_given && params.size() == 1) {
    uint16_t p = 0;
    // A BASE that is not valid hexadecimal is not refused here: the box stays at 0x378 and
    // voradj_main gets the text as typed.
    if (hex_port(params[0], p)) box.port = p;
  }
  // Both lambdas refer to locals of main, which stay alive until run returns. Its result becomes
  // the exit code.
  return host::run(
      options,
      [&] {
        radio::InterfaceSettings s;
        s.modemtype = box.modemtype;
        s.base = box.port;
        s.signal_input = box.signal;
        // Set whatever the options say, as the help text promises for the tone output.
        s.loopback = true;
        host::attach_radio(options, s);
        // A box of no known kind leaves the port bare: a printer port with
        // nothing plugged in.
        if (box.modemtype == 0) pc::attach_printer_port(box.port, nullptr);
      },
      [&] { return voradj::voradj_main(params); });
}
