/*
 * Turns the text of a key script into timed keystrokes for the emulated keyboard. Each line is
 * trimmed, split at its first blank into a time and a key part, and the key part becomes either
 * one named key or a run of typed characters, which then share the same lookup and timing loop.
 * The time of the last key carries over from line to line, so keys come out in ascending time
 * order and delays have something to count from. The first bad line ends the parse.
 */
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "host/host.h"

namespace host {

namespace {

constexpr uint8_t kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                  kNumLock = 0x20;

// Dropping the carriage return as well lets scripts with CRLF line ends parse like the others.
// Text of blanks alone gives an empty string.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The flags the keyboard BIOS shows while a named key is down. The prefixes
// are read without regard to case, as the key names themselves are.
uint8_t modifier_flags(const std::string& name) {
  auto prefix_at = [&name](size_t pos, std::string_view prefix) {
    // At least one character must follow the prefix, so "Ctrl++" is Ctrl with the key "+", while a
    // bare "Ctrl+" sets no flag.
    if (name.size() <= pos + prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(name[pos + k])) !=
          std::tolower(static_cast<unsigned char>(prefix[k])))
        return false;
    return true;
  };
  uint8_t flags = 0;
  size_t pos = 0;
  // Prefixes may be stacked in any order: "Ctrl+Shift+F1" moves pos to 5 and then 11, and returns
  // 0x04 | 0x02 = 0x06.
  for (;;) {
    if (prefix_at(pos, "Shift+")) {
      flags |= kLeftShift;
      pos += 6;
    } else if (prefix_at(pos, "Ctrl+")) {
      flags |= kCtrl;
      pos += 5;
    } else if (prefix_at(pos, "Alt+")) {
      flags |= kAlt;
      pos += 4;
    } else {
      return flags;
    }
  }
}

// Splits UTF-8 text into its characters; false on a broken sequence.
bool utf8_chars(const std::string& s, std::vector<std::string>& out) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte in this
    // place matches no case and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return true;
}

// A piece of the script quoted in a message, cut to a readable length.
std::string shown(const std::string& text) {
  constexpr size_t kShown = 40;
  return text.size() > kShown ? text.substr(0, kShown) + "..." : text;
}

}  // namespace

bool parse_key_script(const std::string& text, const std::string& file_name,
                      std::vector<pc::ScriptedKey>& keys, std::string& error) {
  keys.clear();
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  double last_time = 0;
  // Empties keys, so a failed parse never hands back the lines before the bad one.
  auto bad = [&](const std::string& why) {
    error = file_name + ":" + std::to_string(line_no) + ": " + why;
    keys.clear();
    return false;
  };

  while (std::getline(in, raw)) {
    ++line_no;
    if (raw.size() > kMaxKeyScriptLine)
      return bad("the line is longer than " + std::to_string(kMaxKeyScriptLine) + " characters");
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;

    // The line is already trimmed, so a blank found here has text on both sides; time_text[0] and
    // keys_text[0] below rely on that.
    size_t space = line.find_first_of(" \t");
    if (space == std::string::npos) return bad("a time and a key are needed (\"TIME KEYS\")");
    std::string time_text = line.substr(0, space);
    std::string keys_text = trim(line.substr(space));

    bool relative = time_text[0] == '+';
    std::string number = relative ? time_text.substr(1) : time_text;
    char* end = nullptr;
    double t = number.empty() ? NAN : std::strtod(number.c_str(), &end);
    // The empty test must come first, because end is still null then. The sign tests catch what
    // strtod would accept, such as "-0" or the second plus of "++1".
    if (number.empty() || *end != '\0' || !std::isfinite(t) || t < 0 || number[0] == '-' ||
        number[0] == '+')
      return bad("\"" + shown(time_text) + "\" is not a time in seconds (\"12.5\") or a delay (\"+0.5\")");
    // A delay counts from the last typed character: after 10 "abc" the keys lie at 10, 10.02 and
    // 10.04, so +0.5 means 10.54.
    if (relative) t += last_time;
    else if (t < last_time)
      return bad("time " + shown(time_text) + " is earlier than the key before it");
    if (t > kMaxKeySeconds)
      return bad("time " + shown(time_text) + " lies more than a day (86400 s) after the start");

    std::vector<std::pair<std::string, uint8_t>> names;  // key name, flags
    if (keys_text[0] == '"') {
      std::string typed;
      size_t i = 1;
      bool closed = false;
      for (; i < keys_text.size(); ++i) {
        char c = keys_text[i];
        if (c == '\\' && i + 1 < keys_text.size() &&
            (keys_text[i + 1] == '"' || keys_text[i + 1] == '\\')) {
          typed += keys_text[++i];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          typed += c;
        }
      }
      if (!closed) return bad("the quoted text has no closing \"");
      if (!trim(keys_text.substr(i + 1)).empty())
        return bad("unexpected text after the closing \"");
      if (typed.empty()) return bad("the quoted text is empty");
      std::vector<std::string> chars;
      if (!utf8_chars(typed, chars)) return bad("the quoted text is not valid UTF-8");
      for (const auto& c : chars) {
        bool upper = c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z';
        names.emplace_back(c, upper ? kLeftShift : 0);
      }
    } else {
      if (keys_text.find_first_of(" \t") != std::string::npos)
        return bad("one key per line (\"" + shown(keys_text) + "\" has more); quote text to type it");
      names.emplace_back(keys_text, modifier_flags(keys_text));
    }

    for (size_t k = 0; k < names.size(); ++k) {
      const auto& [name, flags] = names[k];
      auto pair = pc::key_pair_for(name, true);
      if (!pair) {
        if (names.size() > 1 || keys_text[0] == '"')
          return bad("the character \"" + shown(name) + "\" cannot be typed");
        return bad("unknown key name \"" + shown(name) + "\"");
      }
      double when = t + static_cast<double>(k) * kTypingInterval;
      // The start passed the limit above, but later characters can still cross it: two characters
      // at 86400 put the second at 86400.02.
      if (when > kMaxKeySeconds)
        return bad("the typed text runs past a day (86400 s) after the start");
      keys.push_back(pc::ScriptedKey{pc::seconds_to_ticks(when), *pair,
                                     static_cast<uint8_t>(flags | kNumLock)});
      last_time = when;
    }
  }
  return true;
}

}  // namespace host
