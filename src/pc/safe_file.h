// Files written whole or not at all.
//
// A replacement is written to a temporary file beside its target (a hidden
// name that no DOS listing shows), flushed to the disk and only then renamed
// over the target, so that a failure at any point (a full disk, a size
// limit, an I/O error, the program ended half-way) leaves the old file as it
// was and no half-written new one. Targets that are not regular files (a
// FIFO, /dev/null, a terminal) are written directly: they cannot be replaced.
#pragma once
#include <string>

namespace pc {

class SafeWrite {
 public:
  SafeWrite() = default;
  SafeWrite(const SafeWrite&) = delete;
  SafeWrite& operator=(const SafeWrite&) = delete;
  SafeWrite(SafeWrite&& other) noexcept;
  SafeWrite& operator=(SafeWrite&& other) noexcept;
  ~SafeWrite();  // abandons what was not committed

  // Starts writing `target` (a host path; a link is followed). With
  // keep_content the new file starts as a copy of the old one (a file opened
  // to be changed rather than rewritten). False and error on failure.
  bool begin(const std::string& target, bool keep_content, std::string& error);
  // The new file, open for reading and writing at offset 0.
  int fd() const { return fd_; }
  bool active() const { return fd_ >= 0; }
  // Flushes, renames over the target and flushes the folder. False and error
  // when any step fails; the old file is then untouched and the new one gone.
  bool commit(std::string& error);
  // Drops the new file; the old one stays.
  void abandon();

 private:
  int fd_ = -1;
  bool direct_ = false;   // the target is written in place (not a regular file)
  std::string target_;    // what the rename replaces
  std::string temp_;      // the file being written
};

// The whole of `bytes` as the new content of `path`, by the rule above.
bool write_file_safely(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace pc
