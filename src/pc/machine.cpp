// The one machine the programs run on.
#include "pc/machine.h"

#include "pc/board.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace pc {

void reset_machine() {
  detail::reset_core();
  dos::reset();
  graph::reset();
  text::reset();
}

}  // namespace pc
