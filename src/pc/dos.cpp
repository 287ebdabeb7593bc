#include "pc/dos.h"

#include "pc/cp865.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/safe_file.h"
#include "pc/textscreen.h"

namespace pc::dos {

namespace {

// ---------------------------------------------------------------------------
// Characters. DOS names are code page 865 bytes; host names are UTF-8. Only
// the accented letters (0x80..0xA5) have a host spelling; the box-drawing
// and other graphic characters never occur in names the station makes.

constexpr unsigned kCp865First = 0x80;
constexpr unsigned kCp865Last = 0xA5;

// DOS upper-cases names with the country table: ASCII letters and the
// accented letters that have a capital in the code page.
uint8_t fold(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x81: return 0x9A;  // ü
    case 0x82: return 0x90;  // é
    case 0x84: return 0x8E;  // ä
    case 0x86: return 0x8F;  // å
    case 0x87: return 0x80;  // ç
    case 0x91: return 0x92;  // æ
    case 0x94: return 0x99;  // ö
    case 0x9B: return 0x9D;  // ø
    case 0xA4: return 0xA5;  // ñ
    default: return c;
  }
}

bool name_char(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  if (c >= kCp865First && c <= kCp865Last) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string dos_to_host(std::string_view dos) {
  std::string out;
  for (char ch : dos) {
    auto c = static_cast<uint8_t>(ch);
    if (c >= kCp865First && c <= kCp865Last)
      cp865::append_utf8(out, cp865::to_unicode(c));
    else
      out += ch;
  }
  return out;
}

// UTF-8 host name -> code page 865 bytes; nullopt when a character has no
// place in a DOS name's code page.
std::optional<std::string> host_to_cp865(std::string_view host) {
  std::string out;
  for (size_t i = 0; i < host.size();) {
    auto c = static_cast<uint8_t>(host[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = 0;
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else {
      return std::nullopt;
    }
    if (i + len > host.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<uint8_t>(host[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    unsigned hit = kCp865First;
    while (hit <= kCp865Last && cp865::to_unicode(static_cast<uint8_t>(hit)) != cp) ++hit;
    if (hit > kCp865Last) return std::nullopt;
    out += static_cast<char>(hit);
    i += len;
  }
  return out;
}

// One path component as DOS reads it: upper-cased, the base cut to eight
// characters and the extension to three (DOS truncates rather than refuses),
// at most one dot. With `wild`, * and ? are allowed (search patterns).
std::optional<std::string> dos_component(std::string_view raw, bool wild, bool truncate) {
  size_t dot = raw.find('.');
  std::string_view base = raw.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : raw.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  if (!truncate && (base.size() > 8 || ext.size() > 3)) return std::nullopt;
  auto clean = [&](std::string_view part, size_t max) -> std::optional<std::string> {
    std::string out;
    for (char ch : part.substr(0, max)) {
      auto c = static_cast<uint8_t>(ch);
      if (!name_char(c) && !(wild && (c == '*' || c == '?'))) return std::nullopt;
      out += static_cast<char>(fold(c));
    }
    // Characters past the cut still have to be legal.
    for (char ch : part.substr(std::min(max, part.size()))) {
      auto c = static_cast<uint8_t>(ch);
      if (!name_char(c) && !(wild && (c == '*' || c == '?'))) return std::nullopt;
    }
    return out;
  };
  auto b = clean(base, 8);
  auto e = clean(ext, 3);
  if (!b || !e) return std::nullopt;
  return e->empty() ? *b : *b + "." + *e;
}

// The DOS name a host entry is listed under; nullopt when it has none.
std::optional<std::string> host_entry_name(std::string_view host) {
  auto cp = host_to_cp865(host);
  if (!cp || cp->empty() || cp->back() == '.') return std::nullopt;
  return dos_component(*cp, false, false);
}

// Blank-padded eleven-character form in which DOS compares names with
// patterns: * fills the rest of its field with ?, and ? also matches the
// padding, so "??????.BMP" finds "PIC1.BMP" and "*.*" finds "README".
std::string fcb_form(std::string_view name) {
  std::string out(11, ' ');
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t k = i; k < width; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return out;
}

bool fcb_match(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// Listing order: "." and ".." first as DOS gives them, then by name, so that
// runs over the same folder are the same whatever order the host returns.
bool list_before(const std::string& a, const std::string& b) {
  bool da = a[0] == '.', db = b[0] == '.';
  if (da != db) return da;
  return a < b;
}

// ---------------------------------------------------------------------------
// Host paths.

std::string real_path(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  return out;
}

bool inside(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  if (root == "/") return path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return p;
  return p.empty() ? std::string(buf) : join(buf, p);
}

// ---------------------------------------------------------------------------
// State.

constexpr int kFirstHandle = 5;  // 0..4 are the standard devices on DOS
constexpr int kHandles = 20;

struct Drive {
  std::string host;               // empty = not mapped
  std::vector<std::string> cwd;   // DOS components below the root
};

// A file opened for writing is a new file beside the old one until it is
// closed (see safe_file.h): a program that fails or ends on the way leaves
// the old file whole.
struct OpenFile {
  int fd = -1;
  OpenMode mode = OpenMode::read;
  SafeWrite replacement;  // active while the handle writes
};

struct State {
  bool ready = false;
  std::array<Drive, 26> drives;
  int current = 2;
  std::array<OpenFile, kHandles> files;
};

State& state() {
  static State s;
  if (!s.ready) {
    s.ready = true;
    s.drives = {};
    std::string cwd = real_path(".");
    s.drives[2].host = cwd.empty() ? absolute("") : cwd;
    s.current = 2;
  }
  return s;
}

int drive_index(char letter) {
  auto c = static_cast<unsigned char>(letter);
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// ---------------------------------------------------------------------------
// Name resolution.

// An entry of a host folder as seen through the drive, links followed.
struct Entry {
  std::string path;   // folder + "/" + host name: what unlink/rename act on
  std::string real;   // what it leads to
  struct stat info {};
};

// Looks a host entry up by its link-followed target; refuses targets that
// leave the drive (also dangling links, whose target cannot be checked).
bool examine(const std::string& path, const std::string& root, Entry& e) {
  struct stat ls {};
  if (::lstat(path.c_str(), &ls) != 0) return false;
  e.path = path;
  if (S_ISLNK(ls.st_mode)) {
    e.real = real_path(path);
    if (!inside(e.real, root)) return false;
    if (::stat(e.real.c_str(), &e.info) != 0) return false;
  } else {
    e.real = path;
    e.info = ls;
  }
  return S_ISREG(e.info.st_mode) || S_ISDIR(e.info.st_mode);
}

enum class Found { missing, ok, refused };

// Finds the host entry in `dir` whose DOS name is `dos`. The exact
// upper-case spelling wins (the station creates files that way), else the
// first of the case variants in host order of their names.
Found find_entry(const std::string& dir, const std::string& dos, const std::string& root, Entry& e) {
  std::string exact = join(dir, dos_to_host(dos));
  struct stat ls {};
  if (::lstat(exact.c_str(), &ls) == 0) return examine(exact, root, e) ? Found::ok : Found::refused;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return Found::missing;
  std::vector<std::string> candidates;
  while (dirent* de = ::readdir(d)) {
    std::string_view n(de->d_name);
    if (n == "." || n == "..") continue;
    auto dn = host_entry_name(n);
    if (dn && *dn == dos) candidates.emplace_back(n);
  }
  ::closedir(d);
  if (candidates.empty()) return Found::missing;
  std::sort(candidates.begin(), candidates.end());
  return examine(join(dir, candidates.front()), root, e) ? Found::ok : Found::refused;
}

struct Resolved {
  int err = 0;
  int drive = -1;
  std::string root;                // real host folder of the drive
  std::vector<std::string> comps;  // DOS components below the root
  std::string parent;              // real host folder holding the leaf
  Found leaf = Found::missing;     // the last component (root: ok)
  Entry entry;
};

constexpr int kBadLeaf = -1;  // the last component is not a DOS name

// Splits a DOS name into its drive and components. The last component is
// handed back raw in `last` when `keep_last` (search patterns).
int split(const std::string& name, bool keep_last, bool dir_target, int& drive,
          std::vector<std::string>& comps, std::string& last) {
  State& s = state();
  std::string_view rest(name);
  drive = s.current;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = drive_index(rest[0]);
    if (drive < 0) return 15;
    rest.remove_prefix(2);
  }
  if (s.drives[drive].host.empty()) return 15;
  bool absolute_name = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (absolute_name) rest.remove_prefix(1);
  if (dir_target && !rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.remove_suffix(1);
  comps = absolute_name ? std::vector<std::string>() : s.drives[drive].cwd;

  std::vector<std::string_view> tokens;
  if (!rest.empty()) {
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
      if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
        tokens.push_back(rest.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  if (keep_last) {
    if (tokens.empty()) return kBadLeaf;
    last = std::string(tokens.back());
    tokens.pop_back();
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool is_last = !keep_last && i + 1 == tokens.size();
    std::string_view t = tokens[i];
    if (t == ".") continue;
    if (t == "..") {
      // Above the root is outside the drive.
      if (comps.empty()) return 3;
      comps.pop_back();
      continue;
    }
    auto c = dos_component(t, false, true);
    if (!c) return is_last ? kBadLeaf : 3;
    comps.push_back(*c);
  }
  return 0;
}

// Walks the components through the host folders. Every folder on the way
// must exist and stay inside the drive; the leaf may be missing.
Resolved resolve(const std::string& name, bool dir_target = false) {
  Resolved r;
  std::string unused;
  r.err = split(name, false, dir_target, r.drive, r.comps, unused);
  if (r.err != 0) return r;
  r.root = real_path(state().drives[r.drive].host);
  if (r.root.empty()) {
    r.err = 3;
    return r;
  }
  std::string dir = r.root;
  for (size_t i = 0; i + 1 < r.comps.size(); ++i) {
    Entry e;
    if (find_entry(dir, r.comps[i], r.root, e) != Found::ok || !S_ISDIR(e.info.st_mode)) {
      r.err = 3;
      return r;
    }
    dir = e.real;
  }
  r.parent = dir;
  if (r.comps.empty()) {
    r.leaf = Found::ok;
    r.entry.path = r.entry.real = r.root;
    ::stat(r.root.c_str(), &r.entry.info);
    return r;
  }
  r.leaf = find_entry(dir, r.comps.back(), r.root, r.entry);
  return r;
}

// Where a new entry for the leaf goes: its DOS name, upper case, on the host.
std::string new_entry_path(const Resolved& r) { return join(r.parent, dos_to_host(r.comps.back())); }

// Error for a name that should be an existing file.
int file_error(const Resolved& r) {
  if (r.err == kBadLeaf) return 2;
  if (r.err != 0) return r.err;
  if (r.leaf != Found::ok) return 2;
  return 0;
}

int dir_error(const Resolved& r) {
  if (r.err == kBadLeaf) return 3;
  return r.err;
}

bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

uint8_t attributes_of(const struct stat& st) {
  uint8_t a = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
  if (read_only(st)) a |= kReadOnly;
  return a;
}

uint32_t packed_host_time(time_t t) {
  struct tm lt {};
  ::localtime_r(&t, &lt);
  return pack_time(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

uint32_t size32(off_t size) {
  return size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
}

OpenFile* handle_file(int handle) {
  int i = handle - kFirstHandle;
  if (i < 0 || i >= kHandles) return nullptr;
  OpenFile& f = state().files[i];
  return f.fd >= 0 ? &f : nullptr;
}

int take_handle(int fd, OpenMode mode, int& handle) {
  auto& files = state().files;
  for (int i = 0; i < kHandles; ++i) {
    if (files[i].fd < 0) {
      files[i].fd = fd;
      files[i].mode = mode;
      handle = kFirstHandle + i;
      return 0;
    }
  }
  ::close(fd);
  return 4;
}

// A handle whose writes go to a replacement of `target`.
int take_writing_handle(const std::string& target, bool keep_content, OpenMode mode, int& handle) {
  SafeWrite w;
  std::string error;
  if (!w.begin(target, keep_content, error)) return errno == ENOENT ? 3 : 5;
  auto& files = state().files;
  for (int i = 0; i < kHandles; ++i) {
    if (files[i].fd < 0) {
      files[i].fd = w.fd();
      files[i].mode = mode;
      files[i].replacement = std::move(w);
      handle = kFirstHandle + i;
      return 0;
    }
  }
  return 4;
}

// Ends a handle; what it wrote is dropped unless `keep`.
int release(OpenFile& f, bool keep) {
  int rc = 0;
  if (f.replacement.active()) {
    std::string error;
    if (!keep)
      f.replacement.abandon();
    else if (!f.replacement.commit(error))
      rc = 101;
  } else if (f.fd >= 0) {
    ::close(f.fd);
  }
  f.fd = -1;
  f.mode = OpenMode::read;
  return rc;
}

bool free_handle_left() {
  for (const auto& f : state().files)
    if (f.fd < 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Search.

struct Listed {
  std::string name;
  Entry entry;
};

// One search step: the first entry after rec.last_name (or the first of all)
// that matches. Resuming by name rather than by position keeps a search
// sound while the caller deletes or renames the files it has been handed.
int search_step(SearchRec& rec) {
  const bool dirs = (rec.want_attr & kDirectory) != 0;
  // A volume-label search finds nothing: the drives have no labels.
  if (rec.want_attr == kVolume) return 18;
  std::optional<Listed> best;
  auto consider = [&](std::string dos, Entry e) {
    if (!fcb_match(rec.pattern, fcb_form(dos))) return;
    if (S_ISDIR(e.info.st_mode) && !dirs) return;
    if (rec.next_index > 0 && !list_before(rec.last_name, dos)) return;
    if (best && !list_before(dos, best->name)) return;
    best = Listed{std::move(dos), std::move(e)};
  };
  if (rec.dir_host != rec.root_host) {
    for (const char* dot : {".", ".."}) {
      Entry e;
      e.path = e.real = join(rec.dir_host, dot);
      if (::stat(e.real.c_str(), &e.info) == 0) consider(dot, std::move(e));
    }
  }
  DIR* d = ::opendir(rec.dir_host.c_str());
  if (!d) return 3;
  std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
  while (dirent* de = ::readdir(d)) {
    std::string_view n(de->d_name);
    if (n == "." || n == "..") continue;
    auto dn = host_entry_name(n);
    if (dn && fcb_match(rec.pattern, fcb_form(*dn))) names.emplace_back(*dn, std::string(n));
  }
  ::closedir(d);
  // Exact upper-case spelling first, then host order, so that each DOS name
  // is listed once and leads to the entry a lookup of that name would find.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    bool ea = dos_to_host(a.first) == a.second, eb = dos_to_host(b.first) == b.second;
    if (ea != eb) return ea;
    return a.second < b.second;
  });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && names[i].first == names[i - 1].first) continue;
    Entry e;
    if (examine(join(rec.dir_host, names[i].second), rec.root_host, e))
      consider(names[i].first, std::move(e));
  }
  if (!best) return 18;
  rec.name = best->name;
  rec.last_name = best->name;
  rec.attr = attributes_of(best->entry.info);
  rec.time = packed_host_time(best->entry.info.st_mtime);
  rec.size = S_ISDIR(best->entry.info.st_mode) ? 0 : size32(best->entry.info.st_size);
  ++rec.next_index;
  return 0;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

struct tm wall_tm(int64_t seconds) {
  auto t = static_cast<time_t>(seconds);
  struct tm out {};
  ::gmtime_r(&t, &out);
  return out;
}

// Moves the wall clock so that it reads `target` (local seconds) now.
void move_wall_clock_to(int64_t target) {
  set_wall_clock_offset(wall_clock_offset() + (target - wall_time_seconds()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Drive table.

void map_drive(char letter, const std::string& host_dir) {
  State& s = state();
  int d = drive_index(letter);
  if (d < 0) return;
  if (host_dir.empty()) {
    s.drives[d] = {};
    return;
  }
  std::string real = real_path(host_dir);
  s.drives[d].host = real.empty() ? absolute(host_dir) : real;
  s.drives[d].cwd.clear();
}

void set_current_drive(char letter) {
  State& s = state();
  int d = drive_index(letter);
  // DOS ignores a switch to a drive that does not exist.
  if (d >= 0 && !s.drives[d].host.empty()) s.current = d;
}

char current_drive() { return static_cast<char>('A' + state().current); }

std::string host_path(const std::string& dos_name) {
  Resolved r = resolve(dos_name);
  if (r.err != 0) return {};
  if (r.leaf == Found::ok) return r.entry.real;
  if (r.leaf == Found::refused) return {};
  return new_entry_path(r);
}

void reset() {
  State& s = state();
  // A file still open for writing was never finished: the old one stays.
  for (auto& f : s.files) release(f, false);
  s.ready = false;
  state();
}

void abandon_open_files() {
  for (auto& f : state().files) release(f, false);
}

// ---------------------------------------------------------------------------
// Search.

int find_first(const std::string& pattern, uint8_t attr, SearchRec& rec) {
  rec = SearchRec{};
  int drive = 0;
  std::vector<std::string> comps;
  std::string last;
  int err = split(pattern, true, false, drive, comps, last);
  if (err == kBadLeaf) return 18;
  if (err != 0) return err;
  std::optional<std::string> pat;
  if (last == "." || last == "..")
    pat = last;
  else
    pat = dos_component(last, true, true);
  if (!pat) return 18;

  std::string root = real_path(state().drives[drive].host);
  if (root.empty()) return 3;
  std::string dir = root;
  for (const auto& c : comps) {
    Entry e;
    if (find_entry(dir, c, root, e) != Found::ok || !S_ISDIR(e.info.st_mode)) return 3;
    dir = e.real;
  }
  rec.dir_host = dir;
  rec.root_host = root;
  rec.pattern = fcb_form(*pat);
  rec.want_attr = attr;
  return search_step(rec);
}

int find_next(SearchRec& rec) {
  if (rec.pattern.size() != 11 || rec.dir_host.empty()) return 18;
  return search_step(rec);
}

// ---------------------------------------------------------------------------
// Handles.

int open(const std::string& name, OpenMode mode, int& handle) {
  if (static_cast<uint8_t>(mode) > 2) return 12;
  Resolved r = resolve(name);
  if (int e = file_error(r)) return e;
  if (S_ISDIR(r.entry.info.st_mode)) return 5;
  if (mode != OpenMode::read && read_only(r.entry.info)) return 5;
  if (!free_handle_left()) return 4;
  // A file opened to be changed is changed on a copy (an append included),
  // which replaces it when the handle is closed.
  if (mode != OpenMode::read) return take_writing_handle(r.entry.real, true, mode, handle);
  int fd = ::open(r.entry.real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 2 : 5;
  return take_handle(fd, mode, handle);
}

int create(const std::string& name, int& handle) {
  Resolved r = resolve(name);
  if (r.err == kBadLeaf) return 3;
  if (r.err != 0) return r.err;
  if (r.comps.empty()) return 5;  // the root itself
  // An entry there that leads out of the drive cannot be written through.
  if (r.leaf == Found::refused) return 3;
  if (!free_handle_left()) return 4;
  // The new content replaces the old file only when the handle is closed.
  if (r.leaf == Found::ok) {
    if (S_ISDIR(r.entry.info.st_mode) || read_only(r.entry.info)) return 5;
    return take_writing_handle(r.entry.real, false, OpenMode::read_write, handle);
  }
  return take_writing_handle(new_entry_path(r), false, OpenMode::read_write, handle);
}

int close(int handle) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  return release(*f, true);
}

int discard(int handle) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  return release(*f, false);
}

int read(int handle, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  if (f->mode == OpenMode::write) return 5;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(f->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 100;
    }
    if (n == 0) break;  // end of file: a short read, not an error
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

int write(int handle, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  if (f->mode == OpenMode::read) return 5;
  // DOS cut the file when asked to write nothing; here that takes truncate(),
  // so that an empty write never loses data by surprise.
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(f->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 101;
    }
    if (n == 0) return 101;
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

int seek(int handle, int64_t offset, SeekFrom from, uint32_t& position) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  off_t base = 0;
  if (from == SeekFrom::current) {
    base = ::lseek(f->fd, 0, SEEK_CUR);
  } else if (from == SeekFrom::end) {
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return 6;
    base = st.st_size;
  } else if (from != SeekFrom::start) {
    return 1;
  }
  int64_t target = static_cast<int64_t>(base) + offset;
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX)) return 25;
  if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return 25;
  position = static_cast<uint32_t>(target);
  return 0;
}

int file_size(int handle, uint32_t& size) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return 6;
  size = size32(st.st_size);
  return 0;
}

int truncate(int handle) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  if (f->mode == OpenMode::read) return 5;
  off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(f->fd, at) != 0) return 101;
  return 0;
}

int get_file_time(int handle, uint32_t& packed) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return 6;
  packed = packed_host_time(st.st_mtime);
  return 0;
}

int set_file_time(int handle, uint32_t packed) {
  OpenFile* f = handle_file(handle);
  if (!f) return 6;
  struct tm lt {};
  unpack_time(packed, lt.tm_year, lt.tm_mon, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  lt.tm_year -= 1900;
  lt.tm_mon -= 1;
  lt.tm_isdst = -1;
  time_t t = ::mktime(&lt);
  if (t == static_cast<time_t>(-1)) return 5;
  struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  if (::futimens(f->fd, times) != 0) return 5;
  return 0;
}

// ---------------------------------------------------------------------------
// Names.

int rename(const std::string& old_name, const std::string& new_name) {
  Resolved from = resolve(old_name);
  if (int e = file_error(from)) return e;
  if (from.comps.empty()) return 5;
  Resolved to = resolve(new_name);
  if (to.err == kBadLeaf) return 3;
  if (to.err != 0) return to.err;
  if (to.drive != from.drive) return 17;
  if (to.comps.empty() || to.leaf != Found::missing) return 5;
  // A folder cannot move into itself.
  if (S_ISDIR(from.entry.info.st_mode) && inside(to.parent, from.entry.real)) return 5;
  if (::rename(from.entry.path.c_str(), new_entry_path(to).c_str()) != 0) return 5;
  return 0;
}

int erase(const std::string& name) {
  Resolved r = resolve(name);
  if (int e = file_error(r)) return e;
  if (S_ISDIR(r.entry.info.st_mode) || read_only(r.entry.info)) return 5;
  // The entry itself goes: a link, not what it points to.
  if (::unlink(r.entry.path.c_str()) != 0) return 5;
  return 0;
}

int make_directory(const std::string& name) {
  Resolved r = resolve(name, true);
  if (int e = dir_error(r)) return e;
  if (r.comps.empty() || r.leaf != Found::missing) return 5;
  if (::mkdir(new_entry_path(r).c_str(), 0777) != 0) return 5;
  return 0;
}

int remove_directory(const std::string& name) {
  Resolved r = resolve(name, true);
  if (int e = dir_error(r)) return e;
  if (r.leaf != Found::ok || !S_ISDIR(r.entry.info.st_mode)) return 3;
  // The root, the drive's current directory and the folders above it stay.
  const auto& cwd = state().drives[r.drive].cwd;
  if (r.comps.empty() ||
      (cwd.size() >= r.comps.size() && std::equal(r.comps.begin(), r.comps.end(), cwd.begin())))
    return 16;
  if (::rmdir(r.entry.path.c_str()) != 0) return 5;
  return 0;
}

int change_directory(const std::string& name) {
  Resolved r = resolve(name, true);
  if (int e = dir_error(r)) return e;
  if (r.leaf != Found::ok || !S_ISDIR(r.entry.info.st_mode)) return 3;
  state().drives[r.drive].cwd = r.comps;
  return 0;
}

std::string current_directory(char drive) {
  State& s = state();
  int d = drive == 0 ? s.current : drive_index(drive);
  if (d < 0) return {};
  std::string out;
  out += static_cast<char>('A' + d);
  out += ":\\";
  for (size_t i = 0; i < s.drives[d].cwd.size(); ++i) {
    if (i > 0) out += '\\';
    out += s.drives[d].cwd[i];
  }
  return out;
}

bool exists(const std::string& name) {
  Resolved r = resolve(name);
  return file_error(r) == 0 && S_ISREG(r.entry.info.st_mode);
}

int get_attributes(const std::string& name, uint8_t& attr) {
  Resolved r = resolve(name);
  if (int e = file_error(r)) return e;
  attr = attributes_of(r.entry.info);
  return 0;
}

int64_t disk_free(uint8_t drive) {
  State& s = state();
  int d = drive == 0 ? s.current : drive - 1;
  if (d < 0 || d >= 26 || s.drives[d].host.empty()) return -1;
  struct statvfs v {};
  if (::statvfs(s.drives[d].host.c_str(), &v) != 0) return -1;
  return static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
}

// ---------------------------------------------------------------------------
// Packed time.

uint32_t pack_time(int year, int month, int day, int hour, int minute, int second) {
  // The packed form holds 1980..2107; times outside it stick to the ends.
  if (year < 1980) return pack_time(1980, 1, 1, 0, 0, 0);
  if (year > 2107) return pack_time(2107, 12, 31, 23, 59, 58);
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | ((month & 15) << 5) | (day & 31);
  uint32_t time = ((hour & 31) << 11) | ((minute & 63) << 5) | ((second / 2) & 31);
  return (date << 16) | time;
}

void unpack_time(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                 int& second) {
  year = 1980 + static_cast<int>(packed >> 25);
  month = static_cast<int>((packed >> 21) & 15);
  day = static_cast<int>((packed >> 16) & 31);
  hour = static_cast<int>((packed >> 11) & 31);
  minute = static_cast<int>((packed >> 5) & 63);
  second = static_cast<int>(packed & 31) * 2;
}

// ---------------------------------------------------------------------------
// DOS date and time: the virtual PC's wall clock.

Date get_date() {
  struct tm t = wall_tm(wall_time_seconds());
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

Time get_time() {
  struct tm t = wall_tm(wall_time_seconds());
  // The wall clock counts whole seconds.
  return {t.tm_hour, t.tm_min, t.tm_sec, 0};
}

int set_date(int year, int month, int day) {
  // The years DOS accepts; anything else is refused as DOS refuses it.
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month))
    return 0xFF;
  int64_t now = wall_time_seconds();
  struct tm t = wall_tm(now);
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  move_wall_clock_to(static_cast<int64_t>(::timegm(&t)));
  return 0;
}

int set_time(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99)
    return 0xFF;
  int64_t now = wall_time_seconds();
  int64_t midnight = now - (((now % 86400) + 86400) % 86400);
  move_wall_clock_to(midnight + hour * 3600 + minute * 60 + second);
  return 0;
}

// ---------------------------------------------------------------------------

void runtime_error(int code) {
  // Whatever was being written stays unwritten: the old files are whole.
  abandon_open_files();
  std::string text = "Runtime error " + std::to_string(code) + " at 0000:0000.";
  text::writeln(text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  halt(code);
}

}  // namespace pc::dos
