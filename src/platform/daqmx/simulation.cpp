/*
 * Holds the one simulation of the process: a list of cards, each owning outputs with a 16-bit
 * code, a write count and an owning task handle, plus a table of tasks keyed by handle and a table
 * of pending status injections per exported name. Tasks refer to outputs by card id and index, not
 * by pointer, so a removed card is noticed simply because its id no longer resolves. A card added
 * again under an old name gets a fresh id and never matches the old tasks. addCard, removeCard,
 * inject and resetAll take mutex_ themselves, while the finders and the task, channel, reset and
 * write members do not, so their callers must already hold it. Free helpers parse physical channel
 * lists, convert between volts and codes, copy text into caller buffers and keep the last error
 * text for each thread.
 */
#include "simulation.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "daqmx_entry_names.hpp"

namespace daqmx {
namespace {

// The text is per thread, so failures on one thread never overwrite the text another thread will
// read. It stays empty until recordError runs on that thread.
thread_local std::string t_lastError;

// Only spaces and tabs are trimmed; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Accepts 1 to 4 decimal digits, so the largest index is 9999 and the sum cannot overflow. On
// failure `value` may hold a partial number, which callers ignore.
bool parseIndex(const std::string& s, int& value) {
  if (s.empty() || s.size() > 4) return false;
  value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// %g keeps texts short, e.g. 10.5 gives "10.5" and 0.0000001 gives "1e-07".
std::string formatVolts(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// Volts are clamped to the output range first, so e.g. +12 V maps to the top code. The second
// clamp keeps the rounded result within 0 .. 65535 before narrowing.
std::uint16_t voltsToCode(double volts) {
  double clamped = std::clamp(volts, kMinVolts, kMaxVolts);
  long code = std::lround((clamped - kMinVolts) / kLsb);
  return static_cast<std::uint16_t>(std::clamp(code, 0L, 65535L));
}

// This is the inverse without rounding, so DAQmxSim_GetOutput reports the exact voltage that a
// code stands for.
double codeToVolts(std::uint16_t code) { return kMinVolts + code * kLsb; }

// Splits a list like " /Dev1/ao0:2, Dev2/AO5" at commas. Each item is trimmed and may start with
// '/'. It must read device "/" "ao" index or "ao" first:last, with "ao" in any case. That example
// gives Dev1 outputs 0, 1, 2 and Dev2 output 5. An empty item, as after a trailing comma, has no
// slash and fails the whole list.
bool parsePhysicalChannels(const std::string& text, std::vector<PhysicalOutput>& out) {
  std::vector<PhysicalOutput> result;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string item = trim(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start));
    if (!item.empty() && item.front() == '/') item.erase(0, 1);
    std::size_t slash = item.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    std::string device = item.substr(0, slash);
    std::string rest = item.substr(slash + 1);
    // At least one character must follow "ao", so "Dev1/ao" alone is rejected.
    if (rest.size() < 3 || std::tolower(static_cast<unsigned char>(rest[0])) != 'a' ||
        std::tolower(static_cast<unsigned char>(rest[1])) != 'o')
      return false;
    rest.erase(0, 2);
    int first = 0;
    int last = 0;
    std::size_t colon = rest.find(':');
    if (colon == std::string::npos) {
      if (!parseIndex(rest, first)) return false;
      last = first;
    } else if (!parseIndex(rest.substr(0, colon), first) ||
               !parseIndex(rest.substr(colon + 1), last)) {
      return false;
    }
    // A descending range runs backwards, e.g. "ao3:1" gives 3, 2, 1 in that order, and that order
    // becomes the order of the task's channels.
    int step = last >= first ? 1 : -1;
    for (int i = first;; i += step) {
      result.push_back({device, i});
      if (i == last) break;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Results are built in a local vector, so `out` is replaced only when every item parsed.
  out = std::move(result);
  return true;
}

// A null buffer or a size of 0 leaves nothing written. Otherwise at most size-1 characters plus
// the terminator are stored: "Dev1, Dev2" into 8 bytes gives "Dev1, D" and the truncation warning,
// while 11 bytes hold it all and succeed.
std::int32_t copyText(const std::string& text, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return DAQMX_ERR_BUFFER_TOO_SMALL;
  std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n < text.size() ? DAQMX_WARN_TEXT_TRUNCATED : DAQMX_SUCCESS;
}

// The texts describe the simulated card's limits, e.g. the fixed -10 V to +10 V range.
std::string statusText(std::int32_t status) {
  switch (status) {
    case DAQMX_SUCCESS: return "No error.";
    case DAQMX_ERR_NULL_POINTER: return "A required argument is missing.";
    case DAQMX_ERR_INVALID_TASK: return "The task does not exist or has been cleared.";
    case DAQMX_ERR_NO_SUCH_DEVICE: return "The device is not present in the system.";
    case DAQMX_ERR_INVALID_CHANNEL: return "The physical channel name is not valid.";
    case DAQMX_ERR_CHANNEL_NOT_ON_DEVICE:
      return "The physical channel does not exist on this device.";
    case DAQMX_ERR_INVALID_RANGE:
      return "The minimum and maximum values are outside the output range of -10 V to +10 V.";
    case DAQMX_ERR_INVALID_UNITS: return "The units are not supported; use volts.";
    case DAQMX_ERR_RESOURCE_RESERVED:
      return "The physical channel is already in use by a task.";
    case DAQMX_ERR_VALUE_OUT_OF_RANGE:
      return "A value to write is outside the range of its channel.";
    case DAQMX_ERR_TASK_ABORTED: return "The task was aborted because its device was reset.";
    case DAQMX_ERR_DEVICE_REMOVED: return "The device of the task has been removed.";
    case DAQMX_ERR_NOT_SUPPORTED: return "The function is not supported by the simulated card.";
    case DAQMX_ERR_BUFFER_TOO_SMALL: return "The text buffer is missing or has no room.";
    case DAQMX_ERR_INVALID_ARGUMENT: return "An argument has a value that is not supported.";
    case DAQMX_ERR_NO_CHANNELS: return "The task has no channels.";
    case DAQMX_ERR_DUPLICATE_TASK_NAME: return "A task of that name already exists.";
    case DAQMX_ERR_TASK_NOT_RUNNING:
      return "The task is not running and the write does not start it.";
    case DAQMX_ERR_TASK_RUNNING: return "Channels cannot be added to a running task.";
    case DAQMX_ERR_READ_FAILED: return "The device did not answer the property read.";
    case DAQMX_WARN_TEXT_TRUNCATED: return "The text was truncated to fit the buffer.";
    default:
      return (status < 0 ? "Unknown error " : "Unknown warning ") + std::to_string(status) +
             ".";
  }
}

// Building the singleton loads the default lab, so the library starts with its two cards.
Simulation::Simulation() { loadDefaultCards(); }

// As a function-local static, the simulation is created on first use, and C++ makes that first
// construction thread-safe.
Simulation& Simulation::instance() {
  static Simulation sim;
  return sim;
}

std::string Simulation::lastError() { return t_lastError; }

// Gives e.g. "DAQmxStartTask: status N: The task has no channels." with " (detail)" added only
// when a detail was set.
void Simulation::recordError(const char* function, std::int32_t status,
                             const std::string& detail) {
  t_lastError = std::string(function) + ": status " + std::to_string(status) + ": " +
                statusText(status);
  if (!detail.empty()) t_lastError += " (" + detail + ")";
}

// Returns 0 when nothing is injected for the name. Otherwise each call uses up one of the
// remaining calls: an injection made for 2 calls answers twice and is erased on the second.
std::int32_t Simulation::takeInjection(const char* function) {
  auto it = injections_.find(function);
  if (it == injections_.end()) return 0;
  std::int32_t status = it->second.status;
  if (--it->second.remaining <= 0) injections_.erase(it);
  return status;
}

Card* Simulation::findCard(const std::string& name) {
  for (auto& c : cards_)
    if (c->name == name) return c.get();
  return nullptr;
}

// Lookup by id is how tasks find their cards, so a card removed and added again under the same
// name is not found for the old channels.
Card* Simulation::findCard(std::uint64_t id) {
  for (auto& c : cards_)
    if (c->id == id) return c.get();
  return nullptr;
}

Task* Simulation::findTask(DAQmxTaskHandle handle) {
  auto it = tasks_.find(handle);
  return it == tasks_.end() ? nullptr : &it->second;
}

// Every card, task and injection is dropped, handles restart at 1 and unnamed task numbering
// restarts at 0.
void Simulation::resetAll() {
  std::lock_guard lock(mutex_);
  cards_.clear();
  tasks_.clear();
  injections_.clear();
  nextTask_ = 1;
  unnamedTasks_ = 0;
  // Card ids keep counting so that no channel could ever match a card of a former run.
}

// The lab's cards: one M-series board with four outputs and one analog-output board with
// eight, so that the card page offers a choice and both output counts can be tried.
void Simulation::loadDefaultCards() {
  // resetAll and each addCard lock on their own, so this must run without mutex_ held.
  resetAll();
  addCard("Dev1", "PCI-6229", 4, 0x01A2B3C4);
  addCard("Dev2", "PCI-6733", 8, 0x01A2B3C5);
}

std::int32_t Simulation::addCard(const std::string& name, const std::string& productType,
                                 int aoCount, std::uint32_t serial) {
  // The name checks match the rules in daqmx_sim.h, with tabs also refused. These checks need no
  // shared state and run before locking.
  if (name.empty() || name.size() > 63 || name.find_first_of(",/: \t") != std::string::npos ||
      aoCount < 0 || aoCount > 64)
    return DAQMX_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  // The duplicate test runs under the lock, so two concurrent adds of one name cannot both
  // succeed.
  if (findCard(name) != nullptr) return DAQMX_ERR_INVALID_ARGUMENT;
  auto card = std::make_unique<Card>();
  // Ids are never reused, even across resetAll.
  card->id = nextCardId_++;
  card->name = name;
  card->productType = productType;
  card->serial = serial;
  // Each output starts at the code for 0 V, with its other two fields zero: no writes and no
  // owner.
  card->outputs.assign(static_cast<std::size_t>(aoCount), Output{voltsToCode(0.0), 0, 0});
  cards_.push_back(std::move(card));
  return DAQMX_SUCCESS;
}

std::int32_t Simulation::removeCard(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(cards_.begin(), cards_.end(),
                         [&](const auto& c) { return c->name == name; });
  if (it == cards_.end()) return DAQMX_ERR_NO_SUCH_DEVICE;
  // Erasing destroys the card and its outputs. Tasks keep their channels, and checkCards later
  // reports DAQMX_ERR_DEVICE_REMOVED for them.
  cards_.erase(it);
  return DAQMX_SUCCESS;
}

std::int32_t Simulation::inject(const std::string& function, std::int32_t status,
                                std::int32_t calls) {
  // Every exported name: the bound entry points and the extended error text.
  const bool known = function == "DAQmxGetExtendedErrorInfo" ||
                     std::any_of(std::begin(kEntryNames), std::end(kEntryNames),
                                 [&](const char* n) { return function == n; });
  // Only kEntryNames plus DAQmxGetExtendedErrorInfo can be targeted. The arguments are checked
  // before locking.
  if (!known || status == 0 || calls < 0) return DAQMX_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  // A count of 0 removes any injection, while a positive count replaces an earlier injection for
  // that name rather than adding to it.
  if (calls == 0)
    injections_.erase(function);
  else
    injections_[function] = Injection{status, calls};
  return DAQMX_SUCCESS;
}

// The reset is counted first. Then every task with at least one channel on this card is aborted,
// even if its other channels are on other cards.
void Simulation::resetDevice(Card& card) {
  ++card.resets;
  for (auto& [handle, task] : tasks_) {
    bool uses = std::any_of(task.channels.begin(), task.channels.end(),
                            [&](const Channel& ch) { return ch.cardId == card.id; });
    if (uses) task.state = TaskState::Aborted;
  }
  // Outputs are freed and set to 0 V, but their write counts stay. The aborted tasks keep their
  // channel lists, so clearTask below must not free outputs another task has since claimed.
  for (auto& out : card.outputs) {
    out.owner = 0;
    out.code = voltsToCode(0.0);
  }
}

std::int32_t Simulation::createTask(const std::string& name, DAQmxTaskHandle& handle) {
  std::string taskName = name;
  if (taskName.empty()) {
    // Unnamed tasks get "_unnamedTask<0>", "_unnamedTask<1>" and so on, without a duplicate check.
    // Only given names are checked against existing tasks.
    taskName = "_unnamedTask<" + std::to_string(unnamedTasks_++) + ">";
  } else {
    for (const auto& [h, t] : tasks_)
      if (t.name == taskName) return DAQMX_ERR_DUPLICATE_TASK_NAME;
  }
  // Handles start at 1, so 0 never names a task and can mean "no owner".
  handle = nextTask_++;
  tasks_[handle].name = taskName;
  return DAQMX_SUCCESS;
}

std::int32_t Simulation::clearTask(DAQmxTaskHandle handle) {
  auto it = tasks_.find(handle);
  if (it == tasks_.end()) return DAQMX_ERR_INVALID_TASK;
  for (const auto& ch : it->second.channels) {
    Card* card = findCard(ch.cardId);
    // Ownership is released only where this task still holds it, and only for cards still present.
    // An output taken by another task after a device reset stays with that task.
    if (card != nullptr && card->outputs[static_cast<std::size_t>(ch.index)].owner == handle)
      card->outputs[static_cast<std::size_t>(ch.index)].owner = 0;
  }
  tasks_.erase(it);
  return DAQMX_SUCCESS;
}

std::int32_t Simulation::addVoltageChannels(Task& task, DAQmxTaskHandle handle,
                                            const std::string& physical,
                                            const std::string& name, double minVal,
                                            double maxVal, std::string& detail) {
  // Aborted and running tasks cannot take new channels, while created and stopped ones can.
  if (task.state == TaskState::Aborted) return DAQMX_ERR_TASK_ABORTED;
  if (task.state == TaskState::Running) return DAQMX_ERR_TASK_RUNNING;
  // The negated test also rejects NaN limits and equal limits.
  if (!(minVal >= kMinVolts && maxVal <= kMaxVolts && minVal < maxVal)) {
    detail = "min " + formatVolts(minVal) + ", max " + formatVolts(maxVal);
    return DAQMX_ERR_INVALID_RANGE;
  }
  std::vector<PhysicalOutput> outs;
  if (!parsePhysicalChannels(physical, outs)) {
    detail = "\"" + physical + "\"";
    return DAQMX_ERR_INVALID_CHANNEL;
  }
  std::vector<Channel> added;
  // `seen` catches an output named twice in one string, e.g. "Dev1/ao0,Dev1/ao0:1", which is
  // reported as reserved by this task's own handle.
  std::set<std::pair<std::uint64_t, int>> seen;
  for (std::size_t k = 0; k < outs.size(); ++k) {
    const auto& o = outs[k];
    std::string physName = o.device + "/ao" + std::to_string(o.index);
    Card* card = findCard(o.device);
    if (card == nullptr) {
      detail = o.device;
      return DAQMX_ERR_NO_SUCH_DEVICE;
    }
    if (o.index >= static_cast<int>(card->outputs.size())) {
      detail = physName;
      return DAQMX_ERR_CHANNEL_NOT_ON_DEVICE;
    }
    DAQmxTaskHandle owner = card->outputs[static_cast<std::size_t>(o.index)].owner;
    if (owner != 0 || !seen.insert({card->id, o.index}).second) {
      detail = physName + " in task " + std::to_string(owner != 0 ? owner : handle);
      return DAQMX_ERR_RESOURCE_RESERVED;
    }
    // An empty name gives each channel its physical name, e.g. "Dev1/ao0". One output takes the
    // name as given. Several outputs append their position, so "out" over "Dev1/ao0:1" gives
    // "out0" and "out1".
    std::string chName = name.empty() ? physName
                         : outs.size() == 1 ? name
                                            : name + std::to_string(k);
    added.push_back(Channel{card->id, o.index, minVal, maxVal, chName});
  }
  // Ownership is claimed only after every output passed, so a failure anywhere in the list claims
  // nothing. New channels go after existing ones, which fixes their value order in writes.
  for (const auto& ch : added) {
    findCard(ch.cardId)->outputs[static_cast<std::size_t>(ch.index)].owner = handle;
    task.channels.push_back(ch);
  }
  return DAQMX_SUCCESS;
}

// Reports the first channel, in task order, whose card id no longer resolves.
std::int32_t Simulation::checkCards(const Task& task, std::string& detail) {
  for (const auto& ch : task.channels) {
    if (findCard(ch.cardId) == nullptr) {
      detail = "channel " + ch.name;
      return DAQMX_ERR_DEVICE_REMOVED;
    }
  }
  return DAQMX_SUCCESS;
}

// The checks run in the same order as in DAQmxStartTask, and a task that is not running is refused
// unless autoStart is set.
std::int32_t Simulation::write(Task& task, bool autoStart, const double* values,
                               std::string& detail) {
  if (task.channels.empty()) return DAQMX_ERR_NO_CHANNELS;
  if (task.state == TaskState::Aborted) return DAQMX_ERR_TASK_ABORTED;
  if (std::int32_t s = checkCards(task, detail); s != 0) return s;
  if (task.state != TaskState::Running && !autoStart) return DAQMX_ERR_TASK_NOT_RUNNING;
  for (std::size_t k = 0; k < task.channels.size(); ++k) {
    const auto& ch = task.channels[k];
    // Every value is checked against its channel's own min and max before anything is written, so
    // one bad value, or a NaN, leaves all outputs unchanged.
    if (!(values[k] >= ch.minVal && values[k] <= ch.maxVal)) {
      detail = "channel " + ch.name + ": " + formatVolts(values[k]) + " V";
      return DAQMX_ERR_VALUE_OUT_OF_RANGE;
    }
  }
  // Each output gets the quantised code and one more write, whether or not its value changed.
  for (std::size_t k = 0; k < task.channels.size(); ++k) {
    const auto& ch = task.channels[k];
    Output& out = findCard(ch.cardId)->outputs[static_cast<std::size_t>(ch.index)];
    out.code = voltsToCode(values[k]);
    ++out.writes;
  }
  // A successful write always leaves the task running, which is how autoStart starts a created or
  // stopped task.
  task.state = TaskState::Running;
  return DAQMX_SUCCESS;
}

}  // namespace daqmx
