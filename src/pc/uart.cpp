// 8250 UARTs whose modem-status inputs come from a box.
//
// The modem status is brought up to date lazily: each UART remembers the
// time of the last line change it has seen and asks its source for the next
// one. While the modem-status interrupt is armed (IER bit 3, OUT2) and its
// line is low, that next change is an event of the clock, so the interrupt
// rises at exactly the time of the change.
#include "pc/uart.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "pc/clock_internal.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace pc {
namespace detail {
namespace {

constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kMcrOut2 = 0x08;

class Uart final : public PortDevice {
 public:
  Uart(uint16_t base, int irq, ModemStatusSource* source) : base_(base) { attach(irq, source); }

  uint16_t base() const { return base_; }

  void attach(int irq, ModemStatusSource* source) {
    if (line_) pic_set_line(irq_, false);
    line_ = false;
    irq_ = irq;
    source_ = source;
    seen_ = g_clock.now;
    lines_ = source_ ? source_->lines(seen_) : 0;
    delta_ = 0;
    next_change_ = INT64_MAX;
    look_ahead();
    update_line();
  }

  void detach() {
    if (line_) pic_set_line(irq_, false);
    line_ = false;
    source_ = nullptr;
  }

  // Earliest time the interrupt line could rise.
  ticks_t next_event() {
    if (!source_ || line_ || !(ier_ & kIerModemStatus) || !(mcr_ & kMcrOut2)) return INT64_MAX;
    if (next_change_ == INT64_MAX) look_ahead();  // a live source may know more by now
    return next_change_;
  }

  // Takes in every line change up to t.
  void advance(ticks_t t) {
    if (!source_) return;
    if (next_change_ == INT64_MAX) look_ahead();
    while (next_change_ <= t) {
      const ticks_t at = next_change_;
      const uint8_t now_lines = source_->lines(at) & 0xF0;
      const uint8_t changed = now_lines ^ lines_;
      if (changed & 0x10) delta_ |= 0x01;
      if (changed & 0x20) delta_ |= 0x02;
      if ((changed & 0x40) && !(now_lines & 0x40)) delta_ |= 0x04;  // RI trailing edge
      if (changed & 0x80) delta_ |= 0x08;
      lines_ = now_lines;
      seen_ = at;
      next_change_ = INT64_MAX;
      look_ahead();
    }
    update_line();
  }

  uint8_t in(uint16_t port) override {
    const bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
      case 0:
        return dlab ? dll_ : 0x00;  // nothing is ever received
      case 1:
        return dlab ? dlm_ : ier_;
      case 2:
        advance(g_clock.now);
        return modem_status_pending() ? 0x00 : 0x01;
      case 3:
        return lcr_;
      case 4:
        return mcr_;
      case 5:
        return 0x60;  // transmitter holding and shift registers empty
      case 6: {
        advance(g_clock.now);
        const uint8_t msr = static_cast<uint8_t>(lines_ | delta_);
        delta_ = 0;
        update_line();
        return msr;
      }
      default:
        return scratch_;
    }
  }

  void out(uint16_t port, uint8_t value) override {
    const bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
      case 0:
        if (dlab) dll_ = value;  // else: sent, to nowhere
        break;
      case 1:
        if (dlab) {
          dlm_ = value;
        } else {
          advance(g_clock.now);
          ier_ = value & 0x0F;
          update_line();
          reschedule();
        }
        break;
      case 3:
        lcr_ = value;
        break;
      case 4:
        advance(g_clock.now);
        mcr_ = value & 0x1F;
        if (source_) source_->modem_control_written(mcr_, g_clock.now);
        update_line();
        reschedule();
        break;
      case 7:
        scratch_ = value;
        break;
      default:  // 2 (no FIFO on an 8250), 5 and 6 (factory test) are not writable
        break;
    }
  }

 private:
  bool modem_status_pending() const { return (ier_ & kIerModemStatus) && delta_ != 0; }

  void look_ahead() {
    if (source_) next_change_ = source_->next_change_after(seen_);
    if (next_change_ <= seen_) next_change_ = seen_ + 1;  // never stand still
  }

  void update_line() {
    const bool level = modem_status_pending() && (mcr_ & kMcrOut2);
    if (level == line_) return;
    line_ = level;
    pic_set_line(irq_, level);
  }

  uint16_t base_;
  int irq_ = 4;
  ModemStatusSource* source_ = nullptr;
  uint8_t dll_ = 0x0C;  // 9600 baud
  uint8_t dlm_ = 0x00;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = 0;
  uint8_t scratch_ = 0;
  uint8_t lines_ = 0;
  uint8_t delta_ = 0;
  ticks_t seen_ = 0;  // time of the last line change taken in (or of attaching)
  ticks_t next_change_ = INT64_MAX;
  bool line_ = false;
};

constinit std::vector<std::unique_ptr<Uart>> g_uarts{};

}  // namespace

void uart_reset_all() {
  for (auto& u : g_uarts) {
    u->detach();
    unmap_ports(u->base(), 8);
  }
  g_uarts.clear();
}

ticks_t uart_next_event() {
  ticks_t ev = INT64_MAX;
  for (auto& u : g_uarts) ev = std::min(ev, u->next_event());
  return ev;
}

void uart_advance(ticks_t t) {
  for (auto& u : g_uarts) u->advance(t);
}

}  // namespace detail

void attach_uart(uint16_t base, int irq, ModemStatusSource* source) {
  using detail::g_uarts;
  detail::Uart* uart = nullptr;
  for (auto& u : g_uarts) {
    if (u->base() == base) uart = u.get();
  }
  if (uart) {
    uart->attach(irq, source);
  } else {
    g_uarts.push_back(std::make_unique<detail::Uart>(base, irq, source));
    uart = g_uarts.back().get();
  }
  map_ports(base, 8, uart);
  detail::reschedule();
}

}  // namespace pc
