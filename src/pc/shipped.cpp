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

std::string& guides() {
  static std::string f;
  return f;
}

// A driver file is a few lines of text; anything far larger is no driver.
constexpr std::uintmax_t kMaxDriverBytes = 65536;
// The guide is some tens of kilobytes; the viewer indexes 255 pages at most.
constexpr std::uintmax_t kMaxGuideBytes = 1 << 20;

bool dos_name(const std::string& n) {
  const size_t dot = n.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 8 || n.size() - dot - 1 > 3) return false;
  return std::all_of(n.begin(), n.end(), [](unsigned char c) {
    return std::isupper(c) || std::isdigit(c) || c == '.' || c == '_' || c == '-';
  });
}

// Names in a host folder that DOS can name, sorted.
std::vector<std::string> dos_names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (dir.empty()) return names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file(ec) && dos_name(n)) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a host file to a DOS name through the DOS services (safely: a
// failed write leaves no half file). 2 when the source cannot be read whole.
int copy_to_dos(const std::filesystem::path& source, std::uintmax_t max_bytes,
                const std::string& dos_target) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(source, ec);
  if (ec || size > max_bytes) return 2;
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

}  // namespace

void set_driver_folder(const std::string& host_dir) { folder() = host_dir; }
std::string driver_folder() { return folder(); }

std::vector<std::string> driver_names() { return dos_names_in(folder()); }

int copy_driver(const std::string& name, const std::string& dos_target) {
  const auto names = driver_names();
  if (std::find(names.begin(), names.end(), name) == names.end()) return 2;
  return copy_to_dos(std::filesystem::path(folder()) / name, kMaxDriverBytes, dos_target);
}

void set_guide_folder(const std::string& host_dir) { guides() = host_dir; }
std::string guide_folder() { return guides(); }

int copy_missing_guides() {
  for (const auto& name : dos_names_in(guides())) {
    if (name.rfind("VORDADOC.", 0) != 0 || dos::exists(name)) continue;
    const int rc = copy_to_dos(std::filesystem::path(guides()) / name, kMaxGuideBytes, name);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace pc::shipped
