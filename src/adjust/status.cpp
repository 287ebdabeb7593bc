// The binary status screen: the three printer-port registers and the level
// as the port shows them, refreshed until a key.
#include "adjust/adjust.h"
#include "adjust/base.h"
#include "adjust/io.h"
#include "adjust/screens.h"
#include "pc/textscreen.h"

namespace voradj {

namespace tx = pc::text;

namespace {

std::string bit(unsigned value, int n) { return ((value >> n) & 1u) ? "1" : "0"; }

void register_line(int line, int offset, uint8_t value) {
  put(1, line, "BASE + " + std::to_string(offset) + "  " + num(value, 4) + num(value ^ 255, 5) +
                   "      " + binary8(value));
}

// One line per printer-port pin of the interface: pins 10..13 and 15 are
// status bits 6, 7, 5, 4, 3; pins 14 and 16 control bits 1 and 2.
struct Pin {
  const char* vorda_label;
  int pin;
  bool control;
  int bit;
};
constexpr Pin kPins[] = {{"A/D bit 4    ", 10, false, 6}, {"A/D bit 0    ", 11, false, 7},
                         {"A/D bit 3    ", 12, false, 5}, {"A/D bit 2    ", 13, false, 4},
                         {"Syncbit      ", 14, true, 1},  {"A/D bit 1    ", 15, false, 3},
                         {"N/A          ", 16, true, 2}};

}  // namespace

void binary_status() {
  tx::clrscr();
  const bool vorda = adjust.modem_type == 1;
  put(1, 2, "MODEMTYPE: " + modem_name(adjust.modem_type));
  put(65, 2, "BASEADR.: " + adjust.base_text);
  put(13, 4, "OR  XOR  BIN.  H    L ");
  const bool port = printer_port_answers(adjust.base);
  const int lines[3] = {5, vorda ? 8 : 6, vorda ? 11 : 7};
  if (vorda) {
    put(44, 16, "00000000001111111111222222222233");
    put(44, 17, "01234567890123456789012345678901");
    put(1, 17, "Function    LPT DB25 Status");
  } else {
    put(1, 11, std::string(29, '-'));
    put(1, 19, std::string(29, '-'));
    put(54, 8, "  0123456789ABCDEF");
    put(54, 25, "  0123456789ABCDEF");
    for (int row = 0; row < 16; ++row) {
      const std::string label(1, "0123456789ABCDEF"[row]);
      put(54, 9 + row, label);
      put(72, 9 + row, label);
    }
  }
  const std::string bar_row = std::string(33, ' ') + '\xDB' + std::string(33, ' ');
  unsigned refresh = 0;
  int held_sync = 1;
  while (!key_taken()) {
    strobe();
    const Registers r = read_registers();
    register_line(lines[0], 0, r.data);
    register_line(lines[1], 1, r.status);
    register_line(lines[2], 2, r.control);
    const int sync = (r.control >> 1) & 1;
    if (sync == 0 || refresh % 11 == 0) held_sync = sync;
    ++refresh;
    if (vorda) {
      const int raw = vorda_raw(r.status);
      put(1, 14, "A/D value:" + num(raw, 4) + num(raw ^ 31, 4) + "    Binary: " +
                     binary8(static_cast<unsigned>(raw ^ 31)) + "      Sync 1:" +
                     std::to_string(held_sync));
      for (int i = 0; i < 7; ++i) {
        const Pin& p = kPins[i];
        put(1, 18 + i,
            std::string(p.vorda_label) + "Pin " + std::to_string(p.pin) + "    " +
                bit(p.control ? r.control : r.status, p.bit));
      }
      put(42, 18, bar_row.substr(static_cast<size_t>(raw), 34));
    } else {
      const int v = viewport_read();
      // Every field has its fixed width, so the line overwrites itself and
      // leaves the 16 x 16 field's labels further right alone.
      put(1, 9, "A/D value:" + num(v, 4) + num(v ^ 255, 4) + "    Binary: " +
                    binary8(static_cast<unsigned>(v ^ 31)));
      for (int i = 0; i < 7; ++i) {
        const Pin& p = kPins[i];
        put(1, 12 + i, "DB 25 Pin " + std::to_string(p.pin) + "    " +
                           bit(p.control ? r.control : r.status, p.bit));
      }
      for (int row = 0; row < 16; ++row) put(56, 9 + row, std::string(16, ' '));
      put(56 + (v & 15), 9 + v / 16, "\xDB");
    }
    // All lines high is what a port reads with nothing on it (or an
    // interface without a signal): say so rather than leave the user to
    // guess from the bits.
    if (!port)
      centre(3, no_port_problem(adjust.base_text));
    else if (r.status == 0xFF)
      centre(3, "ALL STATUS LINES HIGH: NO SIGNAL, OR NO INTERFACE ON THIS PORT");
    else
      clear_line(3);
  }
}

}  // namespace voradj
