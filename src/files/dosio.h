// Thin checked wrappers over the virtual PC's DOS file services.
//
// Every file call of the picture code is tested at once; a failure the
// caller did not plan for ends the program with the run-time error report,
// as the old run-time did. Only "open for reading" reports a missing file
// back, because most readers treat that as "nothing to do".
#pragma once
#include <cstdint>
#include <string>

namespace vorda::dosio {

// DOS run-time codes used for short transfers.
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;

// Handle, or -1 when the file (or its path) does not exist.
int open_read(const std::string& name);
int create_file(const std::string& name);  // truncates an existing file
void close_file(int handle);
// Reads up to count bytes; returns how many arrived (fewer only at the end).
uint32_t read_some(int handle, void* buffer, uint32_t count);
void write_all(int handle, const void* buffer, uint32_t count);
void seek_to(int handle, uint32_t position);
uint32_t position_of(int handle);
uint32_t size_of(int handle);
void rename_file(const std::string& old_name, const std::string& new_name);
void erase_file(const std::string& name);

// Buffered reading of a text file line by line. Lines end with CR LF, LF or
// CR; a ^Z ends the text as it did for DOS editors.
struct TextReader {
  int handle = -1;
  uint8_t buffer[512] = {};
  uint32_t fill = 0;
  uint32_t next = 0;
  bool at_end = false;
};
bool open_text(TextReader& reader, const std::string& name);  // false when missing
// Next line without its end; false at the end of the text. Lines longer
// than max_length are cut, the rest of the line is skipped.
bool read_line(TextReader& reader, std::string& line, size_t max_length = 255);
void close_text(TextReader& reader);

// Writes the lines, each ended with CR LF.
void write_text_line(int handle, const std::string& line);

}  // namespace vorda::dosio
