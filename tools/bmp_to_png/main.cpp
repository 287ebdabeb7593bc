// bmp_to_png: the station's BMP pictures (every row they hold) as PNG files
// that any program opens, named as --export names them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/picture_files.h"

namespace fs = std::filesystem;

// Reads the whole command line first, then makes the output folder, and only then converts the
// pictures one by one, so a wrong option stops the run before anything is written. It returns 2
// for a wrong call or a folder that cannot be made, 1 when at least one picture failed, and 0
// otherwise.
int main(int argc, char** argv) {
  std::string out_dir;
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options_done && (a == "--help" || a == "-h")) {
      std::printf(
          "usage: bmp_to_png [--out DIR] [--] FILE.BMP...\n"
          "Writes each station picture as PNG with all its rows, named after it without a\n"
          "leading \"-\" (-SNAP-00.BMP gives SNAP-00.png), beside it or in DIR (made when\n"
          "missing). Names that start with \"-\" follow \"--\".\n");
      return 0;
    }
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--out") {
      // Steps on to the value, which is taken as it stands, even if it begins with a minus sign.
      if (++i >= argc) {
        std::fprintf(stderr, "bmp_to_png: --out needs a folder\n");
        return 2;
      }
      out_dir = argv[i];
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "bmp_to_png: unknown option %s (a file named so goes after --)\n",
                   a.c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "bmp_to_png: no pictures given (see --help)\n");
    return 2;
  }
  if (!out_dir.empty()) {
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(out_dir, ec);
    if (ec) {
      std::fprintf(stderr, "bmp_to_png: cannot make %s: %s\n", out_dir.c_str(),
                   ec.message().c_str());
      return 2;
    }
  }
  int failures = 0;
  for (const auto& file : files) {
    const fs::path in(file);
    // For a bare file name the parent path is empty, and the PNG lands in the current folder.
    const fs::path dir = out_dir.empty() ? in.parent_path() : fs::path(out_dir);
    const fs::path out = dir / host::export_name(in.filename().string());
    host::RgbPicture picture;
    std::string error;
    // Writing is tried only after a successful read; a failure is counted and the remaining
    // pictures still get their turn.
    if (!host::read_station_bmp(file, picture, error) || !host::write_png(out.string(), picture, error)) {
      std::fprintf(stderr, "bmp_to_png: %s\n", error.c_str());
      ++failures;
      continue;
    }
    std::printf("%s\n", out.string().c_str());
  }
  return failures == 0 ? 0 : 1;
}
