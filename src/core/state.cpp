#include "core/state.h"

namespace vorda {

CoreState core;

}  // namespace vorda
