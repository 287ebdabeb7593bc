#include "run/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace run_test {

fs::path binary_dir() { return STATION_BINARY_DIR; }
fs::path source_dir() { return STATION_SOURCE_DIR; }

vorda::Config station_config() {
  vorda::Config c = vorda::setup_defaults();
  c.bgidriver = "VGA32K";
  c.Grafmode = 4;
  c.call = "OZ9TST";
  c.modemtype = 1;
  c.Base = 0x378;
  c.startMenu = 4;
  return c;
}

Folder::~Folder() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// Starts the program with its output in log; returns its exit code, or -1
// when it had to be killed.
int execute(const std::vector<std::string>& argv, const fs::path& log, double timeout,
            const std::string& stdin_path, const std::map<std::string, std::string>& env,
            long file_size_limit) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out) ::dup2(::fileno(stdout), 2);
    if (!stdin_path.empty()) {
      const int in = ::open(stdin_path.c_str(), O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0) ::_exit(126);
      ::close(in);
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("execv");
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string Result::file(const std::string& name) const {
  fs::path p = drive / name;
  return fs::exists(p) ? slurp(p) : std::string();
}

Result run_program(const RunSpec& run) {
  std::string tmpl = (fs::temp_directory_path() / "station_run_XXXXXX").string();
  Result r;
  if (!::mkdtemp(tmpl.data())) return r;
  r.folder = std::make_shared<Folder>(tmpl);
  const fs::path base = r.folder->path;
  r.drive = base / "c";
  fs::create_directories(r.drive);

  if (run.config) {
    const std::vector<uint8_t> bytes = vorda::encode_config(*run.config);
    spill(r.drive / vorda::kConfigFileName, std::string(bytes.begin(), bytes.end()));
    // The setup program copies NAME.Bn to NAME.BGI; the runs take ours from drivers/.
    if (run.driver_file && !run.config->bgidriver.empty()) {
      for (const auto& e : fs::directory_iterator(source_dir() / "drivers")) {
        if (e.path().stem() == run.config->bgidriver) {
          fs::copy_file(e.path(), r.drive / (run.config->bgidriver + ".BGI"),
                        fs::copy_options::overwrite_existing);
          break;
        }
      }
    }
  }
  for (const auto& [name, content] : run.files) {
    fs::create_directories((r.drive / name).parent_path());
    spill(r.drive / name, content);
  }

  std::vector<std::string> argv = {(binary_dir() / run.program).string(), "--headless",
                                   "--drive",
                                   "C=" + (run.drive_dir.empty() ? r.drive.string() : run.drive_dir)};
  if (!run.keys.empty()) {
    std::string script;
    for (const auto& line : run.keys) script += line + "\n";
    spill(base / "keys.txt", script);
    argv.insert(argv.end(), {"--keys", (base / "keys.txt").string()});
  }
  r.screenshot = base / "screen.bmp";
  argv.insert(argv.end(), {"--screenshot", r.screenshot.string()});
  const fs::path dump = base / "state.txt";
  if (run.dump_state) argv.insert(argv.end(), {"--dump-state", dump.string()});
  argv.insert(argv.end(), run.args.begin(), run.args.end());

  r.exit_code = execute(argv, base / "output.txt", run.timeout_seconds, run.stdin_path, run.env,
                        run.file_size_limit);
  r.output = slurp(base / "output.txt");
  r.screen_text = slurp(base / "screen.bmp.txt");
  std::istringstream lines(slurp(dump));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) r.state[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return r;
}

}  // namespace run_test
