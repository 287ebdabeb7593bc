// The DC voltages the VORDA interface's circuit should show, with a test
// tone from the computer or without a signal.
//
// Only the measured rows known for the circuit are listed. Two rows at
// 1200 Hz follow from the others: the 4046's VCO input (pin 9) and the
// converter's input stage (U3B pin 7) rise in proportion to the tone, as
// the converter's 25 Hz per level says they must, so their 1200 Hz values
// lie on the straight line through the 1500 and 2300 Hz rows:
// 1.37 - 300 * 0.76 / 800 = 1.085 V and 1.15 - 300 * 0.60 / 800 = 0.925 V.
#include <vector>

#include "adjust/adjust.h"
#include "adjust/io.h"
#include "adjust/screens.h"
#include "pc/textscreen.h"

namespace voradj {

namespace {

const std::vector<const char*>& rows_for(uint16_t hz) {
  static const std::vector<const char*> k1200 = {
      "U2A  324   4  12,0", "U2A  324  11 -12,0", "U2A  324   8 -12,0", "U2A  324   9   3,4",
      "U2B  324  10   1,4", "U1  4046   9   1,09", "U3B  324   7   0,93"};
  static const std::vector<const char*> k1500 = {"U1  4046   9   1,37", "U3B  324   7   1,15"};
  static const std::vector<const char*> k2300 = {"U1  4046   9   2,13", "U3B  324   7   1,75"};
  return hz == 1200 ? k1200 : hz == 1500 ? k1500 : k2300;
}

struct Column {
  const char* header;
  std::vector<const char*> pins;
};

void table_with_tone(uint16_t hz) {
  tone(hz);
  pc::text::clrscr();
  centre(1, "TX signal from computer must be connected to the interface signal input");
  put(31, 3, "Tone is now " + std::to_string(hz) + " Hz");
  put(31, 8, "IC  TYPE  PIN  DC");
  int line = 10;
  for (const char* row : rows_for(hz)) {
    put(31, line, row);
    line += 2;
  }
  while (!key_taken()) {
  }
  tone_off();
}

void table_without_signal() {
  pc::text::clrscr();
  put(1, 1, "The input on the interface must not be connected.");
  put(1, 2, "All measurements value are \xF1" "20%");
  put(1, 3, "All measurements marked -,-- is unstable");
  static const Column columns[] = {
      {"U1     4046", {"  9    0,00", " 12    3,78", " 16    5,00"}},
      {"U3      324", {}},
      {"U4    ZN449", {}},
      {"U6     4093", {}},
      {"U5     7406", {}},
      {"U2      324", {}},
  };
  int x = 1;
  for (const Column& c : columns) {
    put(x, 5, c.header);
    int line = 7;
    for (const char* pin : c.pins) put(x, line++, pin);
    x += 13;
  }
  put(1, 24, "Pins not listed have no reference value.");
  while (!key_taken()) {
  }
}

}  // namespace

void dc_table(uint16_t tone_hz) {
  if (tone_hz == 0)
    table_without_signal();
  else
    table_with_tone(tone_hz);
}

}  // namespace voradj
