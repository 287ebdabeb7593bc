// The composer: runs a transmit script onto the graphics screen. The
// transmit window is the upper-left quarter (x 0..319, y 0..239); the lower
// half is the commands' work area.
//
// The colour transmit screens live above this module; they hand the
// composer the functions that open them through compose_screens, and while
// a function is not set composing leaves the picture on the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorda {

struct ComposeScreens {
  void (*open_colour_fax_screen)() = nullptr;   // second mode 17..24
  void (*open_colour_sstv_screen)() = nullptr;  // second mode 25..30, 33..48
  void reset() { *this = ComposeScreens{}; }
};
extern ComposeScreens compose_screens;

// name: "*" the last received picture, "#" the lines already in the script
// text table, otherwise a script file in tx_mode_directory(). A script file
// that does not exist draws nothing and opens no screen. In the colour
// modes the colour transmit screen is opened when the picture is done
// (unless a picture was cancelled: the abort flag is then set).
void compose_script(const std::string& name);

// The line loop over the script text table. The editor's variant clears
// the abort flag before each line, has no Esc rule, and reads every line
// holding "#" as a picture line. False when a cancelled picture (the abort
// flag) ended it early.
bool run_script_lines(bool editor_variant = false);
// Opens the colour transmit screen the second mode number asks for, if any.
void open_colour_transmit_screen();

// One line as the line loop handles it (the picture, the commands, the
// text); false when the abort flag asks to stop. include_lines: whether
// "@L" runs (not inside an included file).
bool run_script_line(const std::string& line, bool include_lines, bool editor_variant = false);

void include_script(const std::string& line);  // "@L;PATH"
void draw_background(const std::string& line);  // "C;X1;Y1;X2;Y2;@B[RGB(r,g,b)]"
void draw_qso_partners(const std::string& line);  // "S;C;B;X;Y;@C"
void draw_contest_number(const std::string& line);  // "S;C;B;X;Y;@X"
// The "@C" line's layout with other texts: each one line advance below the
// one before, from the line's X and Y, when the line's text is "@C".
void draw_partner_texts(const std::string& line, const std::vector<std::string>& texts);

// The fields of a text line "S;C;B;X;Y;TTT" (and of "@C" and "@X"): S, C,
// B, X and Y each up to the next ";", the rest the text.
struct TextFields {
  uint16_t s = 0, c = 0, b = 0;
  int16_t x = 0, y = 0;
  std::string text;
};
TextFields text_fields(std::string line);
// The fields of a picture line "#X;Y;P;NAME", read from its second
// character; P is hexadecimal.
struct PictureFields {
  int16_t x = 0, y = 0;
  uint16_t method = 0;
  std::string name;
};
PictureFields picture_fields(const std::string& line);
// The commands a line holds, in their order "@B" .. "@G", then "@L" when
// include_lines; partners draws the "@C" line.
void run_script_commands(const std::string& line, bool include_lines,
                         void (*partners)(const std::string&) = draw_qso_partners);
void place_picture(int16_t x, int16_t y, uint16_t method, const std::string& name);

// Draws one text with the cursor rules, offset by (xo, yo): font code s
// (1..9 default font, 10..19 triplex, 20..29 script, 30..37 bold; above 37
// nothing), text colour c and background b (palette indices; 256 and, in
// the B/W modes, 16 and above draw no box). Uses compose.line_x and line_y.
void draw_script_text(const std::string& text, int16_t xo, int16_t yo, uint16_t s, uint16_t c,
                      uint16_t b);

// The font a code selects, its size in the graphics library, and the top
// offset t, bottom offset u and line advance a + h of the metrics table.
struct TextFont {
  bool drawn = false;  // false above code 37
  int font = 0;        // pc::graph font
  int size = 1;
  int top = 0, bottom = 0, advance = 0;  // line advance: text height + advance
};
TextFont text_font(uint16_t s);

// "@X": the contest number padded with "0" to at least three digits.
std::string contest_number_text(int32_t number);
// "@BRGB(...)": a percentage 0..100 as a 5-bit component.
uint16_t percent_component(int percent);

}  // namespace vorda
