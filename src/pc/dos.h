// DOS file services of the virtual PC.
//
// DOS names (drive letter, backslashes, 8.3, any case) are mapped to host
// paths through a drive table. A name never reaches outside the host folder
// its drive maps to: "..", absolute host paths and links that leave it are
// refused like a missing file. Every call returns a DOS error code
// (0 = success, 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, 12 invalid access mode, 15 invalid
// drive, 16 attempt to remove the current directory, 17 not the same drive,
// 18 no more files, 25 seek outside 0..4 GiB; a host read or write failure,
// a full disk included, gives the old run-time's 100 disk read error or
// 101 disk write error, with the bytes done so far in `done`);
// callers follow the program-wide rule and end the program with
// runtime_error() where a Part names no handling of its own.
#pragma once
#include <cstdint>
#include <string>

namespace pc::dos {

// --drive L=DIR. By default C: is the working directory and the current drive.
void map_drive(char letter, const std::string& host_dir);
void set_current_drive(char letter);
char current_drive();
// Resolves a DOS name to a host path; empty when refused or the drive is unmapped.
std::string host_path(const std::string& dos_name);
void reset();  // back to the default drive table, all files closed
// Files are written safely: a handle that writes (create, or open for write
// or read/write, appends included) writes a new file beside the old one,
// which replaces the old only when the handle is closed (flushed, then
// renamed over it; a failure there gives 101). Until then other handles and
// listings see the old file (or none). A run-time error and a reset drop
// every file still open for writing, so that nothing half-written is left.
void abandon_open_files();

// File attributes.
inline constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04,
                         kVolume = 0x08, kDirectory = 0x10, kArchive = 0x20,
                         kAnyFile = 0x3F;

// Directory search (FindFirst/FindNext). Patterns with * and ? as DOS
// matches them ("*.BMP", "-SNAP-*.BMP", "*.ST!", "*.*"); names come back in
// upper case; host names that are not valid 8.3 names are not listed.
struct SearchRec {
  std::string name;      // "PIC001.BMP"
  uint8_t attr = 0;
  uint32_t time = 0;     // DOS packed date (high word) and time (low word)
  uint32_t size = 0;
  // Search state.
  std::string dir_host;
  std::string pattern;
  uint8_t want_attr = 0;
  size_t next_index = 0;   // entries handed out so far
  std::string last_name;   // find_next resumes after this name
  std::string root_host;   // the drive's folder: links found must stay inside
};
int find_first(const std::string& pattern, uint8_t attr, SearchRec& rec);
int find_next(SearchRec& rec);

// Handles.
enum class OpenMode : uint8_t { read = 0, write = 1, read_write = 2 };
int open(const std::string& name, OpenMode mode, int& handle);
int create(const std::string& name, int& handle);  // truncates an existing file
int close(int handle);
int discard(int handle);  // closes without keeping what the handle wrote
int read(int handle, void* buffer, uint32_t count, uint32_t& done);
int write(int handle, const void* buffer, uint32_t count, uint32_t& done);
enum class SeekFrom : uint8_t { start = 0, current = 1, end = 2 };
int seek(int handle, int64_t offset, SeekFrom from, uint32_t& position);
int file_size(int handle, uint32_t& size);
int truncate(int handle);  // cut at the current position
int get_file_time(int handle, uint32_t& packed);
int set_file_time(int handle, uint32_t packed);

// Names.
int rename(const std::string& old_name, const std::string& new_name);
int erase(const std::string& name);
int make_directory(const std::string& name);
int remove_directory(const std::string& name);
int change_directory(const std::string& name);
std::string current_directory(char drive = 0);  // "C:\" form
bool exists(const std::string& name);           // a file (not a directory)
int get_attributes(const std::string& name, uint8_t& attr);

// Free space of a drive in bytes (0 = current, 1 = A:, 3 = C: ...); -1 for a
// drive that is not mapped.
int64_t disk_free(uint8_t drive);

// Packed DOS file time: bits 25..31 year − 1980, 21..24 month, 16..20 day,
// 11..15 hour, 5..10 minute, 0..4 second / 2.
uint32_t pack_time(int year, int month, int day, int hour, int minute, int second);
void unpack_time(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                 int& second);

// The DOS date and time. Setting them moves the virtual PC's clock offset
// (shared with the battery-backed clock), never the host's clock.
struct Date { int year, month, day, weekday; };
struct Time { int hour, minute, second, hundredths; };
Date get_date();
Time get_time();
int set_date(int year, int month, int day);
int set_time(int hour, int minute, int second, int hundredths);

// The old run-time's report for a failed file operation (and the heap and
// other run-time errors): prints "Runtime error NNN at XXXX:YYYY." on the
// text screen and standard error, then ends the program with that code.
[[noreturn]] void runtime_error(int code);

}  // namespace pc::dos
