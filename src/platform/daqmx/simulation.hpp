// The simulated cards and tasks behind the library, guarded by one mutex. Every exported call
// runs its body through Simulation::call, which applies injected statuses and records the
// extended error text of the calling thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "daqmx.h"

namespace daqmx {

inline constexpr double kMinVolts = -10.0;
inline constexpr double kMaxVolts = 10.0;
inline constexpr double kLsb = 20.0 / 65535.0;

// 16-bit code of a voltage within ±10 V, and the voltage a code stands for.
std::uint16_t voltsToCode(double volts);
double codeToVolts(std::uint16_t code);

struct Output {
  std::uint16_t code = 0;
  std::uint32_t writes = 0;
  DAQmxTaskHandle owner = 0;
};

struct Card {
  std::uint64_t id = 0;  // unique per plug-in; a re-added name gets a new id
  std::string name;
  std::string productType;
  std::uint32_t serial = 0;
  std::vector<Output> outputs;
  bool failNextProductRead = false;
  std::uint32_t resets = 0;
};

struct Channel {
  std::uint64_t cardId = 0;
  int index = 0;
  double minVal = kMinVolts;
  double maxVal = kMaxVolts;
  std::string name;
};

enum class TaskState { Stopped, Running, Aborted };

struct Task {
  std::string name;
  std::vector<Channel> channels;
  TaskState state = TaskState::Stopped;
};

struct Injection {
  std::int32_t status = 0;
  std::int32_t remaining = 0;
};

// One physical output named by a channel text.
struct PhysicalOutput {
  std::string device;
  int index = 0;
};

// Parses "Dev1/ao0", "/Dev1/ao0", "Dev1/ao0:3" and comma-separated lists of them.
// Answers false for text that cannot be read.
bool parsePhysicalChannels(const std::string& text, std::vector<PhysicalOutput>& out);

// Copies `text` into a caller buffer: always terminated, truncated to size - 1 characters.
std::int32_t copyText(const std::string& text, char* buffer, std::uint32_t size);

// The fixed text of a status code.
std::string statusText(std::int32_t status);

class Simulation {
 public:
  static Simulation& instance();

  // Runs `body` under the lock, after applying an injected status for `function`.
  // `body` answers a status and may set `detail` for the extended error text.
  template <typename Body>
  std::int32_t call(const char* function, Body&& body, bool record = true) {
    std::string detail;
    std::int32_t status = 0;
    {
      std::lock_guard lock(mutex_);
      std::int32_t injected = takeInjection(function);
      if (injected < 0) {
        status = injected;
        detail = "injected by the simulation";
      } else {
        status = body(detail);
        if (injected > 0 && status >= 0) status = injected;
      }
    }
    if (record && status != 0) recordError(function, status, detail);
    return status;
  }

  // Helpers for bodies (the lock is held).
  Card* findCard(const std::string& name);
  Card* findCard(std::uint64_t id);
  Task* findTask(DAQmxTaskHandle handle);

  void resetAll();
  // resetAll, then the default lab's cards (what the library holds when it is loaded).
  void loadDefaultCards();
  std::int32_t addCard(const std::string& name, const std::string& productType, int aoCount,
                       std::uint32_t serial);
  std::int32_t removeCard(const std::string& name);
  std::int32_t inject(const std::string& function, std::int32_t status, std::int32_t calls);
  void resetDevice(Card& card);

  std::int32_t createTask(const std::string& name, DAQmxTaskHandle& handle);
  std::int32_t clearTask(DAQmxTaskHandle handle);
  std::int32_t addVoltageChannels(Task& task, DAQmxTaskHandle handle, const std::string& physical,
                                  const std::string& name, double minVal, double maxVal,
                                  std::string& detail);
  std::int32_t write(Task& task, bool autoStart, const double* values, std::string& detail);
  // DAQMX_ERR_DEVICE_REMOVED when a card of the task is gone, else 0.
  std::int32_t checkCards(const Task& task, std::string& detail);

  std::vector<std::unique_ptr<Card>>& cards() { return cards_; }
  std::map<DAQmxTaskHandle, Task>& tasks() { return tasks_; }
  std::mutex& mutex() { return mutex_; }

  static std::string lastError();

 private:
  Simulation();

  std::int32_t takeInjection(const char* function);
  static void recordError(const char* function, std::int32_t status, const std::string& detail);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Card>> cards_;  // in plug-in order
  std::map<DAQmxTaskHandle, Task> tasks_;
  std::map<std::string, Injection> injections_;
  DAQmxTaskHandle nextTask_ = 1;
  std::uint64_t nextCardId_ = 1;
  std::uint32_t unnamedTasks_ = 0;
};

}  // namespace daqmx
