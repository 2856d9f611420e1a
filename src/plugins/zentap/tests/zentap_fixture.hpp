// Shared test bed: the simulated driver (the same library the binding opens, so its control
// functions steer what the plugin sees), a recording in-memory host, a recording message
// service and an engine bound to the simulated driver with a performance counter that
// follows the simulation's stepped world clock.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "host/testing/fake_app.hpp"
#include "platform/es400/es400_sim.h"
#include "plugins/runtime/suite_runtime.hpp"
#include "zentap_engine.hpp"

namespace zentap::testing {

// Initiate passes this folder to the engine, which loads the driver from it.
inline std::filesystem::path DriverFolder() {
  return std::filesystem::path(ZENTAP_DRIVER_FILE).parent_path();
}

// Function-local statics open the library and resolve its API only on the first call. They stay
// for the whole process, which is why SetUp resets the simulation before every test.
inline es4xx_sim::Api& Sim() {
  static void* library = ::dlopen(ZENTAP_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

class RecordingMessages : public common::MessageService {
 public:
  // Every text is recorded and answered with kOk, so tests can compare messages_->texts and
  // nothing waits on a reply.
  common::MessageAnswer Show(common::MessageKind, const std::string& text,
                             common::MessageButtons) override {
    texts.push_back(text);
    return common::MessageAnswer::kOk;
  }
  std::vector<std::string> texts;
};

// A host channel that keeps everything written to it: synchronous samples in order, and
// the asynchronous (value, time) pairs.
class RecordingChannel : public host::testing::FakeChannel {
 public:
  RecordingChannel(bool async, std::int16_t id) : FakeChannel("", id) {
    async_ = async;
    // The ring holds 4096 zeros.
    ring_.assign(4096, 0.0f);
  }
  // As the host's rings do: the pointer is the write position.
  float* BufferPointer() override { return ring_.data() + writePosition_; }
  // Values are read before the base advances the position, because afterwards the write position
  // no longer points at them. Reads wrap modulo BufferSize(); with a size of 4096, writing 4 at
  // position 4094 reads 4094, 4095, 0 and 1.
  void AdvanceWritePosition(std::int32_t count) override {
    for (std::int32_t i = 0; i < count; ++i) {
      written.push_back(ring_[static_cast<std::size_t>((writePosition_ + i) % BufferSize())]);
    }
    FakeChannel::AdvanceWritePosition(count);
  }
  std::vector<float> written;
};

class RecordingGroup : public host::IPluginChannelGroup {
 public:
  // Ids come from a counter that only increases, so a channel made again after a rediscovery gets
  // a new id.
  std::shared_ptr<host::IChannel> AddChannel(std::int32_t kind, bool async, std::int32_t) override {
    EXPECT_EQ(kind, 5);
    auto channel = std::make_shared<RecordingChannel>(async, static_cast<std::int16_t>(++made));
    channels.push_back(channel);
    return channel;
  }
  void RemoveChannel(const std::shared_ptr<host::IChannel>& channel) override {
    // Channels are removed by pointer identity, so Count() shows only the live channels.
    std::erase_if(channels, [&](const auto& c) { return c == channel; });
  }
  std::int32_t Count() const override { return static_cast<std::int32_t>(channels.size()); }
  std::vector<std::shared_ptr<RecordingChannel>> channels;
  int made = 0;
};

class TestData : public host::testing::FakeData {
 public:
  // Only the plugin channel group is expected to be asked for, and every call returns the same
  // group.
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t index) override {
    EXPECT_EQ(index, host::kPluginChannelGroup);
    return group;
  }
  void ChannelsChanged() override { ++changes; }
  host::BlockPosition CurrentPosition() const override { return position; }
  std::shared_ptr<RecordingGroup> group = std::make_shared<RecordingGroup>();
  host::BlockPosition position;
  int changes = 0;
};

class TestAcquisition : public host::IAcquisition {
 public:
  bool IsStoring() const override { return false; }
  std::int32_t State() const override { return 2; }
  void AddEvent(std::int32_t code, const std::string& text) override {
    events.emplace_back(code, text);
  }
  std::vector<std::pair<std::int32_t, std::string>> events;
};

class TestClock : public host::IAcquisitionClock {
 public:
  // Time stays at 0.0 until a test sets now.
  double CurrentTime() const override { return now ? now() : 0.0; }
  std::function<double()> now;
};

class TestClockSettings : public host::IClockSettings {
 public:
  // other decides the engine's ProvidesClock, as ClockModes shows.
  bool OtherMasterClockConfigured() const override { return other; }
  void SetMasterClock(const std::shared_ptr<host::IMasterClock>&) override {}
  bool other = false;
};

class TestApp : public host::testing::FakeApp {
 public:
  // The in-class initializers have already run, so the base class's data and testData refer to the
  // same object.
  TestApp() { data = testData; }
  std::shared_ptr<host::IAcquisition> Acquisition() override { return acquisition; }
  std::shared_ptr<host::IAcquisitionClock> AcquisitionClock() override { return clock; }
  std::shared_ptr<host::IClockSettings> ClockSettings() override { return settings; }
  std::shared_ptr<TestData> testData = std::make_shared<TestData>();
  std::shared_ptr<TestAcquisition> acquisition = std::make_shared<TestAcquisition>();
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  std::shared_ptr<TestClockSettings> settings = std::make_shared<TestClockSettings>();
};

class ZentapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sim().ok());
    // The simulation lives in a process-wide library, so it is reset and set to stepped mode for
    // every test.
    Sim().Reset();
    Sim().SetStepped(true);
    // The recording service is installed before the engine is made, so every message the engine
    // shows reaches messages_.
    runtime::InstallMessageService(messages_);
    engine_ = std::make_unique<ZentapEngine>();
    // 100 ns ticks of the simulated world clock.
    engine_->SetPerformanceCounter(
        PerformanceCounter([] { return static_cast<std::int64_t>(Sim().WorldTime()) * 10; }));
  }
  void TearDown() override {
    // The engine is destroyed while the recording service is still installed.
    engine_.reset();
    runtime::InstallMessageService(nullptr);
  }

  // Tests build their rig before this call and call NewSetup after it to discover.
  void Initiate() { engine_->Initiate(app_, DriverFolder()); }

  // A module with a ramp on every channel: value = offset + slope × module seconds.
  ES4xxHandle AddModule(ES4xxHandle chain, std::uint32_t type, std::uint32_t serial,
                        double offset = 1e6, double slope = 1000.0) {
    const ES4xxHandle device = Sim().AddModule(chain, type, serial);
    // An ES411 gets 4 channels and any other type 8. Each channel's offset is 1000 above the
    // previous one: by default, channel 2 starts at 1e6 + 2000.
    const std::uint32_t channels = type == ES4XX_TYPE_ES411 ? 4 : 8;
    for (std::uint32_t i = 0; i < channels; ++i) {
      ES4xxSimSignal signal{};
      signal.offset = offset + 1000.0 * i;
      signal.slopePerSecond = slope;
      Sim().SetSignal(Sim().ChannelHandle(device, i), &signal);
    }
    return device;
  }

  RecordingChannel& Host(const TES4xxChannel& channel) {
    // The group makes only RecordingChannel, so the cast yields the host channel the engine paired
    // with this module channel.
    auto c = std::dynamic_pointer_cast<RecordingChannel>(engine_->HostChannel(channel));
    EXPECT_TRUE(c);
    return *c;
  }

  // Only the simulated world moves. The host clock's now must be driven separately.
  void Step(std::uint64_t microseconds) { Sim().Advance(microseconds); }

  std::shared_ptr<RecordingMessages> messages_ = std::make_shared<RecordingMessages>();
  std::shared_ptr<TestApp> app_ = std::make_shared<TestApp>();
  std::unique_ptr<ZentapEngine> engine_;
};

}  // namespace zentap::testing
