// What the whole runs of the file pickers share: tests/filepick started on
// a drive C: with the station's directories, key scripts one key every
// 0.1 s, and readers of the text screen, the drive and the answers.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/harness.h"

namespace filepick_run {

using run_test::Result;
using run_test::RunSpec;
namespace fs = std::filesystem;

inline vorda::Config pick_config() {
  vorda::Config c = run_test::station_config();
  c.call = "OZ1ABC";
  c.startMenu = 27;
  c.sstv_farve_txt = "TX\\";
  c.sstv_farve_modtage = "RX\\";
  c.TX_billedfiler = "TXPIC\\";
  c.viewdir = "VIEW\\";
  c.fax_bw_txt = "FAXTX\\";
  return c;
}

inline std::string numbered(const char* prefix, int i, const char* ext) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%03d%s", prefix, i, ext);
  return b;
}

inline RunSpec pick(std::vector<std::string> keys, std::vector<std::string> args = {}) {
  RunSpec r;
  r.program = "tests/filepick/filepick";
  r.config = pick_config();
  // One key every 0.1 s from 0.5 s on; quoted texts type on.
  double t = 0.5;
  for (const auto& k : keys) {
    char at[32];
    std::snprintf(at, sizeof at, "%.2f ", t);
    r.keys.push_back(at + k);
    t += k.front() == '"' ? 0.1 + 0.02 * static_cast<double>(k.size()) : 0.1;
  }
  r.args = std::move(args);
  r.files["TX/README.TXT"] = "not a script\r\n";
  r.files["VIEW/README.TXT"] = "the view files\r\n";
  return r;
}

inline void add_scripts(RunSpec& r, int n) {
  for (int i = 1; i <= n; ++i) r.files[numbered("TX/S", i, ".STX")] = numbered("1;255;256;0;0;S", i, "\r\n");
}

inline std::vector<std::string> rows(const Result& out) {
  std::vector<std::string> lines{""};  // rows count from 1
  std::istringstream in(out.screen_text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.resize(26);
  return lines;
}

// The text at (column, row) of the screen, `length` characters.
inline std::string at(const Result& out, int column, int row, size_t length) {
  std::string line = rows(out)[static_cast<size_t>(row)];
  return line.size() >= static_cast<size_t>(column) - 1 ? line.substr(static_cast<size_t>(column) - 1, length) : "";
}

// A line as text_line centres it: from column 40 − length / 2 on.
inline std::string centred(const std::string& text) { return std::string(39 - text.size() / 2, ' ') + text; }

inline std::map<std::string, std::string> tree(const fs::path& drive) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(drive)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    out[fs::relative(e.path(), drive).string()] =
        std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  return out;
}

// The drive as the run found it.
inline std::map<std::string, std::string> tree_before(const RunSpec& r, const Result& out) {
  std::map<std::string, std::string> t = r.files;
  for (const char* f : {"VORDA53.CFG", "VGA32K.BGI"}) t[f] = out.file(f);
  return t;
}

inline std::string key_of(const Result& out, int call = 1) {
  const std::string p = std::to_string(call) + ".";
  auto it = out.state.find(p + "key_ch");
  if (it == out.state.end()) return "(no answer)";
  int ch = std::stoi(it->second);
  return ch ? std::string(1, static_cast<char>(ch)) : "scan " + out.state.at(p + "key_scan");
}

}  // namespace filepick_run
