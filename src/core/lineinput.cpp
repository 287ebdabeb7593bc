// Line input and text helpers.
#include "core/lineinput.h"

#include <algorithm>

#include "core/helpers.h"
#include "core/screen.h"
#include "core/state.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

LineKey line_key;

namespace {
constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8;
constexpr uint16_t kHiddenCursor = 0x2000;
constexpr uint16_t kBlockCursor = 0x0007;  // start line 0, end line 7
uint16_t kept_cursor_shape = 0x0607;
}  // namespace

uint8_t read_key_pair() {
  wait_key(line_key.ascii, line_key.scan);
  return line_key.ascii;
}

uint8_t upcase_char(uint8_t c) {
  if (c >= 97 && c <= 125) return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 145: return 146;  // æ → Æ
    case 155: return 157;  // ø → Ø
    case 134: return 143;  // å → Å
    default: return c;
  }
}

std::string upcase_text(const std::string& text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(upcase_char(static_cast<uint8_t>(c)));
  return s;
}

int LineEdit::shown() const { return std::min(static_cast<int>(text.size()), maximum); }

bool LineEdit::key(uint8_t ascii, uint8_t scan_code, const std::string& exit_chars,
                   const std::string& exit_scans) {
  if (static_cast<int>(text.size()) > maximum) text.resize(static_cast<size_t>(maximum));
  int n = shown();
  // A cursor start beyond the text sits at its end.
  h = std::clamp(h, 0, n);
  // Esc has no scan code of its own here; callers name it as scan code 1.
  uint8_t test_scan = ascii == kEsc ? 1 : (ascii == 0 ? scan_code : 0);
  if (ascii == kEnter) return true;
  if (ascii != 0 && exit_chars.find(static_cast<char>(ascii)) != std::string::npos) return true;
  if (test_scan != 0 && exit_scans.find(static_cast<char>(test_scan)) != std::string::npos)
    return true;

  if (ascii == 0) {
    switch (scan_code) {
      case scan::Left: if (h > 0) --h; break;
      case scan::Right: if (h < n) ++h; break;
      case scan::Del: if (h < n) text.erase(static_cast<size_t>(h), 1); break;
      case scan::Home: h = 0; break;
      case scan::Ins: insert = !insert; break;
      default: break;
    }
  } else if (ascii == kBackspace) {
    if (h == n && n > 0) {
      text.erase(static_cast<size_t>(n - 1), 1);
      --h;
    }
  } else if (ascii > 13) {
    if (h == n) {
      text.push_back(static_cast<char>(ascii));
      ++h;
    } else if (insert) {
      text.insert(static_cast<size_t>(h), 1, static_cast<char>(ascii));
      ++h;
    } else {
      text[static_cast<size_t>(h)] = static_cast<char>(ascii);
      ++h;
    }
  }
  // Inserting into a full field would push the last character out of view
  // yet keep it in the result; the field simply never holds more than it shows.
  if (static_cast<int>(text.size()) > maximum) text.resize(static_cast<size_t>(maximum));
  h = std::min(h, maximum);
  return false;
}

std::string line_editor(int column, int line, uint8_t maximum, uint8_t cursor_start,
                        const std::string& prompt, const std::string& preset,
                        const std::string& exit_chars, const std::string& exit_scans) {
  const uint16_t kept = pc::bios_cursor_shape();
  LineEdit e;
  e.maximum = maximum;
  e.text = preset.substr(0, maximum);
  e.h = std::min<int>({cursor_start, maximum, static_cast<int>(e.text.size())});
  pc::text::gotoxy(column, line);
  pc::text::write(prompt);
  const int field = column + static_cast<int>(prompt.size());
  bool was_insert = false;
  for (;;) {
    pc::text::gotoxy(field, line);
    pc::text::write(e.text.substr(0, static_cast<size_t>(e.shown())) + " ");
    pc::text::gotoxy(field + e.h, line);
    read_key_pair();
    if (e.key(line_key.ascii, line_key.scan, exit_chars, exit_scans)) break;
    if (e.insert != was_insert) {
      pc::bios_set_cursor_shape(e.insert ? kBlockCursor : kept);
      was_insert = e.insert;
    }
  }
  pc::bios_set_cursor_shape(kept);
  return e.text.substr(0, static_cast<size_t>(e.shown()));
}

std::string line_input(int x, int y, const std::string& prompt) {
  std::string text;
  auto blank = [&] {
    int width = 9 * static_cast<int>(prompt.size() + text.size()) + 9;
    pc::graph::set_fill_style(1, RealFillColor(kBlack));
    pc::graph::bar(x, y, x + width, y + 12);
  };
  pc::graph::out_text_xy(x, y, prompt + text);
  for (;;) {
    read_key_pair();
    // Extended keys reach this input as their scan code, taken as a character.
    uint8_t c = line_key.ascii != 0 ? line_key.ascii : line_key.scan;
    if (c == kEnter) return text;
    if (c == kEsc) return std::string();
    if (c == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        blank();
        pc::graph::out_text_xy(x, y, prompt + text);
      }
    } else if (c >= 32) {
      blank();
      text.push_back(static_cast<char>(c));
      pc::graph::out_text_xy(x, y, prompt + text);
    }
  }
}

void text_line(int column, int line, const std::string& text) {
  if (column == 0) {
    pc::text::gotoxy(1, line);
    pc::text::clreol();
    pc::text::gotoxy(std::max(1, 40 - static_cast<int>(text.size()) / 2), line);
  } else {
    pc::text::gotoxy(column, line);
    pc::text::clreol();
  }
  pc::text::write(text);
}

void hide_cursor() {
  kept_cursor_shape = pc::bios_cursor_shape();
  pc::bios_set_cursor_shape(kHiddenCursor);
}

void show_cursor() { pc::bios_set_cursor_shape(kept_cursor_shape); }

void wait_seconds(uint16_t n) {
  const uint32_t end = pc::bios_ticks() + 19u * n;
  while (!pc::key_waiting() && pc::bios_ticks() <= end) {
  }
}

}  // namespace vorda
