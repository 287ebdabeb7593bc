// Printer ports: registers with the read-back rules of a plain parallel
// port, wired to whatever box is attached.
#include "pc/lpt.h"

#include <memory>
#include <vector>

#include "pc/clock_internal.h"
#include "pc/ports.h"

namespace pc {
namespace detail {
namespace {

class LptPort final : public PortDevice {
 public:
  explicit LptPort(uint16_t base) : base_(base) {}
  uint16_t base() const { return base_; }
  void attach(PrinterPortDevice* box) {
    box_ = box;
    driven_ = box ? box->control_driven_mask() : 0;
  }

  uint8_t in(uint16_t port) override {
    switch (port - base_) {
      case 0:
        return data_;
      case 1:
        // Without a box every line floats high.
        return box_ ? box_->status(g_clock.now) : 0xFF;
      default:
        // The sync poll of the receive loops reads this.
        if (driven_ == 0) return control_;
        return static_cast<uint8_t>((control_ & ~driven_) |
                                    (box_->control_driven_bits(g_clock.now) & driven_));
    }
  }

  void out(uint16_t port, uint8_t value) override {
    switch (port - base_) {
      case 0:
        data_ = value;
        if (box_) box_->data_written(value, g_clock.now);
        break;
      case 2:
        control_ = value;
        if (box_) box_->control_written(value, g_clock.now);
        break;
      default:  // the status register cannot be written
        break;
    }
  }

 private:
  uint16_t base_;
  PrinterPortDevice* box_ = nullptr;
  uint8_t driven_ = 0;  // the box's control_driven_mask
  uint8_t data_ = 0x00;
  uint8_t control_ = 0x0C;  // strobe, autofeed, select-in released; init high
};

constinit std::vector<std::unique_ptr<LptPort>> g_ports{};

}  // namespace

void lpt_reset_all() {
  for (auto& p : g_ports) unmap_ports(p->base(), 3);
  g_ports.clear();
}

}  // namespace detail

void attach_printer_port(uint16_t base, PrinterPortDevice* device) {
  using detail::g_ports;
  detail::LptPort* port = nullptr;
  for (auto& p : g_ports) {
    if (p->base() == base) port = p.get();
  }
  if (!port) {
    g_ports.push_back(std::make_unique<detail::LptPort>(base));
    port = g_ports.back().get();
  }
  port->attach(device);
  map_ports(base, 3, port);
}

}  // namespace pc
