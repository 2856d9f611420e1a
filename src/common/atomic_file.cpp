/*
 * Replaces a file's whole contents through a temporary file created beside it and renamed over it,
 * and reads a file back whole; both raise FileWriteError with the errno text. WriteFileAtomically
 * copies the old permission bits onto the temporary file, then writes, syncs and closes it before
 * the rename, so the target holds either the old or the new bytes.
 */
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

[[noreturn]] void Fail(std::string_view action, const std::filesystem::path& path) {
  throw FileWriteError("Cannot " + std::string(action) + " '" + path.string() +
                       "': " + std::strerror(errno));
}

// Loops because write may take fewer bytes than asked; an EINTR retry resends the same remaining
// slice, and false leaves errno from the failing call.
bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail("create a temporary file for", path);
  struct stat st {};
  // Only the permission bits of an existing target carry over, e.g. mode 0100600 gives 0600; a
  // target that stat cannot find gets 0644.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, contents) && ::fsync(fd) == 0;
  // close may overwrite errno, so the write error is kept to be reported instead.
  const int saved_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (!written) errno = saved_errno;
    const int reason = errno;
    ::unlink(temp.c_str());
    errno = reason;
    Fail("write", path);
  }
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Fail("read", path);
  }
  std::string contents;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      ::close(fd);
      errno = reason;
      Fail("read", path);
    }
    contents.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

}  // namespace common
