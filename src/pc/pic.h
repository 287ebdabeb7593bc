// The two 8259A interrupt controllers of an AT (private to pc/).
//
// Register map (master at 0x20/0x21, slave at 0xA0/0xA1):
//   base+0 write: ICW1 (bit 4 set) starts initialisation;
//                 OCW2 (bits 4-3 = 00): 0x20 non-specific EOI, 0x60+n specific
//                 EOI, 0xA0 / 0xE0+n the rotating forms, 0xC0+n set priority;
//                 OCW3 (bits 4-3 = 01): 0x0A read IRR, 0x0B read ISR,
//                 bit 2 poll, bits 6-5 special mask mode
//   base+0 read:  IRR or ISR as OCW3 chose (IRR after reset), or the poll word
//   base+1 write: ICW2..ICW4 during initialisation, else the mask (OCW1)
//   base+1 read:  the mask
// Lines are edge-triggered: a rising input sets the request bit; a request
// whose input falls again before it is acknowledged is withdrawn (a real
// 8259 would deliver a spurious IRQ 7 instead). The slave's output is the
// master's line 2. Vectors: master base 0x08, slave 0x70 unless ICW2 says else.
#pragma once
#include <cstdint>

namespace pc::detail {

void pic_reset();

// An interrupt source drives line irq (0..15).
void pic_set_line(int irq, bool level);

// Whether a request is waiting that the controllers would signal to the CPU
// now (unmasked and above every level in service). Kept up to date on every
// change to the controllers, since cli and sti ask on each timer read.
extern constinit bool g_pic_request_pending;
inline bool pic_request_pending() { return g_pic_request_pending; }

struct PicAck {
  uint8_t vector = 0;
  int irq = 0;
};
// The CPU's interrupt acknowledge: the request moves to in-service.
PicAck pic_acknowledge();

// An end of interrupt for irq as a BIOS default handler sends it
// (for lines 8..15 at both controllers).
void pic_default_eoi(int irq);

// Register views for tests: bits 0..7 master, 8..15 slave.
uint16_t pic_irr();
uint16_t pic_isr();
uint16_t pic_imr();

}  // namespace pc::detail
