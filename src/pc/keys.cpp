// The one table from key names to the key pairs a PC keyboard BIOS puts in
// its buffer (character code, scan code), as the extended INT 16h calls
// hand them over. Character keys follow the US layout; the code page 865
// letters sit where a Danish keyboard has them.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "pc/bios.h"
#include "pc/keys.h"

namespace pc {
namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t P(uint8_t ch, uint8_t scan) { return static_cast<uint16_t>(scan << 8 | ch); }

// Keys that are not characters: their pair alone, with Shift, with Ctrl,
// with Alt. Keypad keys also have the form they take with NumLock on.
struct SpecialKey {
  const char* name;
  uint16_t plain, shift, ctrl, alt;
  uint16_t numlock;  // kNone: not a keypad digit key
};

constexpr SpecialKey kSpecial[] = {
    {"Esc", P(0x1B, 0x01), P(0x1B, 0x01), P(0x1B, 0x01), P(0, 0x01), kNone},
    {"Backspace", P(0x08, 0x0E), P(0x08, 0x0E), P(0x7F, 0x0E), P(0, 0x0E), kNone},
    {"Tab", P(0x09, 0x0F), P(0, 0x0F), P(0, 0x94), P(0, 0xA5), kNone},
    {"Enter", P(0x0D, 0x1C), P(0x0D, 0x1C), P(0x0A, 0x1C), P(0, 0x1C), kNone},
    {"Space", P(0x20, 0x39), P(0x20, 0x39), P(0x20, 0x39), P(0x20, 0x39), kNone},
    {"F1", P(0, 0x3B), P(0, 0x54), P(0, 0x5E), P(0, 0x68), kNone},
    {"F2", P(0, 0x3C), P(0, 0x55), P(0, 0x5F), P(0, 0x69), kNone},
    {"F3", P(0, 0x3D), P(0, 0x56), P(0, 0x60), P(0, 0x6A), kNone},
    {"F4", P(0, 0x3E), P(0, 0x57), P(0, 0x61), P(0, 0x6B), kNone},
    {"F5", P(0, 0x3F), P(0, 0x58), P(0, 0x62), P(0, 0x6C), kNone},
    {"F6", P(0, 0x40), P(0, 0x59), P(0, 0x63), P(0, 0x6D), kNone},
    {"F7", P(0, 0x41), P(0, 0x5A), P(0, 0x64), P(0, 0x6E), kNone},
    {"F8", P(0, 0x42), P(0, 0x5B), P(0, 0x65), P(0, 0x6F), kNone},
    {"F9", P(0, 0x43), P(0, 0x5C), P(0, 0x66), P(0, 0x70), kNone},
    {"F10", P(0, 0x44), P(0, 0x5D), P(0, 0x67), P(0, 0x71), kNone},
    {"F11", P(0, 0x85), P(0, 0x87), P(0, 0x89), P(0, 0x8B), kNone},
    {"F12", P(0, 0x86), P(0, 0x88), P(0, 0x8A), P(0, 0x8C), kNone},
    // The cursor functions of the keypad (NumLock off, or Shift with NumLock on).
    {"Home", P(0, 0x47), P(0, 0x47), P(0, 0x77), P(0, 0x97), kNone},
    {"Up", P(0, 0x48), P(0, 0x48), P(0, 0x8D), P(0, 0x98), kNone},
    {"PgUp", P(0, 0x49), P(0, 0x49), P(0, 0x84), P(0, 0x99), kNone},
    {"Left", P(0, 0x4B), P(0, 0x4B), P(0, 0x73), P(0, 0x9B), kNone},
    {"Right", P(0, 0x4D), P(0, 0x4D), P(0, 0x74), P(0, 0x9D), kNone},
    {"End", P(0, 0x4F), P(0, 0x4F), P(0, 0x75), P(0, 0x9F), kNone},
    {"Down", P(0, 0x50), P(0, 0x50), P(0, 0x91), P(0, 0xA0), kNone},
    {"PgDn", P(0, 0x51), P(0, 0x51), P(0, 0x76), P(0, 0xA1), kNone},
    {"Ins", P(0, 0x52), P(0, 0x52), P(0, 0x92), P(0, 0xA2), kNone},
    {"Del", P(0, 0x53), P(0, 0x53), P(0, 0x93), P(0, 0xA3), kNone},
    // The gray cursor block: character code 224 (the plain calls make it 0).
    {"GrayHome", P(0xE0, 0x47), P(0xE0, 0x47), P(0xE0, 0x77), P(0, 0x97), kNone},
    {"GrayUp", P(0xE0, 0x48), P(0xE0, 0x48), P(0xE0, 0x8D), P(0, 0x98), kNone},
    {"GrayPgUp", P(0xE0, 0x49), P(0xE0, 0x49), P(0xE0, 0x84), P(0, 0x99), kNone},
    {"GrayLeft", P(0xE0, 0x4B), P(0xE0, 0x4B), P(0xE0, 0x73), P(0, 0x9B), kNone},
    {"GrayRight", P(0xE0, 0x4D), P(0xE0, 0x4D), P(0xE0, 0x74), P(0, 0x9D), kNone},
    {"GrayEnd", P(0xE0, 0x4F), P(0xE0, 0x4F), P(0xE0, 0x75), P(0, 0x9F), kNone},
    {"GrayDown", P(0xE0, 0x50), P(0xE0, 0x50), P(0xE0, 0x91), P(0, 0xA0), kNone},
    {"GrayPgDn", P(0xE0, 0x51), P(0xE0, 0x51), P(0xE0, 0x76), P(0, 0xA1), kNone},
    {"GrayIns", P(0xE0, 0x52), P(0xE0, 0x52), P(0xE0, 0x92), P(0, 0xA2), kNone},
    {"GrayDel", P(0xE0, 0x53), P(0xE0, 0x53), P(0xE0, 0x93), P(0, 0xA3), kNone},
    // The keypad: digits with NumLock on, cursor functions with it off
    // (Shift inverts NumLock); Alt with a keypad digit composes a character
    // code on a real BIOS, which a single key name cannot express.
    {"KP7", P(0, 0x47), P(0, 0x47), P(0, 0x77), kNone, P('7', 0x47)},
    {"KP8", P(0, 0x48), P(0, 0x48), P(0, 0x8D), kNone, P('8', 0x48)},
    {"KP9", P(0, 0x49), P(0, 0x49), P(0, 0x84), kNone, P('9', 0x49)},
    {"KP4", P(0, 0x4B), P(0, 0x4B), P(0, 0x73), kNone, P('4', 0x4B)},
    {"KP5", P(0, 0x4C), P(0, 0x4C), P(0, 0x8F), kNone, P('5', 0x4C)},
    {"KP6", P(0, 0x4D), P(0, 0x4D), P(0, 0x74), kNone, P('6', 0x4D)},
    {"KP1", P(0, 0x4F), P(0, 0x4F), P(0, 0x75), kNone, P('1', 0x4F)},
    {"KP2", P(0, 0x50), P(0, 0x50), P(0, 0x91), kNone, P('2', 0x50)},
    {"KP3", P(0, 0x51), P(0, 0x51), P(0, 0x76), kNone, P('3', 0x51)},
    {"KP0", P(0, 0x52), P(0, 0x52), P(0, 0x92), kNone, P('0', 0x52)},
    {"KP.", P(0, 0x53), P(0, 0x53), P(0, 0x93), kNone, P('.', 0x53)},
    {"KP*", P('*', 0x37), P('*', 0x37), P(0, 0x96), P(0, 0x37), kNone},
    {"KP-", P('-', 0x4A), P('-', 0x4A), P(0, 0x8E), P(0, 0x4A), kNone},
    {"KP+", P('+', 0x4E), P('+', 0x4E), P(0, 0x90), P(0, 0x4E), kNone},
    {"KP/", P('/', 0xE0), P('/', 0xE0), P(0, 0x95), P(0, 0xA4), kNone},
    {"KPEnter", P(0x0D, 0xE0), P(0x0D, 0xE0), P(0x0A, 0xE0), P(0, 0xA6), kNone},
};

struct Alias {
  const char* alias;
  const char* name;
};
constexpr Alias kAliases[] = {
    {"Escape", "Esc"},     {"Return", "Enter"},  {"BS", "Backspace"},    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},  {"Insert", "Ins"},    {"Delete", "Del"},      {"GrayPageUp", "GrayPgUp"},
    {"GrayPageDown", "GrayPgDn"}, {"GrayInsert", "GrayIns"}, {"GrayDelete", "GrayDel"},
    {"KPDel", "KP."},      {"KPDot", "KP."},     {"KPPlus", "KP+"},      {"KPMinus", "KP-"},
    {"KPStar", "KP*"},     {"KPSlash", "KP/"},   {"KPIns", "KP0"},
};

// Character keys: scan code, the character alone and with Shift.
struct CharKey {
  uint8_t scan;
  uint8_t lower, upper;
};
constexpr CharKey kChars[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'}, {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'}, {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'},  {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'}, {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'}, {0x39, ' ', ' '},
    // Code page 865: æ Æ, ø Ø, å Å, ½ § on a Danish keyboard.
    {0x27, 0x91, 0x92}, {0x28, 0x9B, 0x9D}, {0x1A, 0x86, 0x8F}, {0x29, 0xAB, 0x15},
};

// Character keys with Ctrl: the control codes a BIOS gives.
struct CtrlChar {
  uint8_t scan;
  uint16_t pair;
};
constexpr CtrlChar kCtrlChars[] = {
    {0x03, P(0, 0x03)},    {0x07, P(0x1E, 0x07)}, {0x0C, P(0x1F, 0x0C)}, {0x1A, P(0x1B, 0x1A)},
    {0x1B, P(0x1D, 0x1B)}, {0x2B, P(0x1C, 0x2B)}, {0x39, P(0x20, 0x39)},
};

// UTF-8 spellings of the code page 865 characters a key name may use.
struct Utf8Char {
  const char* utf8;
  uint8_t code;
};
constexpr Utf8Char kUtf8[] = {
    {"\xC3\xA6", 0x91}, {"\xC3\x86", 0x92}, {"\xC3\xB8", 0x9B}, {"\xC3\x98", 0x9D},
    {"\xC3\xA5", 0x86}, {"\xC3\x85", 0x8F}, {"\xC2\xBD", 0xAB}, {"\xC2\xA7", 0x15},
};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool strip_prefix(std::string_view& s, std::string_view prefix) {
  if (s.size() > prefix.size() && iequals(s.substr(0, prefix.size()), prefix)) {
    s.remove_prefix(prefix.size());
    return true;
  }
  return false;
}

KeyPair unpack(uint16_t p) { return KeyPair{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)}; }

std::optional<KeyPair> special_pair(const SpecialKey& k, bool shift, bool ctrl, bool alt, bool numlock) {
  uint16_t p;
  if (alt) {
    p = k.alt;
  } else if (ctrl) {
    p = k.ctrl;
  } else if (k.numlock != kNone) {
    p = (numlock != shift) ? k.numlock : k.plain;
  } else {
    p = shift ? k.shift : k.plain;
  }
  if (p == kNone) return std::nullopt;
  return unpack(p);
}

std::optional<KeyPair> char_pair(uint8_t c, bool shift, bool ctrl, bool alt) {
  const CharKey* key = nullptr;
  for (const auto& k : kChars) {
    if (k.lower == c || k.upper == c) {
      key = &k;
      break;
    }
  }
  if (!key) return std::nullopt;
  const bool letter = std::isalpha(c) != 0;
  if (alt) {
    if (key->scan == 0x39) return unpack(P(0x20, 0x39));
    if (key->scan >= 0x02 && key->scan <= 0x0B) return unpack(P(0, static_cast<uint8_t>(0x76 + key->scan)));
    if (key->scan == 0x0C) return unpack(P(0, 0x82));
    if (key->scan == 0x0D) return unpack(P(0, 0x83));
    return unpack(P(0, key->scan));
  }
  if (ctrl) {
    if (letter) return unpack(P(static_cast<uint8_t>(c & 0x1F), key->scan));
    for (const auto& cc : kCtrlChars) {
      if (cc.scan == key->scan) return unpack(cc.pair);
    }
    return std::nullopt;
  }
  const uint8_t ch = shift ? key->upper : c;
  return KeyPair{ch, key->scan};
}

}  // namespace

std::optional<KeyPair> key_pair_for(const std::string& name, bool numlock) {
  std::string_view s = name;
  bool shift = false, ctrl = false, alt = false;
  for (;;) {
    if (strip_prefix(s, "Shift+")) {
      shift = true;
    } else if (strip_prefix(s, "Ctrl+")) {
      ctrl = true;
    } else if (strip_prefix(s, "Alt+")) {
      alt = true;
    } else {
      break;
    }
  }
  if (s.empty()) return std::nullopt;

  // A single character stands for itself.
  std::optional<uint8_t> ch;
  if (s.size() == 1) ch = static_cast<uint8_t>(s[0]);
  for (const auto& u : kUtf8) {
    if (s == u.utf8) ch = u.code;
  }
  if (ch) return char_pair(*ch, shift, ctrl, alt);

  for (const auto& a : kAliases) {
    if (iequals(s, a.alias)) s = a.name;
  }
  for (const auto& k : kSpecial) {
    if (iequals(s, k.name)) return special_pair(k, shift, ctrl, alt, numlock);
  }
  return std::nullopt;
}

namespace detail {

std::optional<KeyPair> plain_key_form(KeyPair k) {
  // The keypad's Enter and '/' carry scan code 0xE0 in the buffer.
  if (k.scan == 0xE0) return KeyPair{k.ch, static_cast<uint8_t>((k.ch == 0x0D || k.ch == 0x0A) ? 0x1C : 0x35)};
  // Scan codes above 0x84 exist only for the extended calls.
  if (k.scan > 0x84) return std::nullopt;
  if (k.ch == 0) {
    // So do these Alt combinations and the keypad's 5 without NumLock.
    static constexpr uint8_t kExtendedOnly[] = {0x01, 0x0E, 0x1A, 0x1B, 0x1C, 0x27, 0x28, 0x29,
                                                0x2B, 0x33, 0x34, 0x35, 0x37, 0x4A, 0x4C, 0x4E};
    if (std::find(std::begin(kExtendedOnly), std::end(kExtendedOnly), k.scan) != std::end(kExtendedOnly))
      return std::nullopt;
  }
  if (k.ch == 0xE0 && k.scan != 0) return KeyPair{0, k.scan};
  return k;
}

}  // namespace detail
}  // namespace pc
