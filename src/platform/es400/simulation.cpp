/*
 * Simulates the ES4xx hardware behind the driver: chains, modules, channels and DAQ lists are kept
 * in maps keyed by handle. A world clock runs either in real time or in steps, and each module's
 * clock is derived from it through a drift and an offset. Records are made lazily: produceAll
 * brings every running list up to the current module time. It runs before any change of time,
 * signal, plug state or drop count, and on each driver call that enter lets through, so every
 * record reflects the settings in force at its time stamp. Nothing here locks; callers hold
 * mutex() around every method.
 */
#include "simulation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace es400 {

namespace {

// Each kind of object has its own handle range, and its counter is pre-incremented, so the first
// chain is kChainBase + 1. reset restarts the counters, so the same handles come back after a
// reset.
constexpr ES4xxHandle kChainBase = 0x10000000u;
constexpr ES4xxHandle kModuleBase = 0x20000000u;
constexpr ES4xxHandle kChannelBase = 0x30000000u;
constexpr ES4xxHandle kListBase = 0x40000000u;

// Periods are in the same tenth-of-a-microsecond units as start100 (1000 is 100 us); createList
// takes the first entry as a new list's period.
const std::vector<std::uint32_t> kEs411Periods = {1000,   2000,   5000,   10000,   20000,   50000,
                                                  100000, 200000, 500000, 1000000, 10000000};
const std::vector<std::uint32_t> kEs420Periods = {200000, 1000000, 10000000};

// Spreads a 64-bit input over all output bits; rawValue uses it so that noise is a pure function
// of seed, channel handle and time stamp.
std::uint64_t splitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

Simulation& Simulation::instance() {
  // Never destroyed: a caller may still reach the driver from its own static destructors.
  static Simulation* simulation = new Simulation;
  return *simulation;
}

// The library therefore starts with the default rig in place, before any control call.
Simulation::Simulation() { loadDefaultRig(); }

// ---- time

std::int64_t Simulation::worldUs() {
  // In real-time mode, time is realBaseUs_ plus the steady_clock time since realEpoch_, so
  // setStepped can hand the clock over in either direction without a jump.
  if (stepped_) return steppedUs_;
  auto elapsed = std::chrono::steady_clock::now() - realEpoch_;
  return realBaseUs_ + std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

// Module time in tenths of a microsecond: offset100 + w * (1 + ppm/1e6). Example: world 1,000,000
// us, ppm 50, offset 0 gives 10,000,000 + 500 = 10,000,500, i.e. 1,000,050 us.
long double Simulation::moduleTime100(const ModuleState& module, std::int64_t world) const {
  const long double w = static_cast<long double>(world) * 10.0L;
  return module.offset100 + w + w * static_cast<long double>(module.ppm) / 1.0e6L;
}

void Simulation::setStepped(bool stepped) {
  if (stepped == stepped_) return;
  // Records due up to now are produced under the old clock source before it is replaced.
  produceAll();
  if (stepped) {
    steppedUs_ = worldUs();
    stepped_ = true;
  } else {
    realBaseUs_ = steppedUs_;
    realEpoch_ = std::chrono::steady_clock::now();
    stepped_ = false;
  }
}

void Simulation::advance(std::uint64_t us) {
  if (!stepped_) return;
  steppedUs_ += static_cast<std::int64_t>(us);
  produceAll();
}

std::int32_t Simulation::setWorldTime(std::uint64_t us) {
  if (!stepped_ || us > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return ES4XX_ERR_INVALID_VALUE;
  // Moving forward is always allowed; the following produceAll then produces the whole jump at
  // once, subject to each list's capacity.
  if (static_cast<std::int64_t>(us) < steppedUs_)
    for (const auto& [handle, list] : lists_)
      if (list.running) return ES4XX_ERR_BUSY;
  steppedUs_ = static_cast<std::int64_t>(us);
  produceAll();
  return ES4XX_OK;
}

// ---- calls

std::int32_t Simulation::enter(const char* name) {
  // Every call is counted, including those that an injected failure answers.
  ++calls_[name];
  if (delayTypicalUs_ != 0 || delayLongUs_ != 0) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // One draw is made per call whenever either delay is set, so with a chance of 0 the call
    // always takes typicalUs. In stepped mode the delay moves the clock before the failure check.
    const std::uint32_t delay =
        chance(delayRandom_) < delayLongChance_ ? delayLongUs_ : delayTypicalUs_;
    if (stepped_)
      steppedUs_ += delay;
    else
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
  }
  auto failure = failures_.find(name);
  if (failure != failures_.end() && failure->second.count > 0) {
    const std::int32_t result = failure->second.result;
    // The entry is removed when its count reaches zero, so FailCalls(name, 3, r) fails exactly the
    // next three calls.
    if (--failure->second.count == 0) failures_.erase(failure);
    return result;
  }
  // Only calls that get through produce records; a failed call leaves the lists as they were.
  produceAll();
  return ES4XX_OK;
}

bool Simulation::reachable(const ModuleState& module) const {
  const ChainState& chain = chains_.at(module.chain);
  // known is set only by findHardware, and lost is cleared only there, so a replugged module stays
  // unreachable until the next scan.
  return module.known && module.plugged && !module.lost && chain.plugged && !chain.lost;
}

std::int32_t Simulation::findChain(ES4xxHandle handle, ChainState** chain) {
  auto it = chains_.find(handle);
  // Unknown handles are rejected before disconnection is checked, so a handle that was never found
  // reports an invalid handle rather than disconnected.
  if (it == chains_.end() || !it->second.known) return ES4XX_ERR_INVALID_HANDLE;
  if (!it->second.plugged || it->second.lost) return ES4XX_ERR_DISCONNECTED;
  *chain = &it->second;
  return ES4XX_OK;
}

std::int32_t Simulation::findModule(ES4xxHandle handle, ModuleState** module) {
  auto it = modules_.find(handle);
  if (it == modules_.end() || !it->second.known) return ES4XX_ERR_INVALID_HANDLE;
  if (!reachable(it->second)) return ES4XX_ERR_DISCONNECTED;
  *module = &it->second;
  return ES4XX_OK;
}

std::int32_t Simulation::findChannel(ES4xxHandle handle, ChannelState** channel,
                                     ModuleState** module) {
  auto it = channels_.find(handle);
  if (it == channels_.end()) return ES4XX_ERR_INVALID_HANDLE;
  // Channel and list handles are checked through their owning module, so they report disconnected
  // exactly when the module does.
  if (std::int32_t r = findModule(it->second.device, module); r != ES4XX_OK) return r;
  *channel = &it->second;
  return ES4XX_OK;
}

std::int32_t Simulation::findList(ES4xxHandle handle, DaqListState** list, ModuleState** module) {
  auto it = lists_.find(handle);
  if (it == lists_.end()) return ES4XX_ERR_INVALID_HANDLE;
  if (std::int32_t r = findModule(it->second.device, module); r != ES4XX_OK) return r;
  *list = &it->second;
  return ES4XX_OK;
}

bool Simulation::moduleRunning(const ModuleState& module) const {
  for (const auto& [handle, list] : lists_)
    if (list.device == module.handle && list.running) return true;
  return false;
}

const std::vector<std::uint32_t>& Simulation::samplePeriods(const ModuleState& module) const {
  return module.type == ES4XX_TYPE_ES411 ? kEs411Periods : kEs420Periods;
}

// ---- discovery

std::int32_t Simulation::findHardware() {
  // A chain unplugged at scan time becomes unknown. Lost flags are cleared in every case, because
  // the scan has now observed the unplug.
  for (auto& [handle, chain] : chains_) {
    chain.known = chain.plugged;
    chain.lost = false;
  }
  for (auto& [handle, module] : modules_) {
    const bool present = module.plugged && chains_.at(module.chain).plugged;
    // Lists are dropped when the module is absent, or was lost since the last scan even if it has
    // been replugged since; a module that stayed connected keeps its lists.
    if (module.lost || !present) deleteListsOf(handle);
    module.known = present;
    module.lost = false;
  }
  return ES4XX_OK;
}

namespace {

// Two-call pattern: a null out only counts; otherwise *count is the capacity. Example: 3 known
// items and *count 2 write two handles and set *count to 3.
template <typename Map>
std::int32_t listKnown(const Map& map, std::uint32_t* count, ES4xxHandle* out) {
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  std::uint32_t available = 0;
  const std::uint32_t capacity = out == nullptr ? 0 : *count;
  for (const auto& [handle, item] : map) {
    if (!item.known) continue;
    if (available < capacity) out[available] = handle;
    ++available;
  }
  *count = available;
  return ES4XX_OK;
}

}  // namespace

std::int32_t Simulation::getChains(std::uint32_t* count, ES4xxHandle* chains) {
  return listKnown(chains_, count, chains);
}

std::int32_t Simulation::getDevices(std::uint32_t* count, ES4xxHandle* devices) {
  return listKnown(modules_, count, devices);
}

std::int32_t Simulation::applyChainConfig(ES4xxHandle handle) {
  ChainState* chain = nullptr;
  if (std::int32_t r = findChain(handle, &chain); r != ES4XX_OK) return r;
  // The count rises for every call on a reachable chain, even when the call then fails.
  ++chain->applyCount;
  for (ES4xxHandle device : chain->modules) {
    const ModuleState& module = modules_.at(device);
    // Modules not yet found by a scan are ignored; only a known module that has become unreachable
    // fails the apply.
    if (module.known && !reachable(module)) return ES4XX_ERR_CONFIG_FAILED;
  }
  return ES4XX_OK;
}

// ---- DAQ lists

std::int32_t Simulation::createList(ES4xxHandle device, ES4xxHandle* list) {
  ModuleState* module = nullptr;
  if (std::int32_t r = findModule(device, &module); r != ES4XX_OK) return r;
  if (list == nullptr) return ES4XX_ERR_NULL_POINTER;
  std::uint32_t existing = 0;
  for (const auto& [handle, l] : lists_)
    if (l.device == device) ++existing;
  // The limit applies per module and counts running and stopped lists alike.
  if (existing >= maxDaqLists()) return ES4XX_ERR_LIMIT;
  DaqListState state;
  state.handle = kListBase + ++nextList_;
  state.device = device;
  state.period = samplePeriods(*module).front();
  lists_.emplace(state.handle, std::move(state));
  *list = kListBase + nextList_;
  return ES4XX_OK;
}

std::int32_t Simulation::deviceLists(ES4xxHandle device, std::uint32_t* count, ES4xxHandle* lists) {
  ModuleState* module = nullptr;
  if (std::int32_t r = findModule(device, &module); r != ES4XX_OK) return r;
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  // Same two-call pattern as listKnown. Lists have no known flag, so every list of the module
  // counts.
  const std::uint32_t capacity = lists == nullptr ? 0 : *count;
  std::uint32_t available = 0;
  for (const auto& [handle, list] : lists_) {
    if (list.device != device) continue;
    if (available < capacity) lists[available] = handle;
    ++available;
  }
  *count = available;
  return ES4XX_OK;
}

std::int32_t Simulation::deleteList(ES4xxHandle handle) {
  DaqListState* list = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = findList(handle, &list, &module); r != ES4XX_OK) return r;
  // A running list is erased without a final produce, and its buffered records go with it.
  lists_.erase(handle);
  return ES4XX_OK;
}

void Simulation::deleteListsOf(ES4xxHandle device) {
  std::erase_if(lists_, [device](const auto& item) { return item.second.device == device; });
}

std::int32_t Simulation::startLists(std::uint32_t count, const ES4xxHandle* handles) {
  std::vector<DaqListState*> chosen;
  std::int32_t result = ES4XX_OK;
  // count 0 means every stopped list on a reachable module.
  if (count == 0) {
    for (auto& [handle, list] : lists_)
      if (!list.running && reachable(modules_.at(list.device))) chosen.push_back(&list);
  } else {
    if (handles == nullptr) return ES4XX_ERR_NULL_POINTER;
    for (std::uint32_t i = 0; i < count; ++i)
      if (lists_.find(handles[i]) == lists_.end()) return ES4XX_ERR_INVALID_HANDLE;
    for (std::uint32_t i = 0; i < count; ++i) {
      DaqListState* list = nullptr;
      ModuleState* module = nullptr;
      if (std::int32_t r = findList(handles[i], &list, &module); r != ES4XX_OK) {
        // A list on an unreachable module is skipped and its error is returned, but the other
        // lists still start.
        result = r;
        continue;
      }
      if (!list->running && std::find(chosen.begin(), chosen.end(), list) == chosen.end())
        chosen.push_back(list);
    }
  }
  const std::int64_t now = worldUs();
  for (DaqListState* list : chosen) {
    const ModuleState& module = modules_.at(list->device);
    const std::uint64_t recordBytes = 4u * list->recordWords();
    // Capacity is counted in whole records, at least one. Example: bufferBytes 100 with 5-word
    // records gives 100 / 20 = 5.
    list->capacity = std::max<std::uint64_t>(1, list->bufferBytes / recordBytes);
    list->start100 = static_cast<std::int64_t>(
        std::floor(moduleTime100(module, now + module.latencyUs) + 1.0e-6L));
    // A restart discards leftover data and counters.
    list->produced = 0;
    list->overruns = 0;
    list->words.clear();
    list->running = true;
  }
  produceAll();
  return result;
}

void Simulation::stopList(DaqListState& list) {
  if (!list.running) return;
  // Records due up to the stop are produced first, so they can still be read after the list stops.
  produce(list, modules_.at(list.device));
  list.running = false;
}

std::int32_t Simulation::stopChainLists(ES4xxHandle chain) {
  // Chain 0 means all lists; any other chain must be reachable.
  if (chain != 0) {
    ChainState* state = nullptr;
    if (std::int32_t r = findChain(chain, &state); r != ES4XX_OK) return r;
  }
  for (auto& [handle, list] : lists_)
    if (chain == 0 || modules_.at(list.device).chain == chain) stopList(list);
  return ES4XX_OK;
}

void Simulation::produceAll() {
  for (auto& [handle, list] : lists_)
    if (list.running) produce(list, modules_.at(list.device));
}

void Simulation::produce(DaqListState& list, const ModuleState& module) {
  if (!list.running) return;
  const std::int64_t now100 =
      static_cast<std::int64_t>(std::floor(moduleTime100(module, worldUs()) + 1.0e-6L));
  if (now100 < list.start100) return;
  // Counts records whose stamp is at or before now, with record 0 at start100. Example: start100
  // 1000, period 1000, now100 3500 gives 2500/1000 + 1 = 3 records.
  const std::uint64_t available =
      static_cast<std::uint64_t>(now100 - list.start100) / list.period + 1;
  if (available <= list.produced) return;
  std::uint64_t fresh = available - list.produced;

  // Pending drops use up the earliest new indexes, leaving a gap in the stamps without counting as
  // overruns.
  const std::uint64_t dropped = std::min(fresh, list.dropPending);
  list.dropPending -= dropped;
  list.produced += dropped;
  fresh -= dropped;

  const std::size_t words = list.recordWords();
  if (list.mode == ES4XX_BUFFER_KEEP_NEWEST) {
    // Example: capacity 4, 3 records buffered, 6 fresh: skipped 2, overruns rise by 5, the buffer
    // is cleared and the last 4 records are appended.
    if (fresh > list.capacity) {
      // Everything buffered and all but the last `capacity` fresh records are overrun.
      const std::uint64_t skipped = fresh - list.capacity;
      list.overruns += list.records() + skipped;
      list.words.clear();
      list.produced += skipped;
      fresh = list.capacity;
    }
    for (std::uint64_t i = 0; i < fresh; ++i) {
      // Once the buffer is full, each new record evicts the oldest one.
      if (list.records() >= list.capacity) {
        list.words.erase(list.words.begin(),
                         list.words.begin() + static_cast<std::ptrdiff_t>(words));
        ++list.overruns;
      }
      appendRecord(list, module, list.produced++);
    }
  } else {
    const std::uint64_t room =
        list.capacity - std::min<std::uint64_t>(list.capacity, list.records());
    const std::uint64_t kept = std::min(fresh, room);
    for (std::uint64_t i = 0; i < kept; ++i) appendRecord(list, module, list.produced++);
    // When the buffer is full the newest records are lost, but produced still advances so later
    // stamps do not repeat theirs.
    list.overruns += fresh - kept;
    list.produced += fresh - kept;
  }
}

void Simulation::appendRecord(DaqListState& list, const ModuleState& module, std::uint64_t index) {
  const std::int64_t stamp100 =
      list.start100 + static_cast<std::int64_t>(index) * static_cast<std::int64_t>(list.period);
  // The stamp is written in microseconds truncated to 32 bits, so it wraps after 2^32 us of module
  // time.
  list.words.push_back(static_cast<std::uint32_t>(stamp100 / 10));
  for (ES4xxHandle channel : list.channels)
    list.words.push_back(
        static_cast<std::uint32_t>(rawValue(channels_.at(channel), module, stamp100)));
}

std::int32_t Simulation::rawValue(const ChannelState& channel, const ModuleState& module,
                                  std::int64_t stamp100) const {
  const ES4xxSimSignal& s = channel.signal;
  const double t = static_cast<double>(stamp100) / 1.0e7;
  double value = s.offset +
                 s.amplitude * std::sin(2.0 * std::numbers::pi * s.frequencyHz * t + s.phase) +
                 s.slopePerSecond * t;
  if (s.noiseAmplitude != 0.0) {
    const std::uint64_t h =
        splitMix(s.noiseSeed ^ splitMix(channel.handle) ^ static_cast<std::uint64_t>(stamp100));
    const double unit = static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
    value += s.noiseAmplitude * (2.0 * unit - 1.0);
  }
  double low = std::numeric_limits<std::int32_t>::min();
  double high = std::numeric_limits<std::int32_t>::max();
  if (module.type == ES4XX_TYPE_ES411) {
    // rangeMv * 1000 gives microvolts; for example, rangeMv 10 clips at plus or minus 10,000,000.
    high = static_cast<double>(channel.rangeMv) * 1000.0;
    low = -high;
  } else {
    low = -200000.0;
    high = 1372000.0;
  }
  // Clamping before llround keeps the result inside int32.
  return static_cast<std::int32_t>(std::llround(std::clamp(value, low, high)));
}

std::int32_t Simulation::getData(ES4xxHandle handle, std::uint32_t bufferBytes,
                                 std::uint32_t* bytesRead, std::uint32_t* buffer) {
  DaqListState* list = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = findList(handle, &list, &module); r != ES4XX_OK) return r;
  if (bytesRead == nullptr || buffer == nullptr) return ES4XX_ERR_NULL_POINTER;
  const std::size_t words = list->recordWords();
  if (bufferBytes < 4u * words) return ES4XX_ERR_BUFFER_TOO_SMALL;
  // Only whole records are copied, oldest first, and removed. Example: 10 records of 5 words and
  // bufferBytes 64 give 64/20 = 3 records, 60 bytes.
  const std::size_t records = std::min<std::size_t>(list->records(), bufferBytes / (4u * words));
  const auto end = list->words.begin() + static_cast<std::ptrdiff_t>(records * words);
  std::copy(list->words.begin(), end, buffer);
  list->words.erase(list->words.begin(), end);
  *bytesRead = static_cast<std::uint32_t>(records * words * 4u);
  return ES4XX_OK;
}

std::int32_t Simulation::uninitialise() {
  ++uninitialiseCount_;
  // Every list goes and every handle becomes unknown until the next findHardware. Plug states and
  // lost flags stay as they were.
  lists_.clear();
  for (auto& [handle, chain] : chains_) chain.known = false;
  for (auto& [handle, module] : modules_) module.known = false;
  return ES4XX_OK;
}

// ---- control side

void Simulation::reset() {
  chains_.clear();
  modules_.clear();
  channels_.clear();
  lists_.clear();
  // Handle numbering restarts here, so handles repeat after a reset.
  nextChain_ = nextModule_ = nextChannel_ = nextList_ = 0;
  stepped_ = false;
  steppedUs_ = 0;
  realBaseUs_ = 0;
  realEpoch_ = std::chrono::steady_clock::now();
  delayTypicalUs_ = delayLongUs_ = 0;
  delayLongChance_ = 0.0;
  // A reset always leaves the delay generator in the same seeded state.
  delayRandom_.seed(0);
  failures_.clear();
  calls_.clear();
  uninitialiseCount_ = 0;
}

void Simulation::loadDefaultRig() {
  reset();
  const ES4xxHandle chain = addChain("192.168.40.10");
  const ES4xxHandle voltage = addModule(chain, ES4XX_TYPE_ES411, 411001);
  const ES4xxHandle thermo = addModule(chain, ES4XX_TYPE_ES420, 420001);
  // Channel i of the ES411 gets an (i+1) V sine at (1+i) Hz with its own noise seed.
  for (std::uint32_t i = 0; i < 4; ++i) {
    ES4xxSimSignal s{};
    s.amplitude = 1.0e6 * (i + 1);  // 1 V .. 4 V
    s.frequencyHz = 1.0 + i;
    s.noiseAmplitude = 2000.0;
    s.noiseSeed = 411 + i;
    setSignal(channelHandle(voltage, i), &s);
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    ES4xxSimSignal s{};
    s.offset = 21000.0 + 500.0 * i;  // room temperature, in m°C
    s.amplitude = 300.0;
    s.frequencyHz = 0.02;
    s.noiseAmplitude = 50.0;
    s.noiseSeed = 420 + i;
    setSignal(channelHandle(thermo, i), &s);
  }
}

ES4xxHandle Simulation::addChain(const char* ip) {
  // The length limit leaves room for the terminator inside ES4XX_TEXT_LENGTH.
  if (ip == nullptr || std::char_traits<char>::length(ip) >= ES4XX_TEXT_LENGTH) return 0;
  ChainState chain;
  chain.handle = kChainBase + ++nextChain_;
  chain.ip = ip;
  const ES4xxHandle handle = chain.handle;
  chains_.emplace(handle, std::move(chain));
  return handle;
}

ES4xxHandle Simulation::addModule(ES4xxHandle chainHandle, std::uint32_t type,
                                  std::uint32_t serial) {
  auto chain = chains_.find(chainHandle);
  if (chain == chains_.end()) return 0;
  if (type != ES4XX_TYPE_ES411 && type != ES4XX_TYPE_ES420) return 0;
  ModuleState module;
  module.handle = kModuleBase + ++nextModule_;
  module.chain = chainHandle;
  module.type = type;
  module.serial = serial;
  // Positions are 1-based in order of addition; the third module added to a chain gets position 3.
  module.position = static_cast<std::uint32_t>(chain->second.modules.size()) + 1;
  module.name = type == ES4XX_TYPE_ES411 ? "ES411" : "ES420";
  const std::uint32_t channelCount = type == ES4XX_TYPE_ES411 ? 4 : 8;
  for (std::uint32_t i = 0; i < channelCount; ++i) {
    ChannelState channel;
    // Channel handles are given out in a row, indexed 0..3 on an ES411 and 0..7 on an ES420.
    channel.handle = kChannelBase + ++nextChannel_;
    channel.device = module.handle;
    channel.index = i;
    module.channels.push_back(channel.handle);
    channels_.emplace(channel.handle, std::move(channel));
  }
  chain->second.modules.push_back(module.handle);
  const ES4xxHandle handle = module.handle;
  modules_.emplace(handle, std::move(module));
  return handle;
}

ES4xxHandle Simulation::channelHandle(ES4xxHandle device, std::uint32_t index) const {
  auto it = modules_.find(device);
  // Looks only at existence, so it also answers for unplugged or not yet found modules.
  if (it == modules_.end() || index >= it->second.channels.size()) return 0;
  return it->second.channels[index];
}

std::int32_t Simulation::setSignal(ES4xxHandle channel, const ES4xxSimSignal* signal) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return ES4XX_ERR_INVALID_HANDLE;
  if (signal == nullptr) return ES4XX_ERR_NULL_POINTER;
  // Records already due keep the old signal; only later stamps see the new one.
  produceAll();
  it->second.signal = *signal;
  return ES4XX_OK;
}

std::int32_t Simulation::plugModule(ES4xxHandle device, bool plugged) {
  auto it = modules_.find(device);
  if (it == modules_.end()) return ES4XX_ERR_INVALID_HANDLE;
  ModuleState& module = it->second;
  if (!plugged && module.plugged) {
    // Pending records are produced first, then the lists are stopped directly, without stopList,
    // so nothing is produced for the time after the unplug.
    produceAll();
    for (auto& [handle, list] : lists_)
      if (list.device == device) list.running = false;
    module.lost = true;
  }
  // A replug only sets the flag; lost stays until findHardware, which then drops the module's
  // lists.
  module.plugged = plugged;
  return ES4XX_OK;
}

std::int32_t Simulation::plugChain(ES4xxHandle chainHandle, bool plugged) {
  auto it = chains_.find(chainHandle);
  if (it == chains_.end()) return ES4XX_ERR_INVALID_HANDLE;
  ChainState& chain = it->second;
  // Same as plugModule, but for every module on the chain and for the chain itself.
  if (!plugged && chain.plugged) {
    produceAll();
    for (ES4xxHandle device : chain.modules) {
      for (auto& [handle, list] : lists_)
        if (list.device == device) list.running = false;
      modules_.at(device).lost = true;
    }
    chain.lost = true;
  }
  chain.plugged = plugged;
  return ES4XX_OK;
}

std::int32_t Simulation::setClockDrift(ES4xxHandle device, double ppm) {
  auto it = modules_.find(device);
  if (it == modules_.end()) return ES4XX_ERR_INVALID_HANDLE;
  // This form also rejects NaN, since every comparison with NaN is false.
  if (!(ppm > -1.0e5 && ppm < 1.0e5)) return ES4XX_ERR_INVALID_VALUE;
  if (moduleRunning(it->second)) return ES4XX_ERR_BUSY;
  const std::int64_t now = worldUs();
  const long double current = moduleTime100(it->second, now);
  it->second.ppm = ppm;
  // The offset is shifted by the jump the new drift would cause, so module time stays continuous
  // at now.
  it->second.offset100 += current - moduleTime100(it->second, now);
  return ES4XX_OK;
}

std::int32_t Simulation::setModuleTime(ES4xxHandle device, std::uint64_t us) {
  auto it = modules_.find(device);
  if (it == modules_.end()) return ES4XX_ERR_INVALID_HANDLE;
  if (moduleRunning(it->second)) return ES4XX_ERR_BUSY;
  const std::int64_t now = worldUs();
  // The offset is shifted so that moduleTime100(now) equals us * 10.
  it->second.offset100 += static_cast<long double>(us) * 10.0L - moduleTime100(it->second, now);
  return ES4XX_OK;
}

std::uint64_t Simulation::moduleTime(ES4xxHandle device) {
  auto it = modules_.find(device);
  if (it == modules_.end()) return 0;
  // Answers 0 both for an unknown handle and for a module whose time is still below 1 us.
  return static_cast<std::uint64_t>(std::floor(moduleTime100(it->second, worldUs()) + 1.0e-6L) /
                                    10.0L);
}

std::int32_t Simulation::setStartLatency(ES4xxHandle device, std::uint32_t us) {
  auto it = modules_.find(device);
  if (it == modules_.end()) return ES4XX_ERR_INVALID_HANDLE;
  // Takes effect at the next startLists and is allowed while lists run.
  it->second.latencyUs = us;
  return ES4XX_OK;
}

std::int32_t Simulation::dropRecords(ES4xxHandle device, std::uint32_t count) {
  if (modules_.find(device) == modules_.end()) return ES4XX_ERR_INVALID_HANDLE;
  // Records already due are produced first, so the drops affect only later records. The count is
  // added to each existing list of the module; lists created later get none.
  produceAll();
  for (auto& [handle, list] : lists_)
    if (list.device == device) list.dropPending += count;
  return ES4XX_OK;
}

std::uint64_t Simulation::overrunCount(ES4xxHandle handle) {
  auto it = lists_.find(handle);
  if (it == lists_.end()) return 0;
  // The count includes overruns of records due up to now.
  produceAll();
  return it->second.overruns;
}

void Simulation::setCallDelay(std::uint32_t typicalUs, std::uint32_t longUs, double longChance,
                              std::uint64_t seed) {
  delayTypicalUs_ = typicalUs;
  delayLongUs_ = longUs;
  delayLongChance_ = std::clamp(longChance, 0.0, 1.0);
  delayRandom_.seed(seed);
}

std::int32_t Simulation::failCalls(const char* name, std::uint32_t count, std::int32_t result) {
  if (name == nullptr) return ES4XX_ERR_NULL_POINTER;
  if (count == 0)
    failures_.erase(name);
  else
    failures_[name] = Failure{count, result};
  return ES4XX_OK;
}

std::uint32_t Simulation::applyCount(ES4xxHandle chain) const {
  auto it = chains_.find(chain);
  return it == chains_.end() ? 0 : it->second.applyCount;
}

std::uint32_t Simulation::callCount(const char* name) const {
  if (name == nullptr) return 0;
  auto it = calls_.find(name);
  return it == calls_.end() ? 0 : it->second;
}

}  // namespace es400
