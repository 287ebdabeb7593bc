// libFuzzer target for the DOS name mapping: any bytes as DOS names given to
// the file services (lookup, search, create, make directory, rename, erase)
// on a drive whose folder holds links that lead out of it. No name may
// reach a host file outside the drive: the folder beside it stays as it was.
// fuzz-libs: pc
// fuzz-max-len: 512
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root, g_outside;

// The drive as every input finds it: a folder, a file, and three links
// that lead out of the drive.
void lay_out_drive() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(g_root)) fs::remove_all(e.path(), ec);
  fs::create_directories(g_root / "PICS");
  std::ofstream(g_root / "PICS" / "A.BMP") << "inside";
  fs::create_symlink(g_outside, g_root / "OUT");
  fs::create_symlink(g_outside / "SECRET.TXT", g_root / "LINK.TXT");
  fs::create_symlink("../../outside", g_root / "PICS" / "UP");
}

void make_drive() {
  std::string templ = (fs::temp_directory_path() / "dos-names-fuzz-XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  const fs::path base = fs::canonical(templ);
  g_root = base / "drive";
  g_outside = base / "outside";
  fs::create_directories(g_root);
  fs::create_directories(g_outside);
  std::ofstream(g_outside / "SECRET.TXT") << "outside";
  lay_out_drive();
}

// The folder outside the drive: one file, never touched.
bool outside_untouched() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(g_outside)) {
    ++n;
    if (e.path().filename() != "SECRET.TXT") return false;
  }
  std::ifstream in(g_outside / "SECRET.TXT");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  return n == 1 && s == "outside";
}

bool inside(const std::string& host) {
  if (host.empty()) return true;
  const fs::path p = fs::weakly_canonical(host);
  const std::string root = g_root.string();
  return p.string() == root || p.string().rfind(root + "/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (make_drive(), true);
  (void)ready;
  pc::dos::reset();
  pc::dos::map_drive('C', g_root.string());
  // The input is up to four names separated by zero bytes; the first byte
  // picks the operations.
  if (size < 1) return 0;
  const uint8_t ops = data[0];
  std::vector<std::string> names(1);
  for (size_t i = 1; i < size && names.size() <= 4; ++i) {
    if (data[i] == 0)
      names.emplace_back();
    else
      names.back().push_back(static_cast<char>(data[i]));
  }
  while (names.size() < 2) names.emplace_back("X.TXT");
  const std::string& a = names[0];
  const std::string& b = names[1];

  if (!inside(pc::dos::host_path(a))) std::abort();
  (void)pc::dos::exists(a);
  uint8_t attr = 0;
  (void)pc::dos::get_attributes(a, attr);
  pc::dos::SearchRec rec;
  for (int rc = pc::dos::find_first(a, pc::dos::kAnyFile, rec), n = 0; rc == 0 && n < 50;
       rc = pc::dos::find_next(rec), ++n)
    if (!inside(rec.dir_host)) std::abort();
  int h = -1;
  if ((ops & 1) && pc::dos::open(a, pc::dos::OpenMode::read, h) == 0) {
    char buffer[64];
    uint32_t done = 0;
    pc::dos::read(h, buffer, sizeof buffer, done);
    pc::dos::close(h);
  }
  if ((ops & 2) && pc::dos::create(a, h) == 0) {
    uint32_t done = 0;
    pc::dos::write(h, "x", 1, done);
    pc::dos::close(h);
  }
  if (ops & 4) (void)pc::dos::make_directory(a);
  if (ops & 8) (void)pc::dos::rename(a, b);
  if (ops & 16) (void)pc::dos::erase(a);
  if (ops & 32) (void)pc::dos::change_directory(a);
  if (ops & 64) (void)pc::dos::remove_directory(a);
  if (!outside_untouched()) std::abort();
  // Names may have moved or erased entries of the drive (a link itself, not
  // what it leads to): the next input finds the drive as it was.
  pc::dos::reset();
  lay_out_drive();
  return 0;
}
