// The sections of the --dump-state file that modules add: each module
// registers a function giving its own "name=value" lines, and the station's
// state_dump writes them after its own lines, in the order they were added.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorda {

// A second call with the same section name replaces the first.
void add_state_dump(const std::string& section, std::function<std::string()> lines);
// The added sections' lines, in order.
std::string added_state_dump();

}  // namespace vorda
