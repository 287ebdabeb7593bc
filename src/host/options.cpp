/*
 * Turns a command line into an Options value, or into a help, version, device list or error
 * outcome. parse_arguments goes through the arguments once, left to right, and neither prints nor
 * exits; it hands its text back in message. Checks that need two options together, and the default
 * clock speed, wait until the loop is over, so options may come in either order. parse_options
 * wraps it: it prints the text and ends the process for each outcome but ok.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "host/host.h"

namespace host {

namespace {

// The help is kept in blocks so that help_text can leave out the groups a program lacks. The
// limits and defaults are plain text: a change to the checks in parse_arguments has to be made
// here by hand too.
const char* kRadioHelp =
    "  --audio-in FILE|-|live[:DEVICE]\n"
    "                                  where the radio audio comes from: a recording (WAV,\n"
    "                                  FLAC ...), \"-\" for standard input, a pipe or FIFO,\n"
    "                                  or a capture device\n"
    "  --audio-raw HZ                  the audio input is headerless signed 16-bit mono at\n"
    "                                  this rate (8000..96000)\n"
    "  --audio-out FILE|live[:DEVICE]  where the transmitted audio goes (FILE: 16-bit WAV)\n"
    "  --audio-rate HZ                 sample rate of the transmitted audio, 8000..96000\n"
    "                                  (default 11025)\n"
    "  --channel N                     which channel of a multi-channel input, 1..64 (default 1)\n";

const char* kClockHelp =
    "  --fast | --realtime             run the clock as fast as possible, or in real time\n"
    "                                  (audio files and headless runs default to --fast)\n"
    "  --headless                      no window; no live audio unless asked for\n"
    "  --keys FILE                     scripted keys, one \"TIME KEYS\" line each\n"
    "  --until SECONDS                 end the run at this clock time\n"
    "  --screenshot FILE               at the end write the screen as BMP\n"
    "                                  (in text mode FILE.txt gets the text too)\n"
    "  --drive L=DIR                   map DOS drive L: to a host folder (default C: = .)\n";

const char* kInterfaceHelp =
    "  --am-inputs LIST                interface inputs that use the AM detector (default 3,4;\n"
    "                                  \"none\" for none)\n"
    "  --trim LIST                     the box's trimmers off their factory setting, in\n"
    "                                  steps clockwise (SYNC: up): P1=+3,P4=-2,SYNC=1,RO=0,RV=-1\n"
    "  --loopback                      wire the computer's tone output into the box's input\n";

const char* kExportHelp =
    "  --export DIR                    also write every picture the station saves to DIR as PNG\n";

const char* kWindowHelp =
    "  --scale N                       window scale, 1..8 (default 1)\n"
    "  --clock YYYY-MM-DDTHH:MM:SS     start the PC's battery clock at this date and time\n"
    "                                  (default: the host's local time)\n";

const char* kListAudioHelp =
    "  --list-audio                    list the audio capture and playback devices\n";

const char* kEndHelp =
    "  --version                       the program's version\n"
    "  --help                          this text\n";

// The name the program is started by on this system: its DOS name in lower
// case, as installed.
std::string command_name(const std::string& program) {
  std::string lower = program;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string help_text(const std::string& program, const std::string& program_help,
                      const OptionGroups& groups) {
  std::string text = "Usage: " + command_name(program) + " [options]\n\nOptions:\n";
  if (groups.radio) text += kRadioHelp;
  text += kClockHelp;
  if (groups.radio) text += kInterfaceHelp;
  if (groups.picture_export) text += kExportHelp;
  text += kWindowHelp;
  if (groups.radio) text += kListAudioHelp;
  text += kEndHelp;
  // The blocks above end in a line break, so the one added here leaves a blank line before the
  // program's own help.
  if (!program_help.empty()) text += "\n" + program_help;
  if (text.back() != '\n') text += '\n';
  return text;
}

// A value from outside quoted in a message, cut so that a hostile one
// cannot flood the terminal.
std::string shortened(const std::string& v) {
  constexpr size_t kShown = 40;
  return v.size() > kShown ? v.substr(0, kShown) + "..." : v;
}
std::string quoted(const std::string& v) { return "\"" + shortened(v) + "\""; }

// parse_arguments refuses these names when groups.radio is off, the same switch that hides their
// help. A new radio option must be added here as well as to its branch, or programs without radio
// would accept it.
const char* const kRadioOptions[] = {"--audio-in", "--audio-raw", "--audio-out", "--audio-rate",
                                     "--channel",  "--am-inputs", "--trim",      "--loopback",
                                     "--list-audio"};

bool parse_int(const std::string& s, long lo, long hi, long& out) {
  // strtol converts nothing in an empty string and leaves end on its terminator, which would pass
  // as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old value would refuse a good
  // number. The test of *end refuses trailing text: "12k" stops at the k.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parse_seconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan", and gives infinity for a number as large as 1e999; isfinite
  // refuses them. Fractions such as "2.5" pass.
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

// "YYYY-MM-DDTHH:MM:SS" as local seconds since 1970. Only dates the
// programs can read back: DOS dates start in 1980, and a two-digit year
// from the battery clock is read as 20xx below 80.
bool parse_clock(const std::string& s, int64_t& out) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return false;
  // sscanf alone would let signs and blanks into a number, such as "+3" for a month, so each place
  // that is not a separator must be a digit.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &second, &tail) != 6)
    return false;
  // Month and day are left to the round trip through timegm: month 13 would come back as January
  // of the next year.
  if (year < 1980 || year > 2079 || hour > 23 || minute > 59 || second > 59) return false;
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm takes the fields as UTC, so the host's time zone does not shift them:
  // 2024-03-05T14:27:00 gives 1709648820. It also writes the normalised date back into t, which
  // the next test relies on.
  const time_t v = timegm(&t);
  // timegm moves 31 April to 1 May: a date that does not come back unchanged does not exist.
  if (t.tm_year != year - 1900 || t.tm_mon != month - 1 || t.tm_mday != day) return false;
  out = static_cast<int64_t>(v);
  return true;
}

// Only "live" itself or the prefix "live:" counts: "livetape.wav" and "./live" are taken as files.
bool is_live(const std::string& spec) { return spec == "live" || spec.rfind("live:", 0) == 0; }

// Decides whether an argument that no option branch knows goes on to the program in o.extra.
// Entries starting with "--" are option names, matched up to the "=": "--foo" lets "--foo=3"
// through. An entry of any other form admits all arguments that do not start with "--", whatever
// its own wording.
bool allowed(const std::vector<std::string>& extra_allowed, const std::string& arg) {
  if (arg.rfind("--", 0) == 0) {
    std::string name = arg.substr(0, arg.find('='));
    for (const auto& a : extra_allowed)
      if (a == name) return true;
    return false;
  }
  for (const auto& a : extra_allowed)
    if (a.rfind("--", 0) != 0) return true;
  return false;
}

}  // namespace

// message is set for help, version and error. The first problem ends the parse, and so does
// --help, --version or --list-audio: what follows is not looked at. After an error o may be half
// filled. A repeated option such as --scale keeps its last value; --drive adds instead.
ParseOutcome parse_arguments(const std::vector<std::string>& args, const std::string& program,
                             const std::string& program_help,
                             const std::vector<std::string>& extra_allowed, Options& o,
                             std::string& message, const OptionGroups& groups) {
  o = Options{};
  o.program = program;
  bool speed_given = false;
  auto fail = [&](const std::string& why) {
    message = why;
    return ParseOutcome::error;
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string name = arg, value;
    bool inline_value = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      // Cut at the first "=", so the value may hold more of them: "--drive=D=pics" gives "--drive"
      // and "D=pics".
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inline_value = true;
      }
    }
    // Moves i past a value found in the next argument, so that the loop does not read it as an
    // option. That argument is taken as it is, even with a leading dash, which lets "--audio-in -"
    // name standard input.
    auto take = [&](std::string& out) {
      if (inline_value) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    // need and flag write message themselves on failure, so their callers return error directly
    // instead of calling fail.
    auto need = [&](std::string& out) {
      if (!take(out)) {
        message = name + " needs a value";
        return false;
      }
      return true;
    };
    auto flag = [&]() {
      if (inline_value) {
        message = name + " takes no value";
        return false;
      }
      return true;
    };

    // Tested ahead of the branches: an option of a group that is off is refused even if
    // extra_allowed names it.
    const bool radio_option =
        std::find(std::begin(kRadioOptions), std::end(kRadioOptions), name) != std::end(kRadioOptions);
    if ((radio_option && !groups.radio) || (name == "--export" && !groups.picture_export)) {
      return fail(program + " takes no option " + name);
    } else if (name == "--help" || name == "-h") {
      message = help_text(program, program_help, groups);
      return ParseOutcome::help;
    } else if (name == "--version") {
      message = command_name(program) + " " + kVersion + "\n";
      return ParseOutcome::version;
    } else if (name == "--list-audio") {
      if (!flag()) return ParseOutcome::error;
      return ParseOutcome::list_audio;
    } else if (name == "--audio-in") {
      if (!need(o.audio_in)) return ParseOutcome::error;
      // The checks after the loop read an empty audio_in as not given, so an explicit empty value
      // is refused.
      if (o.audio_in.empty()) return fail("--audio-in needs a file name or \"live\"");
    } else if (name == "--audio-out") {
      if (!need(o.audio_out)) return ParseOutcome::error;
      if (o.audio_out.empty()) return fail("--audio-out needs a file name or \"live\"");
    } else if (name == "--audio-rate") {
      std::string v;
      long n = 0;
      if (!need(v)) return ParseOutcome::error;
      if (!parse_int(v, radio::kMinAudioRate, radio::kMaxAudioRate, n))
        return fail("--audio-rate must be a whole number of Hz from 8000 to 96000, not " + quoted(v));
      o.audio_rate = static_cast<int>(n);
    } else if (name == "--audio-raw") {
      std::string v;
      long n = 0;
      if (!need(v)) return ParseOutcome::error;
      if (!parse_int(v, radio::kMinAudioRate, radio::kMaxAudioRate, n))
        return fail("--audio-raw must be a whole number of Hz from 8000 to 96000, not " + quoted(v));
      o.audio_raw = static_cast<int>(n);
    } else if (name == "--export") {
      if (!need(o.export_dir)) return ParseOutcome::error;
      // run() takes an empty export_dir as no export, so "--export=" would otherwise be passed
      // over in silence. The same goes for --keys and --screenshot.
      if (o.export_dir.empty()) return fail("--export needs a folder");
    } else if (name == "--channel") {
      std::string v;
      long n = 0;
      if (!need(v)) return ParseOutcome::error;
      if (!parse_int(v, 1, 64, n))
        return fail("--channel must be a whole number from 1 to 64, not " + quoted(v));
      o.channel = static_cast<int>(n);
    } else if (name == "--fast" || name == "--realtime") {
      if (!flag()) return ParseOutcome::error;
      // The same choice twice is accepted. speed_given also keeps the default after the loop from
      // overruling the choice.
      if (speed_given && o.fast != (name == "--fast"))
        return fail("--fast and --realtime cannot both be given");
      o.fast = name == "--fast";
      speed_given = true;
    } else if (name == "--headless") {
      if (!flag()) return ParseOutcome::error;
      o.headless = true;
    } else if (name == "--keys") {
      if (!need(o.keys_file)) return ParseOutcome::error;
      if (o.keys_file.empty()) return fail("--keys needs a file name");
    } else if (name == "--until") {
      std::string v;
      if (!need(v)) return ParseOutcome::error;
      // run() reads a negative until as no limit, so only 0 or more may come from the command
      // line.
      if (!parse_seconds(v, o.until) || o.until > kMaxClockSeconds)
        return fail("--until must be a number of seconds (0 or more), not " + quoted(v));
    } else if (name == "--screenshot") {
      if (!need(o.screenshot)) return ParseOutcome::error;
      if (o.screenshot.empty()) return fail("--screenshot needs a file name");
    } else if (name == "--drive") {
      std::string v;
      if (!need(v)) return ParseOutcome::error;
      // Three characters are the least: a letter, "=" and one character of folder. The letter is
      // stored in upper case, so "d=a" and "D=b" clash below.
      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
        return fail("--drive needs the form L=DIR (for example D=pictures), not " + quoted(v));
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      for (auto& d : o.drives)
        if (d.first == letter) return fail(std::string("drive ") + letter + ": is mapped twice");
      o.drives.emplace_back(letter, v.substr(2));
    } else if (name == "--am-inputs") {
      std::string v;
      if (!need(v)) return ParseOutcome::error;
      o.am_inputs.clear();
      if (v != "none") {
        std::stringstream ss(v);
        std::string item;
        // "3,4" gives 3 and 4, "3,,4" fails on its empty item, and "3,4," passes because getline
        // finds nothing after the last comma. An empty value gives no items and is caught after
        // the loop.
        while (std::getline(ss, item, ',')) {
          long n = 0;
          if (!parse_int(item, 1, 4, n))
            return fail("--am-inputs takes input numbers 1..4 separated by commas (or \"none\"), not " +
                        quoted(v));
          o.am_inputs.push_back(static_cast<int>(n));
        }
        if (o.am_inputs.empty()) return fail("--am-inputs needs a list such as 3,4 or \"none\"");
      }
    } else if (name == "--trim") {
      std::string v, why;
      if (!need(v)) return ParseOutcome::error;
      if (!radio::parse_trimmers(v, o.trim, why)) return fail("--trim: " + why);
    } else if (name == "--loopback") {
      if (!flag()) return ParseOutcome::error;
      o.loopback = true;
    } else if (name == "--scale") {
      std::string v;
      long n = 0;
      if (!need(v)) return ParseOutcome::error;
      if (!parse_int(v, 1, 8, n)) return fail("--scale must be a whole number 1..8, not " + quoted(v));
      o.scale = static_cast<int>(n);
    } else if (name == "--clock") {
      std::string v;
      int64_t start = 0;
      if (!need(v)) return ParseOutcome::error;
      if (!parse_clock(v, start))
        return fail("--clock needs a date and time YYYY-MM-DDTHH:MM:SS from 1980 to 2079 "
                    "(for example 2024-03-05T14:27:00), not " + quoted(v));
      o.clock_start = start;
    } else if (allowed(extra_allowed, arg)) {
      // The whole argument is kept, with any "=value" part. A value in a separate argument is not
      // joined to it; it comes round the loop on its own.
      o.extra.push_back(arg);
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      return fail("unknown option " + shortened(name));
    } else {
      return fail("unexpected argument " + quoted(arg));
    }
  }

  if (o.audio_raw > 0 && o.audio_in.empty())
    return fail("--audio-raw gives the rate of --audio-in, which is missing");
  if (o.audio_raw > 0 && (o.audio_in == "live" || o.audio_in.rfind("live:", 0) == 0))
    return fail("--audio-raw is for a recording or a stream, not a capture device");
  if (!speed_given) {
    // Live audio must keep pace with the world, and so must a window with
    // nothing but a user at the keyboard; audio files and headless runs go flat out.
    bool live = is_live(o.audio_in) || is_live(o.audio_out);
    // No options at all mean a window without audio input, and so real time; "--audio-in tape.wav"
    // runs fast, and "--headless --audio-in live" in real time.
    bool interactive = !o.headless && o.audio_in.empty();
    o.fast = !(live || interactive);
  }
  return ParseOutcome::ok;
}

// Returns only for ok. Help, version and the device list go to standard output with exit code 0;
// an error goes to standard error with code 2.
Options parse_options(int argc, char** argv, const std::string& program,
                      const std::string& program_help,
                      const std::vector<std::string>& extra_allowed, const OptionGroups& groups) {
  // argv[0] is skipped as the program's own name; with argc 0 there is none, and the range stays
  // empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options o;
  std::string message;
  switch (parse_arguments(args, program, program_help, extra_allowed, o, message, groups)) {
    case ParseOutcome::ok: return o;
    case ParseOutcome::help:
    case ParseOutcome::version:
      std::fputs(message.c_str(), stdout);
      std::exit(0);
    case ParseOutcome::list_audio:
      for (bool capture : {true, false}) {
        std::printf("%s devices:\n", capture ? "Capture" : "Playback");
        auto names = list_audio_devices(capture);
        if (names.empty()) std::printf("  (none)\n");
        for (size_t i = 0; i < names.size(); ++i) std::printf("  %zu: %s\n", i, names[i].c_str());
      }
      std::exit(0);
    case ParseOutcome::error: break;
  }
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(),
               command_name(program).c_str());
  std::exit(2);
}

}  // namespace host
