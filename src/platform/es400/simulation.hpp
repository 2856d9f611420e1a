// The simulated ES4xx hardware: chains, modules, channels, module clocks and DAQ lists.
//
// One Simulation per process (instance()). Every member function expects the caller to
// hold mutex(); the C entry points in driver_api.cpp and sim_api.cpp take it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "es400_driver.h"
#include "es400_sim.h"

namespace es400 {

// Holds the simulated rig as four handle-keyed maps of plain state structs for chains, modules,
// channels and DAQ lists, which refer to each other by handle rather than by pointer: a module
// names its chain and channels, and a channel or list names its module. Driver-side calls pass
// enter() first and then resolve handles through the find* methods. World time comes either from a
// stepped counter moved by advance() or from a steady clock. Each module turns world time into its
// own clock through its ppm drift and offset, and running lists fill their word queues from that
// module time.
struct ChannelState {
  ES4xxHandle handle = 0;
  // Handle of the owning module, a key of modules_.
  ES4xxHandle device = 0;
  std::uint32_t index = 0;
  std::string name;
  // ES411
  std::uint32_t rangeMv = 10000;
  std::uint32_t lowPassMhz = 0;
  std::uint32_t sensorMv = 0;
  std::uint32_t aaFilter = 1;
  std::uint32_t firFilter = 0;
  // ES420
  std::uint32_t thermocouple = 'K';
  // The simulated input this channel reports, value-initialised until setSignal replaces it.
  ES4xxSimSignal signal{};
};

struct ModuleState {
  ES4xxHandle handle = 0;
  ES4xxHandle chain = 0;
  std::uint32_t type = 0;
  std::uint32_t serial = 0;
  // Place on the chain; the tests expect the ES411 at 1 and the ES420 at 2.
  std::uint32_t position = 0;
  std::string name;
  std::vector<ES4xxHandle> channels;
  // Physical presence, kept apart from known: a replugged module stays unanswered until a rescan
  // marks it known again.
  bool plugged = true;
  bool known = false;  // handed out by the last scan
  bool lost = false;   // unplugged since the last scan
  // Clock drift in parts per million; at +100 the module counts 10.001 s while world time moves 10
  // s.
  double ppm = 0.0;
  long double offset100 = 0.0L;  // module time at world time 0, in 100 ns
  // Delay between a start request and the module's first record; the tests expect no ES420 record
  // 2499 us after the start and one at 2500 us.
  std::uint32_t latencyUs = 0;
};

struct ChainState {
  ES4xxHandle handle = 0;
  std::string ip;
  bool plugged = true;
  bool known = false;
  bool lost = false;
  // Counts only configurations that were applied; calls failed by injection are left out, as the
  // call counter shows.
  std::uint32_t applyCount = 0;
  std::vector<ES4xxHandle> modules;
};

struct DaqListState {
  ES4xxHandle handle = 0;
  ES4xxHandle device = 0;
  std::vector<ES4xxHandle> channels;
  // Sample period in 100 ns ticks, so 10000 is 1 ms and 1000 is 100 us.
  std::uint32_t period = 0;
  std::uint32_t bufferBytes = 65536;
  std::uint32_t mode = ES4XX_BUFFER_KEEP_NEWEST;
  std::uint32_t notifyBytes = 0;
  bool running = false;
  // Valid from the start on.
  std::int64_t start100 = 0;   // module time of record 0
  std::uint64_t produced = 0;  // index of the next record the module makes
  // Whole records that fit in bufferBytes; the tests expect 47 bytes with 8-byte records to hold
  // 5.
  std::uint64_t capacity = 0;  // records
  // Records that dropRecords asked to skip; the skipped ones leave a gap in the stamps instead of
  // being shifted.
  std::uint64_t dropPending = 0;
  std::uint64_t overruns = 0;
  // Flat FIFO of 32-bit words, one record after another, each one a stamp followed by one raw
  // value per channel in list order.
  std::deque<std::uint32_t> words;

  // One stamp word plus one word per channel; a two-channel list uses 3 words, or 12 bytes.
  std::size_t recordWords() const { return channels.size() + 1; }
  // Integer division counts whole records only.
  std::size_t records() const { return words.size() / recordWords(); }
};

class Simulation {
 public:
  // The process-wide object that every C entry point works on.
  static Simulation& instance();

  std::mutex& mutex() { return mutex_; }

  // Entry of a driver call: counts it, applies the call delay, an injected failure, and
  // brings the running lists up to the current time. ES4XX_OK means go on.
  std::int32_t enter(const char* name);

  // ---- driver side
  std::int32_t findHardware();
  std::int32_t getChains(std::uint32_t* count, ES4xxHandle* chains);
  std::int32_t getDevices(std::uint32_t* count, ES4xxHandle* devices);
  std::int32_t findChain(ES4xxHandle handle, ChainState** chain);
  std::int32_t findModule(ES4xxHandle handle, ModuleState** module);
  std::int32_t findChannel(ES4xxHandle handle, ChannelState** channel, ModuleState** module);
  std::int32_t findList(ES4xxHandle handle, DaqListState** list, ModuleState** module);
  bool moduleRunning(const ModuleState& module) const;
  const ChainState& chainOf(const ModuleState& module) const { return chains_.at(module.chain); }
  const std::vector<std::uint32_t>& samplePeriods(const ModuleState& module) const;
  // Every module allows two lists, whatever its type.
  std::uint32_t maxDaqLists() const { return 2; }

  std::int32_t applyChainConfig(ES4xxHandle chain);
  std::int32_t createList(ES4xxHandle device, ES4xxHandle* list);
  std::int32_t deviceLists(ES4xxHandle device, std::uint32_t* count, ES4xxHandle* lists);
  std::int32_t deleteList(ES4xxHandle list);
  std::int32_t startLists(std::uint32_t count, const ES4xxHandle* lists);
  std::int32_t stopChainLists(ES4xxHandle chain);
  std::int32_t getData(ES4xxHandle list, std::uint32_t bufferBytes, std::uint32_t* bytesRead,
                       std::uint32_t* buffer);
  std::int32_t uninitialise();
  // Truncates world time to 32 bits, so the driver clock wraps at 2^32 us; a world time of 2^32 +
  // 7 reads as 7.
  std::uint32_t clockMicroseconds() { return static_cast<std::uint32_t>(worldUs()); }

  // ---- control side
  void reset();
  void loadDefaultRig();
  ES4xxHandle addChain(const char* ip);
  ES4xxHandle addModule(ES4xxHandle chain, std::uint32_t type, std::uint32_t serial);
  ES4xxHandle channelHandle(ES4xxHandle device, std::uint32_t index) const;
  std::int32_t setSignal(ES4xxHandle channel, const ES4xxSimSignal* signal);
  std::int32_t plugModule(ES4xxHandle device, bool plugged);
  std::int32_t plugChain(ES4xxHandle chain, bool plugged);
  void setStepped(bool stepped);
  void advance(std::uint64_t us);
  // Full 64-bit world time, without the wrap of clockMicroseconds().
  std::uint64_t worldTime() { return static_cast<std::uint64_t>(worldUs()); }
  std::int32_t setWorldTime(std::uint64_t us);
  std::int32_t setClockDrift(ES4xxHandle device, double ppm);
  std::int32_t setModuleTime(ES4xxHandle device, std::uint64_t us);
  std::uint64_t moduleTime(ES4xxHandle device);
  std::int32_t setStartLatency(ES4xxHandle device, std::uint32_t us);
  std::int32_t dropRecords(ES4xxHandle device, std::uint32_t count);
  std::uint64_t overrunCount(ES4xxHandle list);
  void setCallDelay(std::uint32_t typicalUs, std::uint32_t longUs, double longChance,
                    std::uint64_t seed);
  std::int32_t failCalls(const char* name, std::uint32_t count, std::int32_t result);
  std::uint32_t applyCount(ES4xxHandle chain) const;
  std::uint32_t uninitialiseCount() const { return uninitialiseCount_; }
  std::uint32_t callCount(const char* name) const;

 private:
  // Private, so instance() is the only way to get a Simulation.
  Simulation();

  // Reads steppedUs_ in stepped mode, otherwise realBaseUs_ plus the steady-clock time elapsed
  // since realEpoch_.
  std::int64_t worldUs();
  long double moduleTime100(const ModuleState& module, std::int64_t worldUs) const;
  bool reachable(const ModuleState& module) const;
  void produceAll();
  void produce(DaqListState& list, const ModuleState& module);
  void appendRecord(DaqListState& list, const ModuleState& module, std::uint64_t index);
  std::int32_t rawValue(const ChannelState& channel, const ModuleState& module,
                        std::int64_t stamp100) const;
  void stopList(DaqListState& list);
  void deleteListsOf(ES4xxHandle device);

  std::mutex mutex_;
  std::map<ES4xxHandle, ChainState> chains_;
  std::map<ES4xxHandle, ModuleState> modules_;
  std::map<ES4xxHandle, ChannelState> channels_;
  std::map<ES4xxHandle, DaqListState> lists_;
  std::uint32_t nextChain_ = 0, nextModule_ = 0, nextChannel_ = 0, nextList_ = 0;

  bool stepped_ = false;
  std::int64_t steppedUs_ = 0;   // world time in stepped mode
  std::int64_t realBaseUs_ = 0;  // world time at realEpoch_ in real-time mode
  // Steady-clock point that realBaseUs_ refers to.
  std::chrono::steady_clock::time_point realEpoch_;

  std::uint32_t delayTypicalUs_ = 0, delayLongUs_ = 0;
  double delayLongChance_ = 0.0;
  // Seeded by setCallDelay, so a given seed repeats the same run of long and typical delays.
  std::mt19937_64 delayRandom_;

  // An injected failure: how many more calls of that name fail, and the result they return.
  struct Failure {
    std::uint32_t count = 0;
    std::int32_t result = 0;
  };
  std::map<std::string, Failure> failures_;
  // Calls counted per entry-point name, failed ones included.
  std::map<std::string, std::uint32_t> calls_;
  std::uint32_t uninitialiseCount_ = 0;
};

}  // namespace es400
