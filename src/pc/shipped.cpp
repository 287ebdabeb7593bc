#include "pc/shipped.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "pc/dos.h"

namespace pc::shipped {

namespace {

std::string& folder() {
  static std::string f;
  return f;
}

// A driver file is a few lines of text; anything far larger is no driver.
constexpr std::uintmax_t kMaxDriverBytes = 65536;

bool dos_name(const std::string& n) {
  const size_t dot = n.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 8 || n.size() - dot - 1 > 3) return false;
  return std::all_of(n.begin(), n.end(), [](unsigned char c) {
    return std::isupper(c) || std::isdigit(c) || c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

void set_driver_folder(const std::string& host_dir) { folder() = host_dir; }
std::string driver_folder() { return folder(); }

std::vector<std::string> driver_names() {
  std::vector<std::string> names;
  if (folder().empty()) return names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file(ec) && dos_name(n)) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int copy_driver(const std::string& name, const std::string& dos_target) {
  const auto names = driver_names();
  if (std::find(names.begin(), names.end(), name) == names.end()) return 2;
  const std::filesystem::path source = std::filesystem::path(folder()) / name;
  std::error_code ec;
  if (std::filesystem::file_size(source, ec) > kMaxDriverBytes || ec) return 2;
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.eof() && in.fail()) return 2;
  int handle = -1;
  if (int rc = dos::create(dos_target, handle)) return rc;
  uint32_t done = 0;
  int rc = dos::write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  if (rc == 0 && done != bytes.size()) rc = 101;
  if (rc != 0) {
    dos::discard(handle);
    return rc;
  }
  return dos::close(handle);
}

}  // namespace pc::shipped
