#include "core/state_dump.h"

namespace vorda {

namespace {

std::vector<std::pair<std::string, std::function<std::string()>>>& sections() {
  static std::vector<std::pair<std::string, std::function<std::string()>>> s;
  return s;
}

}  // namespace

void add_state_dump(const std::string& section, std::function<std::string()> lines) {
  for (auto& s : sections())
    if (s.first == section) {
      s.second = std::move(lines);
      return;
    }
  sections().emplace_back(section, std::move(lines));
}

std::string added_state_dump() {
  std::string out;
  for (auto& s : sections())
    if (s.second) out += s.second();
  return out;
}

}  // namespace vorda
