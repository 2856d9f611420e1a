/*
 * Simulates a bus of numbered positions. Configure validates a layout, builds one slot per fitted
 * module and republishes the position list. Send splits text into commands ended by carriage
 * returns, brings every module up to the clock's time and routes each command by its two-character
 * address, logging commands and replies in a bounded log. Public methods take mutex_, and the
 * helpers UpdateAll, Find, Deliver and StateOf expect it held.
 */
#include "simhost/module_bus.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/host_error.hpp"

namespace simhost {

// One position as IApp::Modules shows it; fixed until the bus is configured anew.
class ModuleBus::PositionObject : public host::IModule, public host::IModuleDetails {
 public:
  PositionObject(bool installed, std::int16_t kind, std::int16_t rangeCode)
      : installed_(installed), kind_(kind), rangeCode_(rangeCode) {}
  std::int16_t Installed() const override { return installed_ ? 1 : 0; }
  // Returns this same object through the weak self_ that Configure sets, or null once no owner
  // remains.
  std::shared_ptr<host::IModuleDetails> Details() const override { return self_.lock(); }
  std::int16_t RangeCode() const override { return rangeCode_; }
  std::int16_t Kind() const override { return kind_; }
  std::weak_ptr<PositionObject> self_;

 private:
  bool installed_;
  std::int16_t kind_;
  std::int16_t rangeCode_;
};

class ModuleBus::ListObject : public host::IModuleList {
 public:
  std::int32_t Count() const override {
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(items_.size());
  }
  std::shared_ptr<host::IModule> Item(std::int32_t index) const override {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<std::int32_t>(items_.size())) {
      throw host::HostError("Module position " + std::to_string(index) + " does not exist");
    }
    return items_[static_cast<std::size_t>(index)];
  }
  // Swaps in the whole vector; callers holding earlier items keep them alive.
  void Reset(std::vector<std::shared_ptr<PositionObject>> items) {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PositionObject>> items_;
};

std::shared_ptr<host::IModuleList> ModuleBus::List() const { return list_; }

// stepped_ and clock_ start as the same SteppedBusClock, which Step advances.
ModuleBus::ModuleBus()
    : stepped_(std::make_shared<SteppedBusClock>()),
      clock_(stepped_),
      list_(std::make_shared<ListObject>()) {}

void ModuleBus::Validate(const ModuleBusConfig& config) {
  if (config.positions < 0 || config.positions > kMaxPositions) {
    throw host::HostError("The module bus has 0 … 255 positions, not " +
                          std::to_string(config.positions));
  }
  std::vector<bool> seen(static_cast<std::size_t>(config.positions), false);
  for (const FittedModule& m : config.modules) {
    const std::string where = "Module at position " + std::to_string(m.position);
    if (m.position < 0 || m.position >= config.positions) {
      throw host::HostError(where + ": the bus has positions 0 … " +
                            std::to_string(config.positions - 1));
    }
    if (seen[static_cast<std::size_t>(m.position)]) throw host::HostError(where + " given twice");
    seen[static_cast<std::size_t>(m.position)] = true;
    if (m.kind < 0) throw host::HostError(where + ": kind must not be negative");
    // Kinds other than analog output are not checked further.
    if (m.kind != kModuleKindAnalogOutput) continue;
    double low = 0, high = 0;
    if (!RangeOfCode(m.rangeCode, low, high)) {
      throw host::HostError(where + ": range code must be '0', '1' or '2'");
    }
    // Written as a negated range test so that a NaN safe value is rejected too.
    if (!(m.safeValue >= low && m.safeValue <= high)) {
      throw host::HostError(where + ": safe value outside its range");
    }
  }
}

void ModuleBus::Configure(const ModuleBusConfig& config) {
  // Validation comes before any state change, so a bad layout leaves the previous one in place.
  Validate(config);
  ModuleBusConfig sorted = config;
  std::sort(sorted.modules.begin(), sorted.modules.end(),
            [](const FittedModule& a, const FittedModule& b) { return a.position < b.position; });
  std::vector<Slot> slots;
  std::vector<std::shared_ptr<PositionObject>> items;
  // Positions without a module get an uninstalled entry with kind and range code 0.
  for (std::int32_t p = 0; p < sorted.positions; ++p) {
    auto it = std::find_if(sorted.modules.begin(), sorted.modules.end(),
                           [p](const FittedModule& m) { return m.position == p; });
    std::shared_ptr<PositionObject> item;
    if (it == sorted.modules.end()) {
      item = std::make_shared<PositionObject>(false, 0, 0);
    } else {
      Slot slot;
      slot.fitted = *it;
      if (it->kind == kModuleKindAnalogOutput) {
        // Only analog outputs get a module; other fitted kinds keep a null module and never reply.
        slot.module = std::make_unique<AnalogOutputModule>(p, it->rangeCode, it->safeValue);
      }
      slots.push_back(std::move(slot));
      item = std::make_shared<PositionObject>(true, it->kind, it->rangeCode);
    }
    // Details hands out this pointer, so the object needs a weak link to its owning shared_ptr.
    item->self_ = item;
    items.push_back(std::move(item));
  }
  // Everything is built without the lock, and only the swap is locked. The fresh slots also
  // replace any silent flags and reply limits set earlier.
  std::lock_guard lock(mutex_);
  config_ = std::move(sorted);
  slots_ = std::move(slots);
  list_->Reset(std::move(items));
}

ModuleBusConfig ModuleBus::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void ModuleBus::SetClock(std::shared_ptr<BusClock> clock) {
  std::lock_guard lock(mutex_);
  if (!clock) {
    stepped_ = std::make_shared<SteppedBusClock>();
    clock_ = stepped_;
    return;
  }
  // A clock that is not a SteppedBusClock leaves stepped_ null, and Step then only updates modules
  // at that clock's time.
  stepped_ = std::dynamic_pointer_cast<SteppedBusClock>(clock);
  clock_ = std::move(clock);
}

void ModuleBus::Step(double seconds) {
  std::lock_guard lock(mutex_);
  // Modules are updated after the step, so they see the new time.
  if (stepped_) stepped_->Step(seconds);
  UpdateAll(clock_->Now());
}

void ModuleBus::Poll() {
  std::lock_guard lock(mutex_);
  UpdateAll(clock_->Now());
}

void ModuleBus::UpdateAll(double now) {
  for (Slot& slot : slots_) {
    if (slot.module) slot.module->Update(now);
  }
}

const ModuleBus::Slot* ModuleBus::Find(std::int32_t position) const {
  for (const Slot& slot : slots_) {
    if (slot.fitted.position == position) return &slot;
  }
  return nullptr;
}

ModuleBus::Slot* ModuleBus::Find(std::int32_t position) {
  return const_cast<Slot*>(std::as_const(*this).Find(position));
}

std::string ModuleBus::Deliver(const std::string& command, double now) {
  // A broadcast kicks every module that is not silent and gets no reply.
  if (command == "~**") {
    for (Slot& slot : slots_) {
      if (slot.module && !slot.silent) slot.module->Kick(now);
    }
    return {};
  }
  // Shorter commands, or ones with another prefix, are ignored with an empty reply.
  if (command.size() < 3 || (command[0] != '#' && command[0] != '~')) return {};
  // For example, "#05…" addresses "05"; the body after the third character goes to Handle together
  // with the prefix.
  const std::string address = command.substr(1, 2);
  for (Slot& slot : slots_) {
    if (!slot.module || slot.module->Address() != address) continue;
    // Only the first slot with this address answers, and a silent one swallows the command.
    if (slot.silent) return {};
    std::string reply = slot.module->Handle(command[0], std::string_view(command).substr(3), now);
    // A negative limit never cuts.
    if (slot.replyLimit >= 0 && reply.size() > static_cast<std::size_t>(slot.replyLimit)) {
      reply.resize(static_cast<std::size_t>(slot.replyLimit));
    }
    return reply;
  }
  return {};
}

std::string ModuleBus::Send(const std::string& text, std::int32_t timeout) {
  std::lock_guard lock(mutex_);
  const double now = clock_->Now();
  // Runs even for empty text, so any Send brings the modules up to date.
  UpdateAll(now);
  std::string replies;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cr = text.find('\r', start);
    BusLogEntry entry{
        now, text.substr(start, cr == std::string::npos ? cr : cr - start), timeout, {}};
    // A trailing piece without '\r' is logged with an empty reply but not delivered, so
    // "#01A\r#02B" delivers only "#01A".
    if (cr != std::string::npos) entry.reply = Deliver(entry.command, now);
    replies += entry.reply;
    log_.push_back(std::move(entry));
    // The oldest entry goes once kLogLimit is exceeded.
    if (log_.size() > kLogLimit) log_.pop_front();
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  return replies;
}

std::vector<BusLogEntry> ModuleBus::Log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

void ModuleBus::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::int32_t ModuleBus::Positions() const {
  std::lock_guard lock(mutex_);
  return config_.positions;
}

// The caller holds mutex_; positions without a slot get just position and address filled in.
BusPositionState ModuleBus::StateOf(std::int32_t position, double now) const {
  BusPositionState s;
  s.position = position;
  s.address = BusAddress(position);
  if (const Slot* slot = Find(position)) {
    s.installed = true;
    s.kind = slot->fitted.kind;
    s.rangeCode = slot->fitted.rangeCode;
    s.silent = slot->silent;
    if (const AnalogOutputModule* m = slot->module.get()) {
      s.output = m->Output();
      s.safeValue = m->SafeValue();
      s.armed = m->Armed();
      s.tripped = m->Tripped();
      s.watchdogTenths = m->WatchdogTenths();
      if (s.armed && !s.tripped) {
        // Time left until the watchdog runs out, clamped at 0: a kick at 3.0 s with 25 tenths
        // expires at 5.5 s, leaving 1.5 s at 4.0 s.
        s.remaining = std::max(0.0, m->LastKick() + m->WatchdogTenths() / 10.0 - now);
      }
    }
  }
  return s;
}

std::vector<BusPositionState> ModuleBus::States() const {
  std::lock_guard lock(mutex_);
  const double now = clock_->Now();
  // Modules are updated first so the states reflect the present time; UpdateAll is not const,
  // hence the cast.
  const_cast<ModuleBus*>(this)->UpdateAll(now);
  std::vector<BusPositionState> out;
  for (std::int32_t p = 0; p < config_.positions; ++p) out.push_back(StateOf(p, now));
  return out;
}

BusPositionState ModuleBus::State(std::int32_t position) const {
  std::lock_guard lock(mutex_);
  // Unlike StateOf, this rejects positions outside the bus.
  if (position < 0 || position >= config_.positions) {
    throw host::HostError("Module position " + std::to_string(position) + " does not exist");
  }
  const double now = clock_->Now();
  const_cast<ModuleBus*>(this)->UpdateAll(now);
  return StateOf(position, now);
}

void ModuleBus::SetSilent(std::int32_t position, bool silent) {
  std::lock_guard lock(mutex_);
  Slot* slot = Find(position);
  // Uninstalled positions have no slot, so they throw too; the setting lasts until the next
  // Configure.
  if (!slot) throw host::HostError("No module at position " + std::to_string(position));
  slot->silent = silent;
}

void ModuleBus::SetReplyLimit(std::int32_t position, std::int32_t characters) {
  std::lock_guard lock(mutex_);
  Slot* slot = Find(position);
  if (!slot) throw host::HostError("No module at position " + std::to_string(position));
  // A negative value means no limit, as Deliver shows.
  slot->replyLimit = characters;
}

}  // namespace simhost
