// VORADJ, the adjustment program of the printer-port interfaces: the port
// lines live, test-tone sweeps drawn as the interface answers them, guided
// trimming of its potentiometers, and the DC voltages its circuit should
// show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace voradj {

// Program-wide state (the menu's choices).
struct AdjustState {
  uint8_t modem_type = 1;          // 1 VORDA interface, 2 ViewPort interface
  std::string base_text = "$0378";  // as typed, with the "$"
  uint16_t base = 0x378;

  void reset() { *this = AdjustState{}; }
};
extern AdjustState adjust;

// The program: params are the command-line parameters (the host's own
// options already taken out). Returns the exit code.
int voradj_main(const std::vector<std::string>& params);

}  // namespace voradj
