// libFuzzer target for the key-script parser: any bytes as a script. A
// script is accepted or refused with a message naming the file and line;
// accepted keys are in time order within the range a run may reach.
// fuzz-libs: host radio pc
// fuzz-max-len: 4096
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "pc/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<pc::ScriptedKey> keys;
  std::string error;
  if (!host::parse_key_script(text, "keys.txt", keys, error)) {
    if (error.rfind("keys.txt:", 0) != 0 || !keys.empty() || error.size() > 300) std::abort();
    return 0;
  }
  const pc::ticks_t last = pc::seconds_to_ticks(host::kMaxKeySeconds);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].time < 0 || keys[i].time > last) std::abort();
    if (i > 0 && keys[i].time < keys[i - 1].time) std::abort();
  }
  return 0;
}
