// The small objects reached through the application object: acquisition state and clock,
// clock settings, start/stop trigger settings, the plugin channel group and
// the replay object.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/app.hpp"
#include "host/data.hpp"
#include "simhost/channel_store.hpp"

namespace simhost {

class Engine;

class AcquisitionInfo : public host::IAcquisition, public host::IAcquisitionClock {
 public:
  explicit AcquisitionInfo(Engine& engine) : engine_(engine) {}
  bool IsStoring() const override;
  std::int32_t State() const override;
  void AddEvent(std::int32_t code, const std::string& text) override;
  double CurrentTime() const override;
  const std::vector<std::pair<std::int32_t, std::string>>& Events() const { return events_; }

 private:
  Engine& engine_;
  std::vector<std::pair<std::int32_t, std::string>> events_;
};

// The clock source setting of the setup ("clock = host" makes a plugin see another master
// clock configured) and the clock object a plugin offered.
class ClockSettings : public host::IClockSettings {
 public:
  explicit ClockSettings(Engine& engine) : engine_(engine) {}
  bool OtherMasterClockConfigured() const override;
  void SetMasterClock(const std::shared_ptr<host::IMasterClock>& clock) override { clock_ = clock; }
  std::shared_ptr<host::IMasterClock> MasterClock() const { return clock_; }

 private:
  Engine& engine_;
  std::shared_ptr<host::IMasterClock> clock_;
};

class TriggerCondition : public host::ITriggerCondition {
 public:
  explicit TriggerCondition(Engine& engine) : engine_(engine) {}
  std::int32_t Kind() const override { return kind_; }
  void SetKind(std::int32_t kind) override { kind_ = kind; }
  std::int32_t Setting(std::int32_t index) const override;
  void SetSetting(std::int32_t index, std::int32_t value) override;
  double Level() const override { return level_; }
  void SetLevel(double level) override { level_ = level; }
  std::shared_ptr<host::IChannelList> Channels() const override;
  void SetChannel(const std::shared_ptr<host::IChannel>& channel) override { channel_ = channel; }

 private:
  Engine& engine_;
  std::int32_t kind_ = 0;
  std::array<std::int32_t, 2> settings_{};
  double level_ = 0;
  std::shared_ptr<host::IChannel> channel_;
};

class TriggerConditionList : public host::ITriggerConditionList {
 public:
  explicit TriggerConditionList(Engine& engine) : engine_(engine) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(items_.size()); }
  std::shared_ptr<host::ITriggerCondition> Item(std::int32_t index) const override;
  std::shared_ptr<host::ITriggerCondition> Add() override;
  void Delete(std::int32_t index) override;

 private:
  Engine& engine_;
  std::vector<std::shared_ptr<TriggerCondition>> items_;
};

class TriggerEvent : public host::ITriggerEvent {
 public:
  explicit TriggerEvent(Engine& engine);
  std::shared_ptr<host::ITriggerConditionList> Conditions(std::int32_t list) const override;

 private:
  std::array<std::shared_ptr<TriggerConditionList>, 2> lists_;
};

class TriggerSettings : public host::ITrigger {
 public:
  explicit TriggerSettings(Engine& engine);
  bool Setting(std::int32_t index) const override;
  void SetSetting(std::int32_t index, bool value) override;
  std::shared_ptr<host::ITriggerEvent> StartTrigger() const override { return start_; }
  std::shared_ptr<host::ITriggerEvent> StopTrigger() const override { return stop_; }

 private:
  std::array<bool, 4> flags_{};
  std::shared_ptr<TriggerEvent> start_;
  std::shared_ptr<TriggerEvent> stop_;
};

// The plugin channel group as one owner sees it: AddChannel's third argument is the ring
// length (-1 default), channels are tied to the owner, and an owner removes and counts only
// its own.
class PluginChannelGroup : public host::IPluginChannelGroup {
 public:
  explicit PluginChannelGroup(Engine& engine, ChannelOwner owner = {})
      : engine_(engine), owner_(owner) {}
  std::shared_ptr<host::IChannel> AddChannel(std::int32_t kind, bool async,
                                             std::int32_t ringLength) override;
  void RemoveChannel(const std::shared_ptr<host::IChannel>& channel) override;
  std::int32_t Count() const override;

 private:
  Engine& engine_;
  ChannelOwner owner_;
};

class Replayer : public host::IReplay {
 public:
  explicit Replayer(Engine& engine) : engine_(engine) {}
  void Prepare(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2,
               std::int32_t blockLength) override;
  bool NextBlock() override;

 private:
  Engine& engine_;
};

}  // namespace simhost
