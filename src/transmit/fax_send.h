// The fax transmit engine: the whole screen as B/W fax (every row one line)
// or colour fax (every row a red, a green and a blue line), framed by the
// Morse call, the start signal, phasing, a generated banner, the stop signal
// and the closing call.
//
// Tones: B/W 1500 + 27 × luminance, colour 1500 + 26 × component. Phasing
// and banner run on the line clock the start signal leaves (the receive
// divisor in force); the picture on the mode's transmit divisor, set anew so
// that it starts exactly one line after a boundary.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Four 1-bit pictures of screen text, rows 0..12 (the text in rows 3..10).
inline constexpr int kBannerRows = 13;
inline constexpr int kBannerColumns = 121;
inline constexpr int kBannerModeColumns = 251;

struct FaxBanner {
  uint8_t name[kBannerRows][kBannerColumns] = {};  // "VORDA 5.30"
  uint8_t call[kBannerRows][kBannerColumns] = {};  // "DE " and the call sign
  uint8_t date[kBannerRows][kBannerColumns] = {};  // "YYMMDD  HH:MM"
  uint8_t mode[kBannerRows][kBannerModeColumns] = {};  // the mode name from column 30
};

struct FaxSendState {
  FaxBanner banner;
  uint8_t line_counter = 0;  // lines since the last repeated row (interlace)

  void reset() { *this = FaxSendState{}; }
};
extern FaxSendState fax_send;

// 1193182 div ((width × LPM) div 115) for B/W fax, div 120 for colour fax.
// A width too small for even one pixel a second gives the longest slot the
// timer can make (65535) instead of a division by zero.
uint16_t fax_pixel_divisor(uint32_t width, uint32_t lpm, bool colour);

// The mode's name in the banner: its first 12 characters and "B/W" or "COLOR".
std::string fax_banner_mode_text(uint8_t mode);

void build_fax_banner();
// The whole transmission, up to the end of the picture or a pending key,
// then send_fax_close. The mode (1..6 or 17..22) must be set up.
void send_fax(bool colour);
// The stop signal; then, unless a key is pending, the closing Morse call.
void send_fax_close();

}  // namespace vorda
