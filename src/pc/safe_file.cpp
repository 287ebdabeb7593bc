#include "pc/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pc {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets: what open(…, 0666) would give under the umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool copy_content(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return ::lseek(to, 0, SEEK_SET) == 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// The folder's entry for the new name reaches the disk too, or a power cut
// could bring back the old file after all.
void flush_folder(const std::string& folder) {
  const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  ::fsync(d);
  ::close(d);
}

}  // namespace

SafeWrite::SafeWrite(SafeWrite&& other) noexcept { *this = std::move(other); }

SafeWrite& SafeWrite::operator=(SafeWrite&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = std::exchange(other.fd_, -1);
    direct_ = other.direct_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
  }
  return *this;
}

SafeWrite::~SafeWrite() { abandon(); }

bool SafeWrite::begin(const std::string& target, bool keep_content, std::string& error) {
  abandon();
  std::string path = target;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // A link is followed: its target is what gets replaced, the link stays.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
      }
      direct_ = true;
      target_ = path;
      return true;
    }
  }
  std::string temp = folder_of(path) + "/." + leaf_of(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  temp_ = temp;
  target_ = path;
  direct_ = false;
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : new_file_mode());
  if (exists && keep_content) {
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool copied = old >= 0 && copy_content(old, fd_);
    const int saved = errno;
    if (old >= 0) ::close(old);
    if (!copied) {
      error = std::strerror(saved);
      abandon();
      return false;
    }
  }
  return true;
}

bool SafeWrite::commit(std::string& error) {
  if (fd_ < 0) {
    error = std::strerror(EBADF);
    return false;
  }
  if (direct_) {
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
    error = std::strerror(errno);
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(temp_.c_str());
    return false;
  }
  flush_folder(folder_of(target_));
  temp_.clear();
  return true;
}

void SafeWrite::abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!direct_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool write_file_safely(const std::string& path, const std::string& bytes, std::string& error) {
  SafeWrite w;
  if (!w.begin(path, false, error)) return false;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(w.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return w.commit(error);
}

}  // namespace pc
