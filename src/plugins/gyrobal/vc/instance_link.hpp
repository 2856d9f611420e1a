// The link between Gyrobal instances of one user, also across processes: the shared record in
// the POSIX shared-memory object "/GyrobalShared-<uid><suffix>" (suffix from
// $GYROBAL_SHARED_SUFFIX, for tests), guarded by flock on a companion lock object so that a
// holder that dies releases it, and a thread that looks at the record every 50 ms and reports
// each field that another instance changed.
//
// Liveness: every instance holds a shared flock on the record object for its life. An instance
// that finds no other holder is the first live one and writes the defaults, so a record left
// behind by a crash is not trusted; the last one to leave removes the record object.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shared_record.hpp"

namespace gyrobal::vc {

class InstanceLink {
 public:
  // Called on the link thread, once per changed field; must only queue the event.
  using ChangeSink = std::function<void(SharedField)>;

  // Opens or creates the record. Null, with the reason in `why`, when the objects cannot be
  // used: not owned by this user, mode other than 0600, wrong size, no shared memory.
  static std::unique_ptr<InstanceLink> Open(std::string* why);
  // The object names for this user and suffix (with the leading slash).
  static std::string RecordName();
  static std::string LockName();

  ~InstanceLink();
  InstanceLink(const InstanceLink&) = delete;
  InstanceLink& operator=(const InstanceLink&) = delete;

  // True when this instance found no other live one and wrote the defaults.
  bool Creator() const { return creator_; }
  std::int32_t AttachNumber() const { return attach_; }

  // Starts the 50 ms watcher; the first look only takes the copy (no events).
  void Start(ChangeSink sink);
  void Stop();

  // A consistent copy of the record.
  SharedBytes Read() const;
  // Changes the record under the lock: `change` edits the bytes; the fields it touched are also
  // taken into this instance's copy, so this instance does not react to its own change.
  void Write(const std::function<void(SharedBytes&)>& change);
  // Flips a toggle in the record only: this instance reacts to it like every other.
  void Flip(SharedField toggle);

 private:
  InstanceLink() = default;
  void Loop();
  void Look();

  class FileLock;
  int recordFd_ = -1;
  int lockFd_ = -1;
  std::uint8_t* view_ = nullptr;
  bool creator_ = false;
  std::int32_t attach_ = 0;

  mutable std::mutex mutex_;  // the view, the copy and the flock within this process
  SharedBytes copy_{};
  ChangeSink sink_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace gyrobal::vc
