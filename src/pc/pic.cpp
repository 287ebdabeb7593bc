// The master and slave 8259A interrupt controllers.
#include "pc/pic.h"

#include "pc/clock_internal.h"
#include "pc/ports.h"

namespace pc::detail {

constinit bool g_pic_request_pending = false;

namespace {

struct Pic {
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t imr = 0xFF;
  uint8_t lines = 0;  // input levels, for edge detection
  uint8_t vector_base = 0x08;
  uint8_t lowest = 7;  // lowest-priority line; the next one up has the highest
  bool read_isr = false;
  bool poll = false;
  bool auto_eoi = false;
  bool rotate_in_auto_eoi = false;
  bool special_mask = false;
  bool single = false;
  bool need_icw4 = false;
  int icw_step = 0;  // 0 ready; 2, 3, 4: the ICW expected next
};

struct Pair {
  Pic master;
  Pic slave;
};
constinit Pair g{};

// Highest-priority line that may interrupt now, or -1.
int deliverable(const Pic& p) {
  const uint8_t req = p.irr & ~p.imr;
  if (req == 0) return -1;
  for (int i = 1; i <= 8; ++i) {
    const int line = (p.lowest + i) & 7;
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (p.isr & bit) {
      // A level in service blocks itself and every level below it, except
      // in special mask mode, where only itself.
      if (!p.special_mask) return -1;
      continue;
    }
    if (req & bit) return line;
  }
  return -1;
}

// Highest-priority level in service, or -1.
int highest_in_service(const Pic& p) {
  for (int i = 1; i <= 8; ++i) {
    const int line = (p.lowest + i) & 7;
    if (p.isr & (1u << line)) return line;
  }
  return -1;
}

void set_input(Pic& p, int line, bool level) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  const bool was = p.lines & bit;
  if (level && !was) {
    p.lines |= bit;
    p.irr |= bit;
  } else if (!level && was) {
    p.lines &= static_cast<uint8_t>(~bit);
    p.irr &= static_cast<uint8_t>(~bit);
  }
}

// The slave's INT output is the master's line 2. Every change to either
// controller ends here, so this is where the CPU's view is refreshed.
void update_cascade() {
  set_input(g.master, 2, deliverable(g.slave) >= 0);
  g_pic_request_pending = deliverable(g.master) >= 0;
  reschedule();
}

Pic& pic_of(uint16_t port) { return (port & 0x80) ? g.slave : g.master; }

int acknowledge(Pic& p) {
  const int line = deliverable(p);
  if (line < 0) return 7;  // spurious: the request went away
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  p.irr &= static_cast<uint8_t>(~bit);
  if (p.auto_eoi) {
    if (p.rotate_in_auto_eoi) p.lowest = static_cast<uint8_t>(line);
  } else {
    p.isr |= bit;
  }
  return line;
}

void eoi_command(Pic& p, uint8_t value) {
  const int level = value & 7;
  switch (value >> 5) {
    case 1: {  // non-specific EOI
      const int line = highest_in_service(p);
      if (line >= 0) p.isr &= static_cast<uint8_t>(~(1u << line));
      break;
    }
    case 3:  // specific EOI
      p.isr &= static_cast<uint8_t>(~(1u << level));
      break;
    case 5: {  // rotate on non-specific EOI
      const int line = highest_in_service(p);
      if (line >= 0) {
        p.isr &= static_cast<uint8_t>(~(1u << line));
        p.lowest = static_cast<uint8_t>(line);
      }
      break;
    }
    case 7:  // rotate on specific EOI
      p.isr &= static_cast<uint8_t>(~(1u << level));
      p.lowest = static_cast<uint8_t>(level);
      break;
    case 6:  // set priority
      p.lowest = static_cast<uint8_t>(level);
      break;
    case 4:
      p.rotate_in_auto_eoi = true;
      break;
    case 0:
      p.rotate_in_auto_eoi = false;
      break;
    default:  // 2: no operation
      break;
  }
}

class PicDevice final : public PortDevice {
 public:
  uint8_t in(uint16_t port) override {
    Pic& p = pic_of(port);
    if (port & 1) return p.imr;
    if (p.poll) {
      // A poll is an acknowledge by reading.
      p.poll = false;
      const bool slave = &p == &g.slave;
      if (deliverable(p) < 0) return 0x00;
      int line = acknowledge(p);
      if (!slave && line == 2 && !g.master.single) {
        // The cascaded request is the slave's.
        line = acknowledge(g.slave);
      }
      update_cascade();
      return static_cast<uint8_t>(0x80 | line);
    }
    return p.read_isr ? p.isr : p.irr;
  }

  void out(uint16_t port, uint8_t value) override {
    Pic& p = pic_of(port);
    if (port & 1) {
      switch (p.icw_step) {
        case 2:
          p.vector_base = value & 0xF8;
          p.icw_step = p.single ? (p.need_icw4 ? 4 : 0) : 3;
          break;
        case 3:
          p.icw_step = p.need_icw4 ? 4 : 0;
          break;
        case 4:
          p.auto_eoi = value & 0x02;
          p.icw_step = 0;
          break;
        default:
          p.imr = value;
          break;
      }
    } else if (value & 0x10) {
      // ICW1: the data sheet's reset of the controller.
      p.need_icw4 = value & 0x01;
      p.single = value & 0x02;
      p.imr = 0;
      p.isr = 0;
      // The edge detector starts over: only a new rising input requests.
      p.irr = 0;
      p.lines = 0;
      p.lowest = 7;
      p.read_isr = false;
      p.special_mask = false;
      p.poll = false;
      if (!p.need_icw4) p.auto_eoi = false;
      p.icw_step = 2;
    } else if (value & 0x08) {
      // OCW3.
      if (value & 0x02) p.read_isr = value & 0x01;
      if (value & 0x40) p.special_mask = value & 0x20;
      p.poll = value & 0x04;
    } else {
      eoi_command(p, value);
    }
    update_cascade();
  }
};
constinit PicDevice g_device;

}  // namespace

void pic_reset() {
  g = Pair{};
  g.master.vector_base = 0x08;
  g.slave.vector_base = 0x70;
  // As DOS leaves them: timer, keyboard, cascade and floppy on the master;
  // mouse, coprocessor and disk on the slave.
  g.master.imr = 0xB8;
  g.slave.imr = 0x8F;
  map_ports(0x20, 2, &g_device);
  map_ports(0xA0, 2, &g_device);
  update_cascade();
}

void pic_set_line(int irq, bool level) {
  if (irq < 0 || irq > 15) return;
  if (irq < 8) {
    if (irq == 2) return;  // the cascade input is the slave's
    set_input(g.master, irq, level);
  } else {
    set_input(g.slave, irq - 8, level);
  }
  update_cascade();
}

PicAck pic_acknowledge() {
  PicAck ack;
  const int line = acknowledge(g.master);
  if (line == 2 && !g.master.single) {
    const int sline = acknowledge(g.slave);
    ack.irq = 8 + sline;
    ack.vector = static_cast<uint8_t>(g.slave.vector_base + sline);
  } else {
    ack.irq = line;
    ack.vector = static_cast<uint8_t>(g.master.vector_base + line);
  }
  update_cascade();
  return ack;
}

void pic_default_eoi(int irq) {
  if (irq >= 8) {
    eoi_command(g.slave, static_cast<uint8_t>(0x60 | (irq - 8)));
    eoi_command(g.master, 0x62);
  } else {
    eoi_command(g.master, static_cast<uint8_t>(0x60 | irq));
  }
  update_cascade();
}

uint16_t pic_irr() { return static_cast<uint16_t>(g.master.irr | (g.slave.irr << 8)); }
uint16_t pic_isr() { return static_cast<uint16_t>(g.master.isr | (g.slave.isr << 8)); }
uint16_t pic_imr() { return static_cast<uint16_t>(g.master.imr | (g.slave.imr << 8)); }

}  // namespace pc::detail
