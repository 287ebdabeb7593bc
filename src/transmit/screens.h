// The four transmit screens (B/W SSTV, colour SSTV, B/W fax, colour fax)
// and the two transmit loops that lead to them.
//
// A transmit loop runs in text mode between its screens: it lets the
// operator pick a script with the file list (or the catalog browser), has
// the composer draw it on the graphics screen and opens the screen of the
// mode. Each screen shows the station data and its key commands beside the
// picture, sends the picture with the transmit engines on G, and leaves
// with the last key set: Q ends the loop, F1 goes back to the file list,
// F10 to the script editor. While a screen is open it owns timer channel
// 0; it always gives the receive divisor back when it leaves.
//
// The flags the screens share with the parts below them: the transmit-done
// flag is core.transmit_done (the composer clears it after every
// picture, every receive screen and the SSTV screens on entry), the
// automatic-select flag is file_list_state.auto_select (the contest keys
// set it, the file list then takes the entry under its cursor at once).
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Internal key code of Alt+G in the colour SSTV screen: transmit, then
// again after ten seconds until a key stops it.
inline constexpr uint8_t kKeyRepeatTransmit = 250;

struct TransmitState {
  // The script the loop composed last, shown after "Text file......: ";
  // "*" is the replay of the last received picture.
  std::string script_name;
  void reset() { *this = TransmitState{}; }
};
extern TransmitState transmit;

// Seam for the part the screens call that is built after them. While it
// is empty its key does nothing else and the screen goes on.
struct TransmitHooks {
  // The picture tools' window tool, Alt+K: cuts a window out of the
  // rectangle it is given and saves it in the transmit-pictures folder.
  void (*window_tool)(int16_t left, int16_t top, int16_t right, int16_t bottom) = nullptr;
  void reset() { *this = TransmitHooks{}; }
};
extern TransmitHooks transmit_hooks;

// The loops of the dispatcher's F10 family, by the second mode number:
// fax for 1..8 and 17..24, SSTV for 9..16 and 25..48. Entered with F1
// pending (ASCII "-" for all files); they end with Q.
void sstv_transmit_loop();
void fax_transmit_loop();

void bw_sstv_screen();      // modes 15, 16 (31, 32 are taken as 15, 16)
void colour_sstv_screen();  // modes 25..30 and the transmit-only numbers
void bw_fax_screen();       // modes 1..6
void colour_fax_screen();   // modes 17..22

// The texts the screens build, for the screens and their tests.
std::string vis_text(uint8_t code);             // "$" and two hex digits
std::string bw_fax_interlace_text(uint8_t n);   // 1..6: "1/1", "2/1", "3/2", "4/3", "4/5", "5/6"
std::string colour_fax_interlace_text(uint8_t n);  // 1..6: "1/1", "1/2", "2/3", "3/4", "4/5", "5/6"
// A Morse call of the kind as the screens show it: upper case, without
// commas, full stops and double spaces ("" for kind 0).
std::string shown_cw_text(uint8_t kind);

}  // namespace vorda
