/*
 * Reads trimmer settings from text such as P1=+3,P4=-2, writes them back in that form, and applies
 * them to tone frequencies. The three frequency functions hold no state: each scales the distance
 * from a fixed pivot tone, and the two converters then subtract an offset. With all steps at zero
 * a frequency comes back unchanged, rounding aside.
 */
#include "radio/trimmers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace radio {

namespace {

// The tones the trimmers turn about: the converters' zero and the sync tone.
constexpr double kFmZeroHz = 1500.0;
constexpr double kSyncHz = 1200.0;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim_blanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool parse_trimmers(const std::string& text, Trimmers& out, std::string& error) {
  // Work on a copy so that a failure halfway leaves out untouched; trimmers the text doesn't name
  // keep the values they had.
  Trimmers t = out;
  struct Slot {
    const char* name;
    int Trimmers::*field;
    bool seen;
  } slots[] = {{"P1", &Trimmers::p1, false},
               {"P4", &Trimmers::p4, false},
               {"SYNC", &Trimmers::sync, false},
               {"RO", &Trimmers::ro, false},
               {"RV", &Trimmers::rv, false}};
  std::stringstream items(text);
  std::string item;
  bool any = false;
  // A trailing comma is accepted because getline yields no item after it, but an empty item
  // between two commas fails for lack of '='.
  while (std::getline(items, item, ',')) {
    item = trim_blanks(item);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      error = "a trimmer needs the form NAME=STEPS (for example P1=+3), not \"" + item + "\"";
      return false;
    }
    const std::string name = upper(trim_blanks(item.substr(0, eq)));
    const std::string value = trim_blanks(item.substr(eq + 1));
    Slot* slot = nullptr;
    for (auto& s : slots)
      if (name == s.name) slot = &s;
    if (!slot) {
      error = "unknown trimmer \"" + name + "\" (the trimmers are P1, P4, SYNC, RO and RV)";
      return false;
    }
    if (slot->seen) {
      error = "trimmer " + name + " is named twice";
      return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would reject a good
    // number.
    errno = 0;
    const long v = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
    // The empty test must come first, as end is still null then. "3x" and a lone "+" both fail
    // because end stops before the terminator.
    if (value.empty() || errno != 0 || *end != '\0' || v < -kTrimmerSteps || v > kTrimmerSteps) {
      error = "trimmer " + name + " takes whole steps from -" + std::to_string(kTrimmerSteps) +
              " to +" + std::to_string(kTrimmerSteps) + ", not \"" + value + "\"";
      return false;
    }
    t.*(slot->field) = static_cast<int>(v);
    slot->seen = true;
    any = true;
  }
  if (!any) {
    error = "no trimmer given (for example P1=+3,P4=-2)";
    return false;
  }
  out = t;
  return true;
}

std::string trimmers_text(const Trimmers& t) {
  std::string s;
  auto add = [&s](const char* name, int v) {
    // Zero steps are left out, so all zeros give an empty string, which parse_trimmers refuses.
    if (v == 0) return;
    if (!s.empty()) s += ',';
    s += std::string(name) + "=" + (v > 0 ? "+" : "") + std::to_string(v);
  };
  add("P1", t.p1);
  add("P4", t.p4);
  add("SYNC", t.sync);
  add("RO", t.ro);
  add("RV", t.rv);
  return s;
}

double fm_converter_hz(double hz, const Trimmers& t) {
  if (hz <= 0) return hz;  // no tone stays no tone
  const double span = 1.0 - kP1SpanPerStep * t.p1;
  return kFmZeroHz + (hz - kFmZeroHz) * span - kP4HzPerStep * t.p4;
}

double sync_detector_hz(double hz, const Trimmers& t) {
  if (hz <= 0) return hz;
  const double width = 1.0 + kSyncWidthPerStep * t.sync;
  if (width <= 0) return 0;  // turned so far down that nothing passes
  // Dividing pulls tones towards the pivot as the width grows: at width 2, 1400 Hz becomes 1300
  // Hz.
  return kSyncHz + (hz - kSyncHz) / width;
}

double viewport_converter_hz(double hz, const Trimmers& t) {
  if (hz <= 0) return hz;
  const double span = 1.0 - kRvSpanPerStep * t.rv;
  return kSyncHz + (hz - kSyncHz) * span - kRoHzPerStep * t.ro;
}

}  // namespace radio
