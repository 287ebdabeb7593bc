// Battery-backed clock and CMOS RAM, ports 0x70 (index, bit 7 = NMI mask)
// and 0x71 (data) (private to pc/).
//
//   0x00 seconds   0x02 minutes   0x04 hours      0x06 day of week (1 = Sunday)
//   0x07 day       0x08 month     0x09 year (two digits)     0x32 century
//   0x01/0x03/0x05 alarm (kept, no alarm interrupt)
//   0x0A status A (UIP always 0)  0x0B status B (bit 1 24-hour, bit 2 binary;
//   default 0x02: 24-hour BCD)    0x0C status C (0)   0x0D status D (0x80)
//   other registers: plain RAM.
// The time registers follow wall_time_seconds(); writing one moves the wall
// clock offset so that it reads back what was written.
#pragma once

namespace pc::detail {
void cmos_reset();
}  // namespace pc::detail
