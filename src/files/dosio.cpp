#include "files/dosio.h"

#include "pc/dos.h"

namespace vorda::dosio {

namespace dos = pc::dos;

int open_read(const std::string& name) {
  int handle = -1;
  int rc = dos::open(name, dos::OpenMode::read, handle);
  if (rc == 2 || rc == 3) return -1;
  if (rc != 0) dos::runtime_error(rc);
  return handle;
}

int create_file(const std::string& name) {
  int handle = -1;
  int rc = dos::create(name, handle);
  if (rc != 0) dos::runtime_error(rc);
  return handle;
}

void close_file(int handle) {
  int rc = dos::close(handle);
  if (rc != 0) dos::runtime_error(rc);
}

uint32_t read_some(int handle, void* buffer, uint32_t count) {
  uint32_t done = 0;
  int rc = dos::read(handle, buffer, count, done);
  if (rc != 0) dos::runtime_error(rc);
  return done;
}

void write_all(int handle, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  int rc = dos::write(handle, buffer, count, done);
  if (rc != 0) dos::runtime_error(rc);
  // A short write means the disk is full; pretending otherwise would leave
  // a picture that silently lacks its last rows.
  if (done != count) dos::runtime_error(kDiskWriteError);
}

void seek_to(int handle, uint32_t position) {
  uint32_t at = 0;
  int rc = dos::seek(handle, position, dos::SeekFrom::start, at);
  if (rc != 0) dos::runtime_error(rc);
}

uint32_t position_of(int handle) {
  uint32_t at = 0;
  int rc = dos::seek(handle, 0, dos::SeekFrom::current, at);
  if (rc != 0) dos::runtime_error(rc);
  return at;
}

uint32_t size_of(int handle) {
  uint32_t size = 0;
  int rc = dos::file_size(handle, size);
  if (rc != 0) dos::runtime_error(rc);
  return size;
}

void rename_file(const std::string& old_name, const std::string& new_name) {
  int rc = dos::rename(old_name, new_name);
  if (rc != 0) dos::runtime_error(rc);
}

void erase_file(const std::string& name) {
  int rc = dos::erase(name);
  if (rc != 0) dos::runtime_error(rc);
}

bool open_text(TextReader& reader, const std::string& name) {
  reader = TextReader{};
  reader.handle = open_read(name);
  return reader.handle >= 0;
}

namespace {

// -1 at the end of the text.
int next_byte(TextReader& r) {
  if (r.at_end) return -1;
  if (r.next == r.fill) {
    r.fill = read_some(r.handle, r.buffer, sizeof r.buffer);
    r.next = 0;
    if (r.fill == 0) {
      r.at_end = true;
      return -1;
    }
  }
  uint8_t c = r.buffer[r.next++];
  if (c == 0x1A) {
    r.at_end = true;
    return -1;
  }
  return c;
}

int peek_byte(TextReader& r) {
  int c = next_byte(r);
  if (c >= 0) --r.next;  // the byte is still in the buffer
  return c;
}

}  // namespace

bool read_line(TextReader& reader, std::string& line, size_t max_length) {
  line.clear();
  if (reader.handle < 0) return false;
  int c = next_byte(reader);
  if (c < 0) return false;
  while (c >= 0 && c != '\r' && c != '\n') {
    if (line.size() < max_length) line.push_back(static_cast<char>(c));
    c = next_byte(reader);
  }
  if (c == '\r' && peek_byte(reader) == '\n') next_byte(reader);
  return true;
}

void close_text(TextReader& reader) {
  if (reader.handle >= 0) close_file(reader.handle);
  reader.handle = -1;
}

void write_text_line(int handle, const std::string& line) {
  std::string out = line + "\r\n";
  write_all(handle, out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace vorda::dosio
