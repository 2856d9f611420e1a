/*
 * Drives the modules through the driver's ES4xx calls. Discover rescans chains, modules and
 * channels, puts back the user settings of channels that reappear, and sorts all three lists.
 * Start builds one DAQ list per module that has active channels, then starts all lists together.
 * Read drains the lists into the channel rings: it fills gaps of synchronous modules with zeros,
 * unwraps 32-bit stamps, aligns synchronous modules on their latest first stamp and feeds each
 * module's clock model. New and lost sample counts accumulate until the Take calls reset them.
 * Discover must come before Start, and Start before Read.
 */
#include "es_system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "common/curve_colors.hpp"

namespace zentap {
namespace {

// Only periods of fast modules at or below this bound are offered in fastPeriods_.
constexpr std::uint32_t kMaximumFastPeriod = 1'000'000;
// Bounds the GetData calls per list in one FetchRecords call, so a list that keeps delivering data
// cannot hold the caller without limit.
constexpr int kMaximumFetches = 4096;

// Returns an empty string when the call fails. The last byte is forced to a terminator, so a
// driver that fills the whole buffer still gives a bounded string.
std::string ReadText(std::int32_t (*call)(ES4xxHandle, char*), ES4xxHandle handle) {
  char buffer[ES4XX_TEXT_LENGTH] = {};
  if (call(handle, buffer) != ES4XX_OK) return {};
  buffer[ES4XX_TEXT_LENGTH - 1] = '\0';
  return buffer;
}

// On failure the fallback is returned, so a caller can keep a member's default instead of 0.
std::uint32_t ReadValue(std::int32_t (*call)(ES4xxHandle, std::uint32_t*), ES4xxHandle handle,
                        std::uint32_t fallback = 0) {
  std::uint32_t value = fallback;
  if (call(handle, &value) != ES4XX_OK) return fallback;
  return value;
}

// The two-call count pattern: first the count, then an array of that size.
template <class Call>
std::vector<ES4xxHandle> ReadHandles(Call&& call) {
  std::uint32_t count = 0;
  // A failed count call or a count of zero returns an empty list without making the second call.
  if (call(&count, nullptr) != ES4XX_OK || count == 0) return {};
  std::vector<ES4xxHandle> handles(count);
  std::uint32_t capacity = count;
  if (call(&capacity, handles.data()) != ES4XX_OK) return {};
  // The second call may report fewer entries than the first, and the list never grows past the
  // allocated count.
  handles.resize(std::min(capacity, count));
  return handles;
}

// Settings a channel keeps across a re-discovery while its module stays.
struct KeptSettings {
  std::string description;
  double k, n, manualMinimum, manualMaximum;
  bool minimumAutomatic, maximumAutomatic, used;
  std::int32_t color;
  // lowPass holds lowPassMHz of either channel kind; fir only applies to TES411Channel and stays
  // false otherwise.
  std::uint32_t lowPass;
  bool fir;
};
using ChannelIdentity = std::tuple<std::uint32_t, std::uint32_t, std::int32_t>;

}  // namespace

// readBuffer_ is allocated once with kReadBufferWords 32-bit words and is reused by every device's
// fetch.
TESSystem::TESSystem(const DriverBinding& driver)
    : driver_(driver), readBuffer_(kReadBufferWords) {}

// The first successful read is taken as is. Later reads add the unsigned difference from the
// previous raw value, so a wrap is absorbed as long as reads come less than 2^32 µs apart. Without
// a usable driver, or when the call fails, the last unwrapped value is returned.
std::int64_t TESSystem::ModuleClock() {
  if (!driver_.Usable()) return clock_;
  std::uint32_t raw = 0;
  if (Api().ES4xx_GetClock(&raw) != ES4XX_OK) return clock_;
  if (!clockValid_) {
    clock_ = raw;
    clockValid_ = true;
  } else {
    // Example: previous raw 4294967290 and new raw 10 give an unsigned difference of 16, so clock_
    // grows by 16.
    clock_ += static_cast<std::uint32_t>(raw - clockRaw_);
  }
  clockRaw_ = raw;
  return clock_;
}

void TESSystem::ApplyChainConfigs() {
  for (const auto& chain : chains_) Api().ES4xx_ApplyChainConfig(chain->handle);
}

// Clearing active and zeroing daqList makes FetchRecords return at once for this device and
// removes it from SynchronousListRuns.
void TESSystem::DeleteLists() {
  for (const auto& device : devices_) {
    if (device->daqList != 0) Api().ES4xx_DeleteDAQList(device->daqList);
    device->daqList = 0;
    device->active.clear();
  }
}

void TESSystem::Discover() {
  if (!driver_.Usable()) return;
  const DriverApi& api = Api();
  // The lists are stopped and deleted before the device and channel objects they refer to are
  // destroyed below.
  if (mode_ != RunMode::kStopped) Stop();
  DeleteLists();
  ApplyChainConfigs();

  // Settings are keyed by module type, serial number and channel index, so a module that moved to
  // another chain or position still gets its channels' settings back.
  std::map<ChannelIdentity, KeptSettings> kept;
  for (const auto& c : channels_) {
    KeptSettings s{c->description,
                   c->k,
                   c->n,
                   c->manualMinimum,
                   c->manualMaximum,
                   c->minimumAutomatic,
                   c->maximumAutomatic,
                   c->used,
                   c->color,
                   0,
                   false};
    if (auto* v = dynamic_cast<TES411Channel*>(c.get())) {
      s.lowPass = v->lowPassMHz;
      s.fir = v->firFilter;
    } else if (auto* t = dynamic_cast<TES420Channel*>(c.get())) {
      s.lowPass = t->lowPassMHz;
    }
    kept[{c->device->type, c->device->serial, c->index}] = s;
  }

  channels_.clear();
  devices_.clear();
  chains_.clear();
  fastPeriods_.clear();
  slowPeriods_.clear();
  hasSynchronous_ = false;
  api.ES4xx_FindHardware();

  const auto chainHandles =
      ReadHandles([&](std::uint32_t* n, ES4xxHandle* a) { return api.ES4xx_GetChains(n, a); });
  for (std::size_t i = 0; i < chainHandles.size(); ++i) {
    auto chain = std::make_unique<TES4xxChain>();
    chain->handle = chainHandles[i];
    chain->ipAddress = ReadText(api.ES4xx_GetChainIpAddress, chain->handle);
    // index is the order the driver reported, fixed before the chains are sorted by address, so it
    // need not match the chain's final place in chains_.
    chain->index = static_cast<std::int32_t>(i);
    chains_.push_back(std::move(chain));
  }

  const auto deviceHandles =
      ReadHandles([&](std::uint32_t* n, ES4xxHandle* a) { return api.ES4xx_GetDevices(n, a); });
  for (ES4xxHandle handle : deviceHandles) {
    auto device = std::make_unique<TES4xxDevice>();
    device->handle = handle;
    device->type = ReadValue(api.ES4xx_GetDeviceType, handle);
    // Modules of other types are skipped entirely, and so are modules whose chain handle matches
    // none of the chains read above.
    if (!device->IsES411() && !device->IsES420()) continue;
    ES4xxHandle chainHandle = 0;
    api.ES4xx_GetDeviceChain(handle, &chainHandle);
    for (const auto& chain : chains_) {
      if (chain->handle == chainHandle) device->chain = chain.get();
    }
    if (!device->chain) continue;
    device->position = ReadValue(api.ES4xx_GetDevicePosition, handle);
    device->name = ReadText(api.ES4xx_GetDeviceName, handle);
    if (device->name == "ES411") device->name = "ZENTAP-V4";
    if (device->name == "ES420") device->name = "ZENTAP-TH8";
    device->serial = ReadValue(api.ES4xx_GetDeviceSerialNum, handle);
    std::uint32_t count = 0;
    std::int32_t last = -1;
    // Same two-call pattern as ReadHandles, but the list is then cut to last + 1 entries. For
    // example, last 5 keeps six periods, and a negative last leaves none.
    if (api.ES4xx_GetDeviceSamplePeriods(handle, &count, nullptr, &last) == ES4XX_OK && count > 0) {
      device->samplePeriods.assign(count, 0);
      std::uint32_t capacity = count;
      if (api.ES4xx_GetDeviceSamplePeriods(handle, &capacity, device->samplePeriods.data(),
                                           &last) == ES4XX_OK) {
        device->samplePeriods.resize(static_cast<std::size_t>(std::max(last + 1, 0)));
      } else {
        device->samplePeriods.clear();
      }
    }
    if (device->IsES411()) {
      // Fast modules are synchronous only while the plugin supplies the clock. Raw values are
      // scaled by 1e-6 for fast modules and by 0.001 for slow ones.
      device->synchronous = supplying_;
      device->factor = 1e-6;
      device->channelsPerModule = 4;
      // fastPeriods_ is rebuilt for each fast module, so with several modules the last one
      // discovered decides. The periods are taken in reverse driver order and filtered by
      // kMaximumFastPeriod.
      fastPeriods_.clear();
      for (auto it = device->samplePeriods.rbegin(); it != device->samplePeriods.rend(); ++it) {
        if (*it <= kMaximumFastPeriod) fastPeriods_.push_back(*it);
      }
    } else {
      device->synchronous = false;
      device->factor = 0.001;
      device->channelsPerModule = 8;
      // slowPeriods_ is likewise replaced by each slow module's periods, reversed and not
      // filtered.
      slowPeriods_.assign(device->samplePeriods.rbegin(), device->samplePeriods.rend());
    }
    hasSynchronous_ = hasSynchronous_ || device->synchronous;

    const auto channelHandles = ReadHandles([&](std::uint32_t* n, ES4xxHandle* a) {
      return api.ES4xx_GetDeviceChannels(handle, n, a);
    });
    for (ES4xxHandle ch : channelHandles) {
      std::unique_ptr<TES4xxChannel> channel;
      if (device->IsES411()) {
        auto v = std::make_unique<TES411Channel>();
        // Range and thermocouple type fall back to the channel's default on a failed read; the
        // other values fall back to 0, and the flags count as on only for exactly 1.
        v->rangeMv = ReadValue(api.ES411_GetMeasurementRange, ch, v->rangeMv);
        v->lowPassMHz = ReadValue(api.ES411_GetLPFrequency, ch);
        v->sensorMv = ReadValue(api.ES411_GetSensorVoltage, ch);
        v->aaFilter = ReadValue(api.ES411_GetEnableAAFilter, ch) == 1;
        v->firFilter = ReadValue(api.ES411_GetEnableFIRFilter, ch) == 1;
        channel = std::move(v);
      } else {
        auto t = std::make_unique<TES420Channel>();
        t->lowPassMHz = ReadValue(api.ES420_GetLPFrequency, ch);
        t->thermocoupleType = ReadValue(api.ES420_GetThermocoupleType, ch, t->thermocoupleType);
        channel = std::move(t);
      }
      channel->handle = ch;
      channel->device = device.get();
      channel->index = static_cast<std::int32_t>(ReadValue(api.ES4xx_GetChannelIndex, ch));
      channel->name = ReadText(api.ES4xx_GetChannelName, ch);
      // An unnamed channel gets "Channel" followed by the module position and the channel index;
      // for example, position 2 and index 3 give Channel23.
      if (channel->name.empty()) {
        channel->name =
            "Channel" + std::to_string(device->position) + std::to_string(channel->index);
      }
      if (device->IsES411()) {
        // The second argument is true exactly for the channels that ReadAsynchronous later stores
        // with StoreTimed: slow modules and fast modules that are not synchronous.
        channel->AllocateBuffers(fastBufferLength, !device->synchronous);
      } else {
        channel->AllocateBuffers(slowBufferLength, true);
      }
      channels_.push_back(std::move(channel));
    }
    devices_.push_back(std::move(device));
  }

  std::stable_sort(chains_.begin(), chains_.end(),
                   [](const auto& a, const auto& b) { return a->ipAddress < b->ipAddress; });
  // chainOrder and deviceOrder give each object its place after sorting, so the next comparison
  // uses the new order rather than pointer values.
  std::map<const TES4xxChain*, std::size_t> chainOrder;
  for (std::size_t i = 0; i < chains_.size(); ++i) chainOrder[chains_[i].get()] = i;
  std::stable_sort(devices_.begin(), devices_.end(), [&](const auto& a, const auto& b) {
    return std::make_pair(chainOrder[a->chain], a->position) <
           std::make_pair(chainOrder[b->chain], b->position);
  });
  std::map<const TES4xxDevice*, std::size_t> deviceOrder;
  for (std::size_t i = 0; i < devices_.size(); ++i) deviceOrder[devices_[i].get()] = i;
  std::stable_sort(channels_.begin(), channels_.end(), [&](const auto& a, const auto& b) {
    return std::make_pair(deviceOrder[a->device], a->index) <
           std::make_pair(deviceOrder[b->device], b->index);
  });
  // The per-chain and per-device lists are filled only after sorting, so they inherit the sorted
  // order.
  for (const auto& device : devices_) {
    device->chain->devices.push_back(device.get());
  }
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    TES4xxChannel* c = channels_[i].get();
    c->device->channels.push_back(c);
    c->device->chain->channels.push_back(c);
    // Each channel first gets a colour by its sorted position; a kept colour replaces it below.
    c->color = static_cast<std::int32_t>(common::CurveColor(static_cast<int>(i)));
    const auto found = kept.find({c->device->type, c->device->serial, c->index});
    if (found == kept.end()) continue;
    const KeptSettings& s = found->second;
    c->description = s.description;
    c->k = s.k;
    c->n = s.n;
    c->manualMinimum = s.manualMinimum;
    c->manualMaximum = s.manualMaximum;
    c->minimumAutomatic = s.minimumAutomatic;
    c->maximumAutomatic = s.maximumAutomatic;
    c->used = s.used;
    c->color = s.color;
    // Kept filter values go into the channel objects only; they reach the hardware when Start sets
    // them on the active channels.
    if (auto* v = dynamic_cast<TES411Channel*>(c)) {
      v->lowPassMHz = s.lowPass;
      v->firFilter = s.fir;
    } else if (auto* t = dynamic_cast<TES420Channel*>(c)) {
      t->lowPassMHz = s.lowPass;
    }
  }
}

// Uses FastRate, so it must run again whenever fastAcquisitionPeriod changes. A low-pass of 0 is
// left alone. A disallowed value is set to 0 through SetLowPass, which keeps the 0 only if the
// driver accepts it.
void TESSystem::CheckLowPass() {
  if (!driver_.Usable()) return;
  const double rate = FastRate();
  for (const auto& c : channels_) {
    auto* v = dynamic_cast<TES411Channel*>(c.get());
    if (!v || v->lowPassMHz == 0) continue;
    if (!ES411LowPassAllowed(v->lowPassMHz, rate)) SetLowPass(*v, 0);
  }
}

void TESSystem::Start(RunMode mode) {
  if (!driver_.Usable()) return;
  const DriverApi& api = Api();
  if (mode_ != RunMode::kStopped) Stop();
  const bool preview = mode == RunMode::kPreviewing;
  // Preview makes every channel of a module active, while acquisition takes only channels marked
  // used. A module with no active channel, or whose list creation fails, keeps daqList 0 and is
  // skipped by every reader.
  for (const auto& device : devices_) {
    device->active.clear();
    for (TES4xxChannel* c : device->channels) {
      if (preview || c->used) device->active.push_back(c);
    }
    device->daqList = 0;
    device->counter = 0;
    device->dropped = 0;
    device->hasStamp = false;
    device->newSamples = 0;
    device->readRecords = false;
    device->clock.Reset();
    if (device->active.empty()) continue;
    ES4xxHandle list = 0;
    if (api.ES4xx_CreateDAQList(device->handle, &list) != ES4XX_OK || list == 0) {
      device->active.clear();
      continue;
    }
    device->daqList = list;
    const bool fast = device->IsES411();
    device->period = fast ? (preview ? fastPreviewPeriod : fastAcquisitionPeriod)
                          : (preview ? slowPreviewPeriod : slowAcquisitionPeriod);
    api.ES4xx_DAQListSetSamplePeriod(list, device->period);
    const auto samples = static_cast<std::uint32_t>(fast ? fastBufferLength : slowBufferLength);
    // Each record is one stamp word plus one word per channel. The buffer is sized for a full
    // module rather than for the active channels; for example, 50000 samples of 4 channels give
    // 250000 words, or 1000000 bytes.
    const auto words = samples * static_cast<std::uint32_t>(device->channelsPerModule + 1);
    api.ES4xx_DAQListSetBuffer(list, words * 4, ES4XX_BUFFER_KEEP_NEWEST, words * 2, 0, 0);
    for (TES4xxChannel* c : device->active) {
      // Preview runs the modules unfiltered; the user's values stay in the channel.
      if (auto* v = dynamic_cast<TES411Channel*>(c)) {
        api.ES411_SetLPFrequency(c->handle, preview ? 0 : v->lowPassMHz);
        api.ES411_SetEnableFIRFilter(c->handle, preview ? 0 : (v->firFilter ? 1 : 0));
      } else if (auto* t = dynamic_cast<TES420Channel*>(c)) {
        api.ES420_SetLPFrequency(c->handle, preview ? 0 : t->lowPassMHz);
      }
      api.ES4xx_DAQListAddChannel(list, c->handle);
    }
  }
  totalSynchronous_ = 0;
  pendingSynchronous_ = 0;
  pendingLost_ = 0;
  ApplyChainConfigs();
  // startClock_ is taken just before the lists start, so their first stamps lie near it and
  // FirstStamp can unwrap them.
  startClock_ = ModuleClock();
  alignmentStamp_ = startClock_;
  api.ES4xx_StartDAQLists(0, nullptr);
  mode_ = mode;
  // While a synchronous list runs, started_ stays false until Align has seen a first stamp from
  // every running synchronous module; otherwise counting starts at once.
  started_ = !SynchronousListRuns();
}

void TESSystem::StartAcquiring() { Start(RunMode::kAcquiring); }
void TESSystem::StartPreview() { Start(RunMode::kPreviewing); }

void TESSystem::Stop() {
  if (!driver_.Usable()) return;
  // Chain configurations are applied both before and after stopping the lists. The mode becomes
  // stopped without checking the driver's results.
  ApplyChainConfigs();
  Api().ES4xx_StopChainDAQLists(0);
  DeleteLists();
  ApplyChainConfigs();
  mode_ = RunMode::kStopped;
}

bool TESSystem::SynchronousListRuns() const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [](const auto& d) { return d->synchronous && d->daqList != 0; });
}

template <class Each>
void TESSystem::FetchRecords(TES4xxDevice& device, Each&& each) {
  if (device.daqList == 0) return;
  const std::size_t words = device.active.size() + 1;
  // Capacity is rounded down to whole records so a fetch never ends mid-record. For example, 5
  // active channels give 6 words per record and 999996 words of capacity.
  const std::size_t capacity = readBuffer_.size() / words * words;
  for (int fetch = 0; fetch < kMaximumFetches; ++fetch) {
    std::uint32_t bytes = 0;
    if (Api().ES4xx_DAQListGetData(device.daqList, static_cast<std::uint32_t>(capacity * 4), &bytes,
                                   readBuffer_.data()) != ES4XX_OK ||
        bytes == 0) {
      return;
    }
    // Fetching ends on an error, an empty read or after kMaximumFetches reads. Trailing bytes that
    // do not fill a whole record are dropped by the integer division.
    const std::size_t records = bytes / 4 / words;
    for (std::size_t r = 0; r < records; ++r) each(&readBuffer_[r * words]);
  }
}

// The first stamp of a list lies close to the start clock, on either side of it.
std::int64_t TESSystem::FirstStamp(std::uint32_t raw) const {
  // Applies the signed 32-bit difference from the low bits of startClock_. For example,
  // startClock_ 4294967300 (low bits 4) and raw 4294967290 give -10, so the stamp is 4294967290.
  return startClock_ + static_cast<std::int32_t>(raw - static_cast<std::uint32_t>(startClock_));
}

void TESSystem::ReadSynchronous(TES4xxDevice& device) {
  // Step is one sample period divided by 10 and is used in stamp microseconds; for example, period
  // 10000 gives 1000. It is at least 1.
  const std::int64_t step = std::max<std::int64_t>(device.period / 10, 1);
  FetchRecords(device, [&](const std::uint32_t* record) {
    const std::uint32_t raw = record[0];
    device.readRecords = true;
    if (!device.hasStamp) {
      device.hasStamp = true;
      device.firstStamp = device.lastStamp = FirstStamp(raw);
    } else {
      const auto delta = static_cast<std::int32_t>(raw - device.lastRawStamp);
      // The stamp difference is rounded to whole steps, and a non-positive difference counts as
      // one step. For example, step 1000 and delta 3020 give 3 steps, so 2 records are missing.
      std::int64_t steps = delta > 0 ? std::llround(static_cast<double>(delta) / step) : 1;
      if (steps < 1) steps = 1;
      const std::int64_t gap = steps - 1;
      if (gap > 0) {
        // Missing records become zeros; beyond the ring only the count matters.
        const std::int64_t written =
            std::min<std::int64_t>(gap, device.active.front()->RingLength());
        device.counter += gap - written;
        for (std::int64_t g = 0; g < written; ++g) {
          for (TES4xxChannel* c : device.active) c->Store(device.counter, 0.0f);
          ++device.counter;
        }
        // The lost count takes the whole gap, even when fewer zeros were written.
        pendingLost_ += gap;
      }
      // lastStamp follows the measured delta rather than steps times step, so it tracks the
      // module's own clock.
      device.lastStamp += delta > 0 ? delta : step;
    }
    device.lastRawStamp = raw;
    for (std::size_t i = 0; i < device.active.size(); ++i) {
      const auto value = static_cast<std::int32_t>(record[i + 1]);
      // Record words are signed 32-bit values scaled by the device factor.
      device.active[i]->Store(device.counter, static_cast<float>(value * device.factor));
    }
    ++device.counter;
  });
}

void TESSystem::ReadAsynchronous(TES4xxDevice& device) {
  // Each record is stored with its unwrapped stamp as its time. Consecutive stamps are unwrapped
  // by their signed difference, and no gaps are filled.
  FetchRecords(device, [&](const std::uint32_t* record) {
    const std::uint32_t raw = record[0];
    device.readRecords = true;
    if (!device.hasStamp) {
      device.hasStamp = true;
      device.firstStamp = device.lastStamp = FirstStamp(raw);
    } else {
      device.lastStamp += static_cast<std::int32_t>(raw - device.lastRawStamp);
    }
    device.lastRawStamp = raw;
    const auto time = static_cast<double>(device.lastStamp);
    for (std::size_t i = 0; i < device.active.size(); ++i) {
      const auto value = static_cast<std::int32_t>(record[i + 1]);
      device.active[i]->StoreTimed(device.counter, static_cast<float>(value * device.factor), time);
    }
    ++device.counter;
    ++device.newSamples;
  });
}

// Returns without starting while any running synchronous module lacks a first stamp. Otherwise
// each module drops the steps by which its first stamp precedes the latest one; for example, first
// stamps 5000 and 8000 with step 1000 give dropped 3 and 0.
void TESSystem::Align() {
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  for (const auto& d : devices_) {
    if (!d->synchronous || d->daqList == 0) continue;
    if (!d->hasStamp) return;
    latest = std::max(latest, d->firstStamp);
  }
  for (const auto& d : devices_) {
    if (!d->synchronous || d->daqList == 0) continue;
    const std::int64_t step = std::max<std::int64_t>(d->period / 10, 1);
    d->dropped = std::llround(static_cast<double>(latest - d->firstStamp) / step);
  }
  alignmentStamp_ = latest;
  started_ = true;
}

void TESSystem::Read() {
  if (!driver_.Usable() || mode_ == RunMode::kStopped) return;
  const std::int64_t before = ModuleClock();
  for (const auto& d : devices_) d->readRecords = false;
  // Synchronous modules are read before Align and the shared count so both see this pass's
  // records; asynchronous modules follow.
  for (const auto& d : devices_) {
    if (d->synchronous) ReadSynchronous(*d);
  }
  if (!started_) Align();
  // The new synchronous count is the smallest AlignedCount of the running synchronous modules, and
  // the total never decreases.
  if (SynchronousListRuns()) {
    if (started_) {
      std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
      for (const auto& d : devices_) {
        if (d->synchronous && d->daqList != 0) smallest = std::min(smallest, d->AlignedCount());
      }
      if (smallest > totalSynchronous_) {
        pendingSynchronous_ += smallest - totalSynchronous_;
        totalSynchronous_ = smallest;
      }
    }
  } else {
    // Without a running synchronous list, the count comes from the driver clock. For example,
    // 2500000 µs since start with period 10000 (step 1000) gives 2500.
    const std::int64_t step = std::max<std::int64_t>(fastAcquisitionPeriod / 10, 1);
    const std::int64_t total = (ModuleClock() - startClock_) / step;
    if (total > totalSynchronous_) {
      pendingSynchronous_ += total - totalSynchronous_;
      totalSynchronous_ = total;
    }
  }
  for (const auto& d : devices_) {
    if (!d->synchronous) ReadAsynchronous(*d);
  }
  // The driver clock before and after the fetches brackets every module's newest stamp.
  const std::int64_t after = ModuleClock();
  for (const auto& d : devices_) {
    // Only devices that delivered records in this pass feed their clock model, with period / 10 as
    // the period in µs.
    if (d->readRecords) {
      d->clock.Observe(before, after, d->lastStamp, static_cast<double>(d->period) / 10.0);
    }
  }
}

// Hands over the pending count and resets it, so each sample is reported once; TakeLost and
// TakeNewSamples work the same way.
std::int64_t TESSystem::TakeNewSynchronous() {
  const std::int64_t n = pendingSynchronous_;
  pendingSynchronous_ = 0;
  return n;
}

std::int64_t TESSystem::TakeLost() {
  const std::int64_t n = pendingLost_;
  pendingLost_ = 0;
  return n;
}

std::int64_t TESSystem::TakeNewSamples(TES4xxDevice& device) {
  const std::int64_t n = device.newSamples;
  device.newSamples = 0;
  return n;
}

// Drains every list that exists and keeps the minimum and maximum of the scaled values per active
// channel. Records taken here are no longer available to Read. previewHasValue stays false for
// channels whose module returned no record.
void TESSystem::PreviewStatistics() {
  if (!driver_.Usable()) return;
  for (const auto& c : channels_) c->previewHasValue = false;
  for (const auto& d : devices_) {
    FetchRecords(*d, [&](const std::uint32_t* record) {
      for (std::size_t i = 0; i < d->active.size(); ++i) {
        TES4xxChannel* c = d->active[i];
        const auto v = static_cast<float>(static_cast<std::int32_t>(record[i + 1]) * d->factor);
        if (!c->previewHasValue) {
          c->previewMinimum = c->previewMaximum = v;
          c->previewHasValue = true;
        } else {
          c->previewMinimum = std::min(c->previewMinimum, v);
          c->previewMaximum = std::max(c->previewMaximum, v);
        }
      }
    });
  }
}

std::vector<double> TESSystem::FastRates() const {
  std::vector<double> rates;
  // Rates follow the order of fastPeriods_; for example, period 10000 gives 1000.
  for (std::uint32_t p : fastPeriods_) rates.push_back(1e7 / static_cast<double>(p));
  return rates;
}

// Ratios are always at least 1. For example, wanted 3000 against rates 2000 and 5000 gives 1.5 and
// about 1.67, so 2000 wins. Only a strictly smaller ratio replaces the best, so ties keep the
// earlier entry. A non-positive wanted picks the first entry.
std::optional<double> TESSystem::ChooseFastRate(double wanted) {
  if (fastPeriods_.empty()) return std::nullopt;
  std::size_t best = 0;
  double bestRatio = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < fastPeriods_.size(); ++i) {
    const double p = 1e7 / static_cast<double>(fastPeriods_[i]);
    const double ratio = (wanted <= 0 || p <= 0) ? 1e30 : std::max(wanted, p) / std::min(wanted, p);
    if (ratio < bestRatio) {
      bestRatio = ratio;
      best = i;
    }
  }
  fastAcquisitionPeriod = fastPeriods_[best];
  CheckLowPass();
  return 1e7 / static_cast<double>(fastAcquisitionPeriod);
}

namespace {
// Sends a value through a driver setter; only a value the driver accepted is kept in `field`.
template <class Call, class Field, class Value>
bool Store(const DriverBinding& driver, Call call, ES4xxHandle handle, Field& field, Value sent) {
  if (!driver.Usable() || call(handle, sent) != ES4XX_OK) return false;
  // For the flag setters, the 0 or 1 sent is converted to the bool field.
  field = static_cast<Field>(sent);
  return true;
}
}  // namespace

// Like the Store setters, the name is kept locally only when the driver accepts it.
bool TESSystem::SetChannelName(TES4xxChannel& c, const std::string& name) {
  if (!driver_.Usable() || Api().ES4xx_SetChannelName(c.handle, name.c_str()) != ES4XX_OK) {
    return false;
  }
  c.name = name;
  return true;
}
bool TESSystem::SetRange(TES411Channel& c, std::uint32_t mV) {
  return Store(driver_, Api().ES411_SetMeasurementRange, c.handle, c.rangeMv, mV);
}
// CheckLowPass uses this to reset a disallowed value to 0.
bool TESSystem::SetLowPass(TES411Channel& c, std::uint32_t mHz) {
  return Store(driver_, Api().ES411_SetLPFrequency, c.handle, c.lowPassMHz, mHz);
}
bool TESSystem::SetSensorVoltage(TES411Channel& c, std::uint32_t mV) {
  return Store(driver_, Api().ES411_SetSensorVoltage, c.handle, c.sensorMv, mV);
}
bool TESSystem::SetAAFilter(TES411Channel& c, bool on) {
  return Store(driver_, Api().ES411_SetEnableAAFilter, c.handle, c.aaFilter, on ? 1u : 0u);
}
bool TESSystem::SetFIRFilter(TES411Channel& c, bool on) {
  return Store(driver_, Api().ES411_SetEnableFIRFilter, c.handle, c.firFilter, on ? 1u : 0u);
}
bool TESSystem::SetLowPass(TES420Channel& c, std::uint32_t mHz) {
  return Store(driver_, Api().ES420_SetLPFrequency, c.handle, c.lowPassMHz, mHz);
}
bool TESSystem::SetThermocoupleType(TES420Channel& c, std::uint32_t code) {
  return Store(driver_, Api().ES420_SetThermocoupleType, c.handle, c.thermocoupleType, code);
}

}  // namespace zentap
