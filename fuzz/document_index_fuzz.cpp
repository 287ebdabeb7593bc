// libFuzzer target for the document viewer's index: any bytes as the user
// guide, fed whole and in pieces whose sizes come from the first byte. Both
// indexes must agree, and every page must start right after a form feed,
// in order, inside the file; chapters must rise with the pages.
// Links the viewers layer and those below it: viewers, files, input, core, pc.
// fuzz-libs: viewers compose files input core pc
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "viewers/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 97;
  data += 1;
  size -= 1;

  const vorda::DocumentIndex whole = vorda::index_text(data, size);
  vorda::DocumentIndexer indexer;
  for (size_t i = 0; i < size; i += piece) indexer.feed(data + i, piece < size - i ? piece : size - i);
  const vorda::DocumentIndex& parts = indexer.finish();

  if (parts.pages != whole.pages || parts.chapters != whole.chapters) std::abort();
  uint32_t previous = 0;
  int last_chapter = 0;
  for (int p = 0; p <= vorda::kMaxDocumentPages; ++p) {
    const auto& e = whole.entries[static_cast<size_t>(p)];
    if (e.offset != parts.entries[static_cast<size_t>(p)].offset ||
        e.chapter != parts.entries[static_cast<size_t>(p)].chapter)
      std::abort();
    if (p >= 1 && p <= whole.pages) {
      if (e.offset == 0 || e.offset > size || data[e.offset - 1] != '\f') std::abort();
      if (p > 1 && e.offset <= previous) std::abort();
      previous = e.offset;
    } else if (p > whole.pages && (e.offset != 0 || e.chapter != 0)) {
      std::abort();
    }
    if (e.chapter != 0) {
      if (e.chapter != last_chapter + 1) std::abort();
      last_chapter = e.chapter;
    }
  }
  if (last_chapter != whole.chapters) std::abort();
  return 0;
}
