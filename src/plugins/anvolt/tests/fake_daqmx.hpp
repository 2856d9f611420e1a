// An in-process NI-DAQmx for the core tests: cards with names and product types, tasks with
// their channels, the last values written, and statuses a test can inject per function.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "daqmx_binding.hpp"

namespace anvolt::testing {

struct FakeCard {
  std::string name;
  std::string product;
  bool failProductRead = false;
  int resets = 0;
  std::vector<double> outputs = std::vector<double>(64, 0.0);
  int writes = 0;
};

struct FakeTask {
  std::vector<std::string> physical;
  std::vector<std::string> names;
  bool stopped = false;
};

struct FakeDaqmx {
  std::vector<FakeCard> cards;
  std::map<TaskHandle, FakeTask> tasks;  // tasks not cleared
  TaskHandle nextTask = 1;
  std::map<std::string, std::int32_t> inject;  // function name → status of every call
  std::vector<std::string> calls;              // function names in call order
  std::vector<std::string> creates;            // CreateAOVoltageChan: physical|name|min|max|units
  std::vector<double> lastArray;               // the 32 doubles of the last write

  FakeCard* Card(const std::string& name);
  static FakeDaqmx& Get();
  static void Reset();
  static const DaqmxApi* Api();
};

}  // namespace anvolt::testing
