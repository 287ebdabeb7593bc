// 8250 UARTs at any base (private to pc/).
//
// Register map (DLAB = LCR bit 7):
//   base+0  DLAB=0: read RBR (always 0x00, nothing is ever received),
//                   write THR (sent at once, nowhere); DLAB=1: divisor low
//   base+1  DLAB=0: IER (bits 0-3); DLAB=1: divisor high
//   base+2  read IIR: 0x00 modem-status interrupt pending, else 0x01
//   base+3  LCR     base+4 MCR (DTR 1, RTS 2, OUT1 4, OUT2 8, loop 0x10)
//   base+5  LSR: 0x60 (transmitter empty, no data)
//   base+6  MSR: lines CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80 from the
//           attached ModemStatusSource; deltas DCTS 0x01, DDSR 0x02,
//           TERI 0x04 (RI went off), DDCD 0x08; reading clears the deltas
//   base+7  scratch
// The interrupt line is (IER bit 3 and a delta pending) gated by OUT2.
#pragma once
#include "pc/clock.h"

namespace pc::detail {

void uart_reset_all();  // detaches every UART

// Earliest clock time at which a UART's interrupt line could rise
// (a modem-status change while the interrupt is armed), or INT64_MAX.
ticks_t uart_next_event();
// Brings every UART's modem status up to t (deltas, interrupt lines).
void uart_advance(ticks_t t);

}  // namespace pc::detail
