// The user-mode side of the I/O manager: a handle on a device stack and the requests a client
// program sends through it (open, device I/O control, close).
#pragma once

#include <memory>
#include <string>

#include "wdm.hpp"

namespace wdm {

class UserHandle {
 public:
  // Opens the stack whose enabled device interface has this symbolic link.
  static NTSTATUS Open(const std::string& symbolic_link, std::unique_ptr<UserHandle>* handle);
  // Opens the stack above a PDO without going through an interface.
  static NTSTATUS OpenStack(DEVICE_OBJECT* pdo, std::unique_ptr<UserHandle>* handle);
  ~UserHandle();
  UserHandle(const UserHandle&) = delete;
  UserHandle& operator=(const UserHandle&) = delete;

  // Sends a device I/O control request and waits for it. `returned` receives the length the
  // driver reported (what reaches the output buffer).
  NTSTATUS DeviceIoControl(ULONG code, const void* input, ULONG input_length, void* output,
                           ULONG output_length, ULONG* returned = nullptr);
  // Sends the close request now; the destructor does it otherwise.
  NTSTATUS Close();

 private:
  explicit UserHandle(DEVICE_OBJECT* device) : device_(device) {}
  NTSTATUS Send(UCHAR major);

  DEVICE_OBJECT* device_;
  bool open_ = true;
};

}  // namespace wdm
