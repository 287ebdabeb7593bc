// The keyboard BIOS's key pairs (private to pc/): the one table from key
// names to pairs lives in keys.cpp; key_pair_for (bios.h) reads it.
#pragma once
#include <optional>
#include "pc/bios.h"

namespace pc::detail {

// The form in which the plain INT 16h calls (0x00, 0x01) hand a key over,
// or nothing for a key that only the extended calls know (they drop it).
std::optional<KeyPair> plain_key_form(KeyPair extended);

}  // namespace pc::detail
