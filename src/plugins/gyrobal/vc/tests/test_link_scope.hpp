// Per test: a shared record of its own (GYROBAL_SHARED_SUFFIX from a prefix, the process and the
// test's name) and a scripted message service; both are removed again when the scope ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/message_service.hpp"
#include "instance_link.hpp"
#include "suite_runtime.hpp"

namespace gyrobal::vc {

class TestLinkScope {
 public:
  explicit TestLinkScope(const std::string& prefix)
      : messages(std::make_shared<common::ScriptedMessageService>()) {
    const std::string suffix = prefix + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ::setenv("GYROBAL_SHARED_SUFFIX", suffix.c_str(), 1);
    runtime::InstallMessageService(messages);
  }
  ~TestLinkScope() {
    ::shm_unlink(InstanceLink::RecordName().c_str());
    ::shm_unlink(InstanceLink::LockName().c_str());
    runtime::InstallMessageService(nullptr);
  }
  TestLinkScope(const TestLinkScope&) = delete;
  TestLinkScope& operator=(const TestLinkScope&) = delete;

  const std::shared_ptr<common::ScriptedMessageService> messages;
};

}  // namespace gyrobal::vc
