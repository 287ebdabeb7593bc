// Port I/O of the virtual PC and the two small interfaces through which the
// radio side attaches: a printer-port device and a modem-status source.
#pragma once
#include <cstdint>
#include <functional>
#include "pc/clock.h"

namespace pc {

// Every access costs one bus cycle (kPortAccessTicks) before it acts.
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// A chip answers a range of ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
};
// Registers ports first..first+count-1. Unknown ports read 0xFF, ignore writes.
void map_ports(uint16_t first, uint16_t count, PortDevice* device);
void unmap_ports(uint16_t first, uint16_t count);

// What a box on a printer port sees and drives.
// Registers: data at base, status at base+1, control at base+2.
class PrinterPortDevice {
 public:
  virtual ~PrinterPortDevice() = default;
  // The program wrote the data or control register (at clock time t).
  virtual void data_written(uint8_t data, ticks_t t) = 0;
  virtual void control_written(uint8_t control, ticks_t t) = 0;
  // Status lines bits 3..7 as the port register reads them (bit 7 is the
  // inverted BUSY pin as on a real port; the box presents the register value).
  virtual uint8_t status(ticks_t t) = 0;
  // Control-register bits the box drives (e.g. the sync line on bit 1)
  // and their current value; other bits read back as written. The mask is
  // the box's wiring: the port asks for it once, when the box is attached.
  virtual uint8_t control_driven_mask() const { return 0; }
  virtual uint8_t control_driven_bits(ticks_t t) { return 0; }
};
// A printer port at base (0x378, 0x278, 0x3BC ...). Without a device the
// status register reads as an unconnected port (all lines high).
void attach_printer_port(uint16_t base, PrinterPortDevice* device);

// The modem-status inputs of a UART, driven by a box (the HAMCOM comparator).
class ModemStatusSource {
 public:
  virtual ~ModemStatusSource() = default;
  // The four input lines in MSR bit positions (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80).
  virtual uint8_t lines(ticks_t t) = 0;
  // The first clock time after t at which lines() changes, or INT64_MAX.
  // The UART raises its modem-status interrupt at exactly that time.
  virtual ticks_t next_change_after(ticks_t t) = 0;
  // The program wrote the modem control register (DTR 1, RTS 2, OUT1 4, OUT2 8).
  virtual void modem_control_written(uint8_t mcr, ticks_t t) {}
};
// An 8250 UART at base, wired to interrupt line irq (0..15).
void attach_uart(uint16_t base, int irq, ModemStatusSource* source);

// The speaker output: timer channel 2 while port 0x61 bits 0 and 1 are set.
// Called at the clock time of every change with the square wave's
// frequency (0 = silent). The radio side renders it only while transmitting.
using SpeakerListener = std::function<void(double freq_hz, ticks_t t)>;
void set_speaker_listener(SpeakerListener listener);

}  // namespace pc
