// The eight help screens of the script editor: key lists, help panels and
// the examples drawn over the line area. Texts are code page 865 bytes.
#include <array>
#include <string>
#include <vector>

#include "compose/editor.h"

namespace vorda {

namespace {

// Box characters of the pointers, and the degree sign.
const std::string kDown = "\xB3";       // vertical line
// A \x escape swallows every hex digit that follows it, so these bytes stay in strings of their
// own and are joined to the text with +.
const std::string kCornerLeft = "\xDA";   // right and down
const std::string kCross = "\xC5";       // all four ways
const std::string kCornerRight = "\xBF";  // left and down
const std::string kDegree = "\xF8";

using Keys = std::array<std::string, 5>;

// Shared by screens I, IV, V and VI; the other two lists serve the rest. The index in the array
// decides the row, so the order matters.
const Keys kLineKeys = {"F2 or aS: Save this setting", "F3: Copy line above", "F4: Insert text for picture",
                        "F5: Insert emty line", "F6: Delete line"};
// The empty strings fill the rest of the five rows.
const Keys kFileKeys = {"F2 or aS: Save this setting", "F1: Get new file", "", "", ""};
const Keys kEndKeys = {"F2 or aS: Save this setting", "F1: Get new file", "F5: Erase buffer and new text",
                       "F8: Erase all subsequent text", "F9: End edit and display"};

// Joins two lists of lines. The left one is taken by value, so a named panel such as kPicturePanel
// can be extended again and again without changing, while temporaries in a longer chain are moved
// along.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In its example 3;255;256;0;0;TEST the size is 3, the text colour 255, 256 makes the background
// transparent, and X = Y = 0 leaves the placing automatic.
const std::vector<std::string> kTextPanel = {
    "For text: S;C;B;X;Y;TTT",
    "S   Letter size scale 1..5",
    "C   Textcolor ",
    "B   Textbackground color",
    "    00 = black, 256 = transparent",
    "X   Position x in pixel",
    "Y   Position y in pixel",
    "    When X and Y = 0 the text",
    "    is placed automatic",
    "TTT Text you want to transmit",
    "",
    "F.ex.:  3;255;256;0;0;TEST",
    "",
    "QSO partner text: S;C;B;X;Y;@C",
    "Like text setting, but the",
    "text must be @C ",
};

// Indented to stand under a heading: the P line that ends kPosition, or the heading kMovePanel
// brings itself. Whatever is joined before this list must end with one.
const std::vector<std::string> kMethods = {
    "    0: Overwrite old pixel", "    1: XOR with old pixel", "    2: OR with old pixel",
    "    3: AND with old pixel",  "    4: NOT new pixel",      "    5: Overwrite if colorpix > 0",
};

const std::vector<std::string> kPosition = {"X   Position x in pixel", "Y   Position y in pixel",
                                            "P   Pixel placement metode "};

const std::vector<std::string> kSize = {"%   Picture size", "    None:   Normal size", "    %xx: Picture size",
                                        "    %40: Picture size 40%"};

// The parts must be defined above the panels that join them, since constants in one file are
// initialised in the order they are written.
const std::vector<std::string> kPicturePanel =
    std::vector<std::string>{"For picture: #X;Y;P;FFF%()"} + kPosition + kMethods + kSize +
    std::vector<std::string>{"()  Show in 3D ", "    None No 3D"};

// The longest panel: 16 lines from kPicturePanel and 5 more make 21, so from row 3 it reaches row
// 23.
const std::vector<std::string> kDepthPanel =
    kPicturePanel + std::vector<std::string>{"(-x):  Picture show in backgr.", "(x):   Picture show in foregr.",
                                             "Ex.:  (-3) or (2) ect. ", "Mix picture in 3D: #X;Y;P;##",
                                             "    See exempel to left"};

// Joined from the parts again instead of extending kPicturePanel, because the first line and the
// closing option differ.
const std::vector<std::string> kRotatePanel =
    std::vector<std::string>{"For picture: #X;Y;P;FFF%~"} + kPosition + kMethods + kSize +
    std::vector<std::string>{"~   Rotate picture from 1..359" + kDegree, "    None: no rotate",
                             "    ~45 : Rotate 45" + kDegree, "    ~210: Rotate 210" + kDegree,
                             "    Ex.:  ~30 or ~310 ect. "};

const std::vector<std::string> kMovePanel =
    std::vector<std::string>{"For picture move:", "@K: Keycommando ", "Pixel placement metode: "} + kMethods +
    std::vector<std::string>{"", "Your can move one screen part", "from one position too a new ",
                             "position with this commando", "", "With this commando your can",
                             "make some funny pictures"};

// A picture line with its options, the pointer to its file name, and the
// two pictures of a 3D mix.
std::vector<HelpItem> picture_examples(const std::string& options, const std::string& mix_title,
                                       const std::string& mix_name) {
  // Eleven blanks put the pointer in column 12, right above the D of the path in row 15:
  // "#000;000;0;" is 11 characters long. A change to that prefix must change this count too.
  const std::string pointer(11, ' ');
  return {
      {13, pointer + kCornerLeft + " Drive and path"},
      {14, pointer + kDown + " for picture"},
      {15, "#000;000;0;D:\\TXPIC\\OPR.BMP" + options},
      {17, mix_title},
      {18, "#000;000;0;D:\\TXPIC\\PICTURE1.BMP"},
      {19, "#000;240;0;D:\\TXPIC\\PICTURE2.BMP"},
      {20, "#000;000;0;" + mix_name},
  };
}

// The move template with a pointer from each field to its meaning: a
// bracket over every three-digit field, its stem up to the label.
std::vector<HelpItem> move_examples() {
  // Columns counted from 1: the middle digit of each three-digit field in the template of row 20,
  // then the single placement digit in column 25.
  const int stems[] = {2, 6, 10, 14, 18, 22, 25};
  const char* labels[] = {"Source top left pos. x", "Source top left pos. y", "Source low right pos. x",
                          "Source low right pos. y", "Target pos. x", "Target pos. y", "Placement"};
  std::vector<HelpItem> rows;
  for (int i = 0; i < 7; ++i) {
    std::string row;
    for (int j = 0; j < i; ++j) {
      // Pads up to the column before the stem, so the next character lands on it. The stems must
      // ascend, or resize would cut off what is already drawn. For i = 2 the stems stand in
      // columns 2 and 6 and the corner in column 10.
      row.resize(static_cast<size_t>(stems[j] - 1), ' ');
      row += kDown;
    }
    row.resize(static_cast<size_t>(stems[i] - 1), ' ');
    // Labels take rows 12 to 18; each later row repeats the stems of the earlier ones, which
    // carries them down to the brackets in row 19.
    rows.push_back({12 + i, row + kCornerLeft + " " + labels[i]});
  }
  std::string brackets;
  // Each bracket is three characters and a blank, so the crosses fall in columns 2, 6, up to 22,
  // and the last stem follows in column 25.
  for (int j = 0; j < 6; ++j) brackets += kCornerLeft + kCross + kCornerRight + " ";
  rows.push_back({19, brackets + kDown});
  rows.push_back({20, "000,239;320,479;000,000;0@K"});
  return rows;
}

const std::array<HelpScreen, kEditorHelpScreens>& screens() {
  // Built on the first call by copying the constants above, so that call must not come from
  // another file's static initialiser, which could run before they exist. The order is that of the
  // screen numbers.
  static const std::array<HelpScreen, kEditorHelpScreens> all = {
      HelpScreen{kLineKeys, kTextPanel, {}},
      HelpScreen{kFileKeys, kTextPanel, {{20, "00;000;000;000;000;TEXT            "}}},
      HelpScreen{kFileKeys,
                 kPicturePanel + std::vector<std::string>{"", "Mix picture in 3D: ##", "    See next help screen"},
                 {}},
      HelpScreen{kLineKeys, kDepthPanel, picture_examples("%40(3)", "Mix two picture and make 3D effect:", "##")},
      HelpScreen{kLineKeys, kDepthPanel,
                 picture_examples("%60(4)", "Mix two picture and make B/W 3D effect:", "###")},
      HelpScreen{kLineKeys, kRotatePanel,
                 picture_examples("%60(4)", "Mix two picture and make B/W 3D effect:", "###")},
      HelpScreen{kFileKeys,
                 {"For special effect", "@M  Pictures manipulation", "Number of sinus is:", "  5 = 5 sinus wave",
                  "  9 = 9 sinus wave"},
                 {{20, "00,00;320,00;00,239;320,239;0,0;0,0@M"}}},
      HelpScreen{kEndKeys, kMovePanel, move_examples()},
  };
  return all;
}

}  // namespace

// The remainder wraps 8 back to screen I, but a negative k stays negative, so callers must pass 0
// or more. The reference stays valid until the program ends.
const HelpScreen& help_screen(int k) { return screens()[static_cast<size_t>(k % kEditorHelpScreens)]; }

std::string help_title(int k) {
  // Needs one numeral for each of the kEditorHelpScreens screens, in the order of the table in
  // screens().
  static const char* numerals[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII"};
  return std::string("SETTING CRITERION:  (Screen ") + numerals[k % kEditorHelpScreens] + ")";
}

}  // namespace vorda
