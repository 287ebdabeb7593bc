// Opens the file list, the view-file generation and the catalog browser
// on the virtual PC the way their callers do (the transmit screens, the
// script editor, the picture tools) and writes what each call handed back,
// so that whole-program runs can drive them with key scripts and check the
// answer, the screen and the files left on C:.
//
//   filepick [host options] [--do=list|catalog|generate|transmit|edit] [--context=N]
//            [--pattern=P] [--mode=N] [--second=N] [--list-mode=N] [--calls=N]
//            [--auto-select] [--key=C] [--start=N] [--dump-state FILE]
//
// --do=list (the default) calls the list --calls times in a row. catalog
// and generate first list the transmit directory as a list-only caller
// does (context 255), then call catalog_browser (--calls times) or
// generate_view_files with --start (default: the list's cursor). transmit
// runs the SSTV transmit loop's picking: the list, Alt+V opening the
// catalog at the cursor and Alt+G the generation, each leading back to the
// list with F1, until a step ends otherwise or --calls steps were taken;
// F9 or F10 in the list (F10 in the catalog) opens the script editor,
// which leads back to the list when it is left with F1. edit opens the
// editor alone (--calls times) on an empty table, as F9 in the list does.
//
// Drive C: holds VORDA53.CFG as for the station. --mode sets the current
// mode and --second the second mode number (both default to the
// configuration's start mode); --list-mode is the list's argument (default
// the second mode); --context and --pattern are what the caller sets
// (default 1 and *.STX); --key is the last key that led to the list ("/" or
// "-"); --calls calls the list that many times in a row. After every call
// the dump file gets lines "N.name=value" for call N: which step it was,
// the last key, the selection, the shortcut lines, the script text table,
// the abort flag, the list's cursor and what was listed, the catalog's
// page, cell and the name_list index of each cell drawn, and the editor's
// insert flag, help screen, line and column with the composer's cursor.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "compose/catalog.h"
#include "compose/editor.h"
#include "compose/script.h"
#include "compose/viewfile.h"
#include "core/config.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/filelist.h"
#include "files/saving.h"
#include "host/host.h"
#include "pc/clock.h"
#include "station/state_registry.h"

namespace {

struct Request {
  std::string what = "list";
  int start = -1;
  int context = 1;
  std::string pattern = "*.STX";
  int mode = -1, second = -1, list_mode = -1;
  int calls = -1;  // 1, or 20 steps of the transmit loop
  bool auto_select = false;
  std::string key;
  std::string dump;
};

bool value_of(const std::string& arg, const char* name, std::string& value) {
  std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

std::ostringstream g_report;

void write_report(const Request& r) {
  if (r.dump.empty()) return;
  std::ofstream out(r.dump, std::ios::binary | std::ios::trunc);
  out << g_report.str();
}

void record_call(int n, const char* step, const vorda::ScriptTable& table) {
  using namespace vorda;
  const std::string p = std::to_string(n) + ".";
  const FileListState& st = file_list_state;
  std::string cells;
  for (uint16_t index : catalog.position)
    if (index) cells += (cells.empty() ? "" : ",") + std::to_string(index);
  g_report << p << "step=" << step << "\n"
           << p << "catalog_page=" << catalog.page_start << "\n"
           << p << "catalog_cell=" << catalog.column << "," << catalog.row << "\n"
           << p << "catalog_cells=" << cells << "\n"
           << p << "key_ch=" << int{core.key_ch} << "\n"
           << p << "key_scan=" << int{core.key_scan} << "\n"
           << p << "selection=" << st.selection << "\n"
           << p << "shortcut1=" << st.shortcut[0] << "\n"
           << p << "shortcut2=" << st.shortcut[1] << "\n"
           << p << "abort=" << int{core.abort_flag} << "\n"
           << p << "entry=" << st.entry << "\n"
           << p << "page=" << st.page << "\n"
           << p << "cursor_index=" << list_cursor_index() << "\n"
           << p << "count=" << st.count << "\n"
           << p << "directory=" << st.directory << "\n"
           << p << "pattern=" << st.pattern << "\n"
           << p << "context=" << int{core.file_context} << "\n"
           << p << "override=" << int{core.tx_pictures_override} << "\n"
           << p << "insert=" << int{editor.insert} << "\n"
           << p << "help=" << editor.help << "\n"
           << p << "line=" << editor.line << "\n"
           << p << "column=" << editor.column << "\n"
           << p << "cursor=" << compose.cursor_x << "," << compose.cursor_y << "\n";
  for (size_t k = 1; k < table.size(); ++k) g_report << p << "table" << k << "=" << table[k] << "\n";
}

int run_list(Request& r) {
  using namespace vorda;
  reset_program_state();
  read_config();
  register_driver(config.bgidriver);
  load_last_saved();
  const uint8_t mode = static_cast<uint8_t>(r.mode >= 0 ? r.mode : config.startMenu);
  core.mode = mode;
  core.second_mode = static_cast<uint8_t>(r.second >= 0 ? r.second : mode);
  core.file_context = static_cast<uint8_t>(r.context);
  file_list_state.pattern = r.pattern;
  file_list_state.auto_select = r.auto_select;
  if (!r.key.empty()) core.key_ch = static_cast<uint8_t>(r.key[0]);
  const uint8_t list_mode = static_cast<uint8_t>(r.list_mode >= 0 ? r.list_mode : core.second_mode);
  ScriptTable& table = vorda::compose.script_text;
  if (r.calls < 0) r.calls = r.what == "transmit" ? 20 : 1;
  int n = 0;
  auto done = [&](const char* step) {
    record_call(++n, step, table);
    write_report(r);
  };
  const uint16_t start = static_cast<uint16_t>(r.start);
  try {
    if (r.what == "list") {
      for (int k = 1; k <= r.calls; ++k) {
        file_list(list_mode, table);
        done("list");
      }
    } else if (r.what == "catalog" || r.what == "generate") {
      core.file_context = 255;
      file_list(list_mode, table);
      core.file_context = static_cast<uint8_t>(r.context);
      const uint16_t from = r.start >= 0 ? start : static_cast<uint16_t>(list_cursor_index());
      if (r.what == "generate") {
        generate_view_files(from);
        done("generate");
      } else {
        open_graphics();
        for (int k = 1; k <= r.calls; ++k) {
          catalog_browser(from);
          done("catalog");
        }
      }
    } else if (r.what == "edit") {
      for (int k = 1; k <= r.calls; ++k) {
        edit_script();
        done("edit");
      }
    } else {
      // Scan 68 after the list or the catalog: a script to edit.
      auto edit_pending = [] { return core.key_ch == 0 && core.key_scan == kListEdit; };
      for (int k = 1; k <= r.calls; ++k) {
        file_list(list_mode, table);
        done("list");
        const uint16_t from = static_cast<uint16_t>(list_cursor_index());
        if (core.key_ch == 'V') {
          open_graphics();
          catalog_browser(from);
          done("catalog");
        } else if (core.key_ch == 'G') {
          generate_view_files(from);
          done("generate");
        } else if (!edit_pending()) {
          break;
        }
        if (edit_pending()) {
          edit_script();
          done("edit");
        }
        if (core.key_scan != scan::F1) break;
      }
    }
  } catch (const pc::Halt&) {
    write_report(r);
    throw;
  }
  write_report(r);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options = host::parse_options(
      argc, argv, "FILEPICK",
      "  --do=list|catalog|generate|transmit|edit  what to open (default list)\n"
      "  --start=N                       name_list index for catalog and generate\n"
      "  --context=N                     file_context the caller sets (default 1)\n"
      "  --pattern=P                     the caller's name pattern (default *.STX)\n"
      "  --mode=N, --second=N            current and second mode number\n"
      "  --list-mode=N                   the list's mode argument (default the second mode)\n"
      "  --calls=N                       calls in a row (default 1; transmit: 20 steps)\n"
      "  --auto-select                   the transmit screens' unattended repeat\n"
      "  --key=C                         the last key before the list (/ or -)\n"
      "  --dump-state FILE               what each call handed back\n",
      {"--do", "--start", "--context", "--pattern", "--mode", "--second", "--list-mode", "--calls", "--auto-select",
       "--key", "--dump-state", "FILE"});
  Request r;
  for (size_t i = 0; i < options.extra.size(); ++i) {
    const std::string& a = options.extra[i];
    std::string v;
    if (value_of(a, "--do", v)) {
      r.what = v;
    } else if (value_of(a, "--start", v)) {
      r.start = std::atoi(v.c_str());
    } else if (value_of(a, "--context", v)) {
      r.context = std::atoi(v.c_str());
    } else if (value_of(a, "--pattern", v)) {
      r.pattern = v;
    } else if (value_of(a, "--mode", v)) {
      r.mode = std::atoi(v.c_str());
    } else if (value_of(a, "--second", v)) {
      r.second = std::atoi(v.c_str());
    } else if (value_of(a, "--list-mode", v)) {
      r.list_mode = std::atoi(v.c_str());
    } else if (value_of(a, "--calls", v)) {
      r.calls = std::atoi(v.c_str());
    } else if (a == "--auto-select") {
      r.auto_select = true;
    } else if (value_of(a, "--key", v)) {
      r.key = v;
    } else if (value_of(a, "--dump-state", v)) {
      r.dump = v;
    } else if (a == "--dump-state" && i + 1 < options.extra.size()) {
      r.dump = options.extra[++i];
    } else {
      std::fprintf(stderr, "FILEPICK: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (r.what != "list" && r.what != "catalog" && r.what != "generate" && r.what != "transmit" && r.what != "edit") {
    std::fprintf(stderr, "FILEPICK: --do=%s is not list, catalog, generate, transmit or edit\n", r.what.c_str());
    return 2;
  }
  return host::run(options, nullptr, [&r] { return run_list(r); });
}
