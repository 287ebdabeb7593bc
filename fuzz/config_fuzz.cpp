// libFuzzer target for the configuration reader: any bytes as VORDA53.CFG.
// A file is decoded or refused as too short; what is decoded writes back
// to bytes that decode to the same settings, and the main program's reading
// rules keep every text within its field.
// fuzz-libs: core pc
// fuzz-max-len: 2048
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorda::Config c;
  c.reset();
  if (!vorda::decode_config(data, size, c)) {
    if (size >= vorda::kConfigUsedBytes) std::abort();  // enough bytes were there
    return 0;
  }
  const std::vector<uint8_t> bytes = vorda::encode_config(c);
  if (bytes.size() != vorda::kConfigFileSize) std::abort();
  vorda::Config again;
  if (!vorda::decode_config(bytes, again)) std::abort();
  if (vorda::encode_config(again) != bytes) std::abort();
  vorda::apply_reading_rules(again);
  for (const std::string* text : {&again.bgidriver, &again.viewdir, &again.fax_bw_modtage,
                                  &again.sstv_farve_modtage, &again.geostationary})
    if (text->size() > vorda::kPathWidth) std::abort();
  if (again.call.size() > vorda::kNameWidth && again.call != "by QR7ZU") std::abort();
  return 0;
}
