/*
 * Shares a fixed-size record among this user's instances through a POSIX shared-memory object,
 * with a second object used only as an flock for copying. Each live instance keeps a shared flock
 * on the record object; that is how Open and the destructor tell whether another instance is
 * alive. After Start, a thread compares the record with the local copy_ every 50 ms and passes
 * each changed field to the sink. Write puts the instance's own changes into copy_, so they are
 * not reported back to it. Flip leaves copy_ alone, so every instance, the flipping one included,
 * sees the toggle.
 */
#include "instance_link.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gyrobal::vc {
namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(50);

// Keeps only letters, digits, '_', '-' and '.', up to 64 of them. "a/b c" becomes "abc".
std::string Suffix() {
  const char* value = std::getenv("GYROBAL_SHARED_SUFFIX");
  std::string suffix;
  if (!value) return suffix;
  for (const char* c = value; *c && suffix.size() < 64; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '_' || *c == '-' || *c == '.';
    if (plain) suffix += *c;
  }
  return suffix;
}

std::string BaseName() {
  // The effective user ID is part of the name, so different users get different objects.
  return "/GyrobalShared-" + std::to_string(::geteuid()) + Suffix();
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Opens (creating when missing) an object of this user with mode 0600; checks an object that
// existed before opening it is used: a regular object of this user, mode 0600, and of
// `expectedSize` when that is not negative.
int OpenChecked(const std::string& name, long expectedSize, bool* created, std::string* why) {
  *created = false;
  // O_EXCL tells whether this call created the object, which decides whether it must be prepared
  // or checked.
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    *created = true;
    // shm_open's mode is reduced by the umask, so fchmod sets exactly 0600. A size is set only
    // when one is asked for; the lock object passes −1.
    if (::fchmod(fd, 0600) != 0 ||
        (expectedSize > 0 && ::ftruncate(fd, expectedSize) != 0)) {
      *why = Errno("cannot prepare " + name);
      ::close(fd);
      ::shm_unlink(name.c_str());
      // A half-prepared object is unlinked, so the next attempt creates it anew.
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST) {
    *why = Errno("cannot create " + name);
    return -1;
  }
  fd = ::shm_open(name.c_str(), O_RDWR, 0600);
  if (fd < 0) {
    *why = Errno("cannot open " + name);
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    *why = Errno("cannot inspect " + name);
  } else if (!S_ISREG(st.st_mode)) {
    *why = name + " is no shared-memory object";
  } else if (st.st_uid != ::geteuid()) {
    *why = name + " belongs to another user";
  } else if ((st.st_mode & 07777) != 0600) {
    *why = name + " has mode " + std::to_string(st.st_mode & 07777) + " (octal " +
           [&] {
             char text[8];
             // The mode is also printed in octal, so 0644 reads "420 (octal 644)".
             std::snprintf(text, sizeof text, "%o", st.st_mode & 07777);
             return std::string(text);
           }() + "), not 0600";
  } else if (expectedSize >= 0 && st.st_size != expectedSize) {
    *why = name + " holds " + std::to_string(st.st_size) + " bytes instead of " +
           std::to_string(expectedSize);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

// flock on the lock object, taken after the in-process mutex.
class InstanceLink::FileLock {
 public:
  // Retries when a signal interrupts the wait.
  explicit FileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

std::string InstanceLink::RecordName() { return BaseName(); }
std::string InstanceLink::LockName() { return BaseName() + ".lock"; }

std::unique_ptr<InstanceLink> InstanceLink::Open(std::string* why) {
  std::string reason;
  std::unique_ptr<InstanceLink> link(new InstanceLink());
  bool created = false;
  link->lockFd_ = OpenChecked(LockName(), -1, &created, &reason);
  if (link->lockFd_ < 0) {
    if (why) *why = reason;
    return nullptr;
  }
  // The lock is held across the rest of Open, so two instances that open at once cannot both
  // decide they are the creator.
  FileLock copying(link->lockFd_);
  link->recordFd_ = OpenChecked(RecordName(), kSharedRecordSize, &created, &reason);
  if (link->recordFd_ < 0) {
    if (why) *why = reason;
    return nullptr;
  }
  void* view = ::mmap(nullptr, kSharedRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                      link->recordFd_, 0);
  if (view == MAP_FAILED) {
    if (why) *why = Errno("cannot map " + RecordName());
    return nullptr;
  }
  link->view_ = static_cast<std::uint8_t*>(view);
  SharedBytes record;
  std::memcpy(record.data(), link->view_, kSharedRecordSize);
  // No other live holder: this is the first instance, whatever the record says.
  link->creator_ = ::flock(link->recordFd_, LOCK_EX | LOCK_NB) == 0;
  if (link->creator_) {
    WriteDefaults(record);
    link->attach_ = 0;
  } else {
    // A joining instance takes the next attach number and stores it back in the record.
    link->attach_ = ReadAttachCounter(record) + 1;
    WriteAttachCounter(record, link->attach_);
  }
  // The record is then downgraded to a shared lock, which marks this instance as live for the
  // others' checks.
  std::memcpy(link->view_, record.data(), kSharedRecordSize);
  ::flock(link->recordFd_, LOCK_SH);
  link->copy_ = record;
  return link;
}

InstanceLink::~InstanceLink() {
  // The thread is joined first, so Look never reads view_ after it is unmapped.
  Stop();
  if (lockFd_ >= 0 && recordFd_ >= 0) {
    // Dropping its own shared lock, then trying an exclusive one, succeeds only when no other
    // instance still holds the record. The lock object itself is not removed.
    FileLock copying(lockFd_);
    ::flock(recordFd_, LOCK_UN);
    // The last live instance removes the record; a later one starts from the defaults.
    if (::flock(recordFd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(RecordName().c_str());
  }
  if (view_) ::munmap(view_, kSharedRecordSize);
  if (recordFd_ >= 0) ::close(recordFd_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void InstanceLink::Start(ChangeSink sink) {
  // A second Start does nothing. The copy is refreshed under the lock, so changes made before
  // Start are not reported.
  if (running_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    FileLock copying(lockFd_);
    std::memcpy(copy_.data(), view_, kSharedRecordSize);
    sink_ = std::move(sink);
  }
  thread_ = std::thread([this] { Loop(); });
}

void InstanceLink::Stop() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) thread_.join();
}

void InstanceLink::Loop() {
  while (running_) {
    try {
      Look();
    } catch (...) {
      // A failing sink must not end the link; the next look goes on.
    }
    // The 50 ms wait is split into five 10 ms sleeps, so Stop waits at most about 10 ms after a
    // look.
    for (int i = 0; i < 5 && running_; ++i) std::this_thread::sleep_for(kLookInterval / 5);
  }
}

void InstanceLink::Look() {
  std::vector<SharedField> changed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    SharedBytes now;
    {
      FileLock copying(lockFd_);
      std::memcpy(now.data(), view_, kSharedRecordSize);
    }
    for (int f = 0; f < kSharedFieldCount; ++f) {
      const auto field = static_cast<SharedField>(f);
      const FieldBytes at = BytesOf(field);
      if (std::memcmp(now.data() + at.offset, copy_.data() + at.offset, at.size) != 0) {
        std::memcpy(copy_.data() + at.offset, now.data() + at.offset, at.size);
        changed.push_back(field);
      }
    }
  }
  // The sink is called after mutex_ is released, so it may call Read or Write without a deadlock
  // on the same mutex.
  for (SharedField field : changed) sink_(field);
}

SharedBytes InstanceLink::Read() const {
  std::lock_guard<std::mutex> guard(mutex_);
  FileLock copying(lockFd_);
  SharedBytes record;
  std::memcpy(record.data(), view_, kSharedRecordSize);
  return record;
}

// `change` works on a private copy. Fields it altered go into copy_, so the next Look does not
// report them as changes. The whole record is then written back.
void InstanceLink::Write(const std::function<void(SharedBytes&)>& change) {
  std::lock_guard<std::mutex> guard(mutex_);
  FileLock copying(lockFd_);
  SharedBytes record;
  std::memcpy(record.data(), view_, kSharedRecordSize);
  const SharedBytes before = record;
  change(record);
  for (int f = 0; f < kSharedFieldCount; ++f) {
    const FieldBytes at = BytesOf(static_cast<SharedField>(f));
    if (std::memcmp(record.data() + at.offset, before.data() + at.offset, at.size) != 0) {
      std::memcpy(copy_.data() + at.offset, record.data() + at.offset, at.size);
    }
  }
  std::memcpy(view_, record.data(), kSharedRecordSize);
}

void InstanceLink::Flip(SharedField toggle) {
  std::lock_guard<std::mutex> guard(mutex_);
  FileLock copying(lockFd_);
  // Inverts the lowest bit of the field's first byte. copy_ is unchanged, so this instance's own
  // Look also reports the field.
  view_[BytesOf(toggle).offset] ^= 1;
}

}  // namespace gyrobal::vc
