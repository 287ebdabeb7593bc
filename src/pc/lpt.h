// Printer ports at any base (private to pc/).
//
// Register map:
//   base+0  data: reads back what was last written
//   base+1  status: what the attached box presents; 0xFF without a box
//   base+2  control: reads back the written bits, except the bits the box
//           drives (PrinterPortDevice::control_driven_mask), which read as
//           the box drives them
#pragma once

namespace pc::detail {
void lpt_reset_all();  // detaches every printer port
}  // namespace pc::detail
