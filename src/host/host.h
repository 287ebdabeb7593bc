// The host: options, the window, live audio devices, headless runs.
// The only code that touches SDL.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "pc/bios.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "radio/trimmers.h"

namespace host {

struct Options {
  std::string program;                 // "VORDA53"
  std::string audio_in;                // FILE, "live" or "live:DEVICE"; empty = none
  std::string audio_out;               // FILE, "live" or "live:DEVICE"; empty = none
  int channel = 1;
  bool fast = true;                    // file runs default to fast; live to realtime
  bool headless = false;
  std::string keys_file;
  double until = -1;                   // seconds of clock time, -1 = none
  std::string screenshot;              // BMP; FILE.txt gets the text screen
  std::vector<std::pair<char, std::string>> drives;  // --drive L=DIR
  std::vector<int> am_inputs{3, 4};
  radio::Trimmers trim;                // --trim: a box off its factory trim
  bool loopback = false;               // --loopback: the tone output into the box's input
  int scale = 1;
  int audio_rate = 11025;
  // --clock: the battery clock's start as local seconds since 1970 (the
  // form pc::set_wall_clock_start takes); none = the host's local time.
  std::optional<int64_t> clock_start;
  int audio_raw = 0;                   // > 0: --audio-in is raw signed 16-bit mono at this rate
  std::string export_dir;              // --export: saved pictures also go here as PNG
  // A window whose program ended with a message on its text screen stays
  // until a key is pressed, so that the message can be read.
  bool hold_last_message = true;
  std::vector<std::string> extra;      // arguments the program handles itself
};

// Which groups of the common options a program takes (its --help lists
// those only; the others are unknown options there).
struct OptionGroups {
  bool radio = true;            // audio in and out, channels, the interface's inputs
  bool picture_export = false;  // --export
};

// The version the programs report (--version).
inline constexpr const char* kVersion = "5.30";

// Parses the options common to the three programs. --help prints the common
// help plus program_help and exits 0; a bad option prints a clear message
// and exits 2. Options it does not know that start with "--" and positional
// arguments go to extra when the program said it takes them (extra_allowed).
Options parse_options(int argc, char** argv, const std::string& program,
                      const std::string& program_help,
                      const std::vector<std::string>& extra_allowed = {},
                      const OptionGroups& groups = {});

// Builds the virtual PC as the options say (drives, clock pacing and end,
// key script, window or headless), calls attach_radio (which attaches the
// box, see attach_radio below), then program_main; catches pc::Halt, writes
// the screenshot, closes the window and the sinks, and returns the exit code.
int run(const Options& options, const std::function<void()>& attach_radio,
        const std::function<int()>& program_main);

// Opens the options' audio input and output (files through radio/, live
// devices through SDL) and attaches the box of the given interface.
// Exits with code 2 and a message naming the file and reason on failure.
void attach_radio(const Options& options, int modemtype, uint16_t base, int irq);
// The same for a box described in full; the options add their AM inputs,
// trimmers and loopback to it.
void attach_radio(const Options& options, radio::InterfaceSettings settings);

std::unique_ptr<radio::AudioSource> open_live_source(const std::string& device, std::string& error);
std::unique_ptr<radio::AudioSink> open_live_sink(const std::string& device, int rate,
                                                 std::string& error);
std::vector<std::string> list_audio_devices(bool capture);

// --- Parts of the above, usable on their own (tests, the programs) ---

// parse_options without leaving the process: ok, or help / version /
// list_audio asked for (message holds the text to print), or error (message
// says why).
enum class ParseOutcome { ok, help, version, list_audio, error };
ParseOutcome parse_arguments(const std::vector<std::string>& args, const std::string& program,
                             const std::string& program_help,
                             const std::vector<std::string>& extra_allowed, Options& options,
                             std::string& message, const OptionGroups& groups = {});

// A key script (the README's --keys): "TIME KEYS" lines, TIME in clock seconds or
// "+DELAY" after the previous key, KEYS one key name (modifiers as
// "Shift+", "Ctrl+", "Alt+") or a quoted text whose characters are typed
// kTypingInterval apart; "#" starts a comment line. A bad line gives false
// and "FILE:LINE: reason".
inline constexpr double kTypingInterval = 0.02;  // seconds between typed characters
// The latest clock time --until may name (about 31 years). Far beyond any
// run, and far inside what the clock's tick count can hold, so that no time
// given from outside overflows it.
inline constexpr double kMaxClockSeconds = 1e9;
// A key script is read up to this size, its lines up to this length, and
// its keys come within a day of clock time: a fast run must emulate every
// second up to the last key, so a key at an absurd time would keep it busy
// for days with nothing happening.
inline constexpr size_t kMaxKeyScriptBytes = size_t{4} << 20;
inline constexpr size_t kMaxKeyScriptLine = 1000;
inline constexpr double kMaxKeySeconds = 86400;
bool parse_key_script(const std::string& text, const std::string& file_name,
                      std::vector<pc::ScriptedKey>& keys, std::string& error);

// The active screen as the window shows it: the visible graphics page
// (640 × 480) or the text screen drawn with the 8 × 16 font (640 × 400).
// Screenshots show blinking text in its lit phase and no cursor.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row from the top
};
Picture screen_picture(bool blink_lit = true, bool with_cursor = false);
bool write_bmp(const std::string& path, const Picture& picture, std::string& error);
// --screenshot: the BMP, and in text mode FILE + ".txt" with the 25 lines.
bool write_screenshot(const std::string& file, std::string& error);

}  // namespace host
