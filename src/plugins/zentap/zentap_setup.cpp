/*
 * Serialises the module setup in a fixed binary layout: the version, the fast and slow periods,
 * module records that each carry the index of their last channel, and channel records whose tail
 * depends on the owning module's type. ParseSetup checks the whole blob into a StoredSetup before
 * anything reaches the system, turning stream shortfalls into SetupError. ApplySetup pairs stored
 * modules with discovered ones, first by type and serial and then through a resolver, and copies
 * the channel settings onto matched modules through the system's setters.
 */
#include "zentap_setup.hpp"

#include <algorithm>

namespace zentap {
namespace {

// Five 4-byte fields per module; this bounds the module count, so 100 remaining bytes allow at
// most 5 modules.
constexpr std::int64_t kModuleBytes = 5 * 4;
// name, description, unit lengths; limits; flags; k, n; used; colour; the smaller tail.
constexpr std::int64_t kMinimumChannelBytes = 3 * 4 + 8 + 2 + 8 + 1 + 4 + 8;

// The text is length-prefixed, with no terminator.
void WriteText(common::Stream& s, const std::string& text) {
  common::WriteInt32(s, static_cast<std::int32_t>(text.size()));
  common::WriteBytes(s, text.data(), text.size());
}

// ParseSetup turns any common::StreamError raised by these reads into SetupError, using what as
// part of the message.
std::int32_t ReadInt(common::Stream& s, const char* what) {
  std::int32_t v = 0;
  s.ReadExact(&v, 4, what);
  return v;  // the stream is little-endian on the platforms the suite builds for
}

std::uint32_t ReadUInt(common::Stream& s, const char* what) {
  return static_cast<std::uint32_t>(ReadInt(s, what));
}

float ReadFloat(common::Stream& s, const char* what) {
  float v = 0;
  s.ReadExact(&v, 4, what);
  return v;
}

bool ReadFlag(common::Stream& s, const char* what) {
  std::uint8_t v = 0;
  s.ReadExact(&v, 1, what);
  return v != 0;
}

std::string ReadText(common::Stream& s, const char* what) {
  const std::int32_t length = ReadInt(s, what);
  // The length is checked against the remaining bytes before the string is allocated, so a corrupt
  // length cannot request a huge buffer.
  if (length < 0 || length > s.Remaining()) {
    throw SetupError(std::string("Bad length of the ") + what + " in the ZENTAP setup");
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length > 0) s.ReadExact(text.data(), text.size(), what);
  return text;
}

// An unknown type gives -1, which makes parsing fail.
std::int32_t ChannelsPerModule(std::uint32_t type) {
  if (type == kTypeES411) return 4;
  if (type == kTypeES420) return 8;
  return -1;
}

}  // namespace

// The fields must be written in the order ParseSetup reads them. lastChannel is cumulative:
// modules with 4 and then 8 channels write 3 and 11.
void WriteSetup(const TESSystem& system, common::Stream& s) {
  common::WriteInt32(s, kSetupVersion);
  common::WriteUInt32(s, system.fastAcquisitionPeriod);
  common::WriteUInt32(s, system.slowAcquisitionPeriod);
  const auto& devices = system.Devices();
  const auto& channels = system.Channels();
  common::WriteInt32(s, static_cast<std::int32_t>(devices.size()));
  std::int32_t last = -1;
  for (const auto& d : devices) {
    last += static_cast<std::int32_t>(d->channels.size());
    common::WriteInt32(s, d->chain->index);
    common::WriteInt32(s, static_cast<std::int32_t>(d->position));
    common::WriteUInt32(s, d->type);
    common::WriteUInt32(s, d->serial);
    common::WriteInt32(s, last);
  }
  common::WriteInt32(s, static_cast<std::int32_t>(channels.size()));
  for (const auto& c : channels) {
    WriteText(s, c->name);
    WriteText(s, c->description);
    WriteText(s, c->unit);
    common::WriteSingle(s, static_cast<float>(c->ShownMinimum()));
    common::WriteSingle(s, static_cast<float>(c->ShownMaximum()));
    common::WriteUInt8(s, c->minimumAutomatic ? 1 : 0);
    common::WriteUInt8(s, c->maximumAutomatic ? 1 : 0);
    common::WriteSingle(s, static_cast<float>(c->k));
    common::WriteSingle(s, static_cast<float>(c->n));
    common::WriteUInt8(s, c->used ? 1 : 0);
    common::WriteInt32(s, c->color);
    // The tail is chosen by the channel's dynamic type: 14 bytes for ES411, 8 for ES420.
    if (const auto* v = dynamic_cast<const TES411Channel*>(c.get())) {
      common::WriteUInt32(s, v->rangeMv);
      common::WriteUInt32(s, v->sensorMv);
      common::WriteUInt32(s, v->lowPassMHz);
      common::WriteUInt8(s, v->aaFilter ? 1 : 0);
      common::WriteUInt8(s, v->firFilter ? 1 : 0);
    } else if (const auto* t = dynamic_cast<const TES420Channel*>(c.get())) {
      common::WriteUInt32(s, t->lowPassMHz);
      common::WriteUInt32(s, t->thermocoupleType);
    }
  }
}

StoredSetup ParseSetup(common::Stream& s) {
  StoredSetup setup;
  try {
    setup.version = ReadInt(s, "version");
    // Returns with only the version set and the rest unread, leaving the caller to decide.
    if (setup.version > kSetupVersion) return setup;
    if (setup.version < 1) throw SetupError("Unknown version of the ZENTAP setup");
    setup.fastPeriod = ReadUInt(s, "fast period");
    setup.slowPeriod = ReadUInt(s, "slow period");
    // The periods are read unsigned but rejected when they are zero or have the top bit set.
    if (static_cast<std::int32_t>(setup.fastPeriod) <= 0 ||
        static_cast<std::int32_t>(setup.slowPeriod) <= 0) {
      throw SetupError("Bad sample period in the ZENTAP setup");
    }
    const std::int32_t m = ReadInt(s, "module count");
    if (m < 0 || m > s.Remaining() / kModuleBytes) {
      throw SetupError("Bad module count in the ZENTAP setup");
    }
    std::int32_t previous = -1;
    for (std::int32_t i = 0; i < m; ++i) {
      StoredModule module;
      module.chainIndex = ReadInt(s, "chain index");
      module.position = ReadInt(s, "position");
      module.type = ReadUInt(s, "module type");
      module.serial = ReadUInt(s, "serial number");
      module.lastChannel = ReadInt(s, "last channel");
      const std::int32_t perModule = ChannelsPerModule(module.type);
      if (perModule < 0) throw SetupError("Unknown module type in the ZENTAP setup");
      // Each module's lastChannel must not decrease and may advance by at most its type's channel
      // count; after 3, an ES411 may end at 3 to 7, but not at 8.
      if (module.lastChannel < previous || module.lastChannel - previous > perModule) {
        throw SetupError("Bad channel index of a module in the ZENTAP setup");
      }
      previous = module.lastChannel;
      setup.modules.push_back(module);
    }
    const std::int32_t c = ReadInt(s, "channel count");
    // The channel count must equal the last module's lastChannel plus 1; with no modules, previous
    // is -1, so the count must be 0.
    if (c < 0 || c > s.Remaining() / kMinimumChannelBytes || previous != c - 1) {
      throw SetupError("Bad channel count in the ZENTAP setup");
    }
    std::size_t module = 0;
    for (std::int32_t i = 0; i < c; ++i) {
      while (setup.modules[module].lastChannel < i) ++module;
      StoredChannel ch;
      ch.name = ReadText(s, "channel name");
      ch.description = ReadText(s, "channel description");
      ch.unit = ReadText(s, "channel unit");
      ch.shownMinimum = ReadFloat(s, "minimum");
      ch.shownMaximum = ReadFloat(s, "maximum");
      ch.minimumAutomatic = ReadFlag(s, "minimum flag");
      ch.maximumAutomatic = ReadFlag(s, "maximum flag");
      ch.k = ReadFloat(s, "scale");
      ch.n = ReadFloat(s, "offset");
      ch.used = ReadFlag(s, "used flag");
      ch.color = ReadInt(s, "colour");
      if (setup.modules[module].type == kTypeES411) {
        ch.rangeMv = ReadUInt(s, "range");
        ch.sensorMv = ReadUInt(s, "sensor supply");
        ch.lowPassMHz = ReadUInt(s, "low-pass");
        ch.aaFilter = ReadFlag(s, "AA filter");
        ch.firFilter = ReadFlag(s, "FIR filter");
      } else {
        ch.lowPassMHz = ReadUInt(s, "low-pass");
        ch.thermocoupleType = ReadUInt(s, "thermocouple type");
      }
      setup.channels.push_back(std::move(ch));
    }
    // Trailing bytes make the blob invalid.
    if (s.Remaining() != 0) throw SetupError("Unexpected data after the ZENTAP setup");
  } catch (const common::StreamError& e) {
    throw SetupError(std::string("The ZENTAP setup is cut short: ") + e.what());
  }
  return setup;
}

// Greedy in stored order: each discovered module is used at most once, and -1 marks a stored
// module without a partner.
Pairing PairBySerial(const std::vector<ModuleIdentity>& stored,
                     const std::vector<ModuleIdentity>& discovered) {
  Pairing pairing(stored.size(), -1);
  std::vector<bool> taken(discovered.size(), false);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    for (std::size_t j = 0; j < discovered.size(); ++j) {
      if (!taken[j] && stored[i].type == discovered[j].type &&
          stored[i].serial == discovered[j].serial) {
        pairing[i] = static_cast<std::int32_t>(j);
        taken[j] = true;
        break;
      }
    }
  }
  return pairing;
}

// Keeps the existing pairings, marking only in-range ones as taken, and gives each unpaired stored
// module the first free discovered module of the same type.
void AutoAssign(const std::vector<ModuleIdentity>& stored,
                const std::vector<ModuleIdentity>& discovered, Pairing& pairing) {
  pairing.resize(stored.size(), -1);
  std::vector<bool> taken(discovered.size(), false);
  for (std::int32_t p : pairing) {
    if (p >= 0 && static_cast<std::size_t>(p) < taken.size())
      taken[static_cast<std::size_t>(p)] = true;
  }
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (pairing[i] >= 0) continue;
    for (std::size_t j = 0; j < discovered.size(); ++j) {
      if (!taken[j] && stored[i].type == discovered[j].type) {
        pairing[i] = static_cast<std::int32_t>(j);
        taken[j] = true;
        break;
      }
    }
  }
}

// Pairs by type and position order alone, ignoring serials.
Pairing PairByTopology(const std::vector<ModuleIdentity>& stored,
                       const std::vector<ModuleIdentity>& discovered) {
  Pairing pairing(stored.size(), -1);
  AutoAssign(stored, discovered, pairing);
  return pairing;
}

// Complete only when every stored module has a valid partner and every discovered module is taken;
// 2 stored modules against 3 discovered, or the pairing [0, 0], fail.
bool PairingComplete(const Pairing& pairing, std::size_t discovered) {
  std::vector<bool> taken(discovered, false);
  for (std::int32_t p : pairing) {
    if (p < 0 || static_cast<std::size_t>(p) >= discovered) return false;
    taken[static_cast<std::size_t>(p)] = true;
  }
  return std::all_of(taken.begin(), taken.end(), [](bool t) { return t; });
}

// Keeps the serial matches and fills the rest by type.
Pairing DefaultResolver(const std::vector<ModuleIdentity>& stored,
                        const std::vector<ModuleIdentity>& discovered, const Pairing& bySerial) {
  Pairing pairing = bySerial;
  AutoAssign(stored, discovered, pairing);
  return pairing;
}

void ApplySetup(TESSystem& system, const StoredSetup& setup, const ConflictResolver& resolve) {
  system.fastAcquisitionPeriod = setup.fastPeriod;
  system.slowAcquisitionPeriod = setup.slowPeriod;
  std::vector<ModuleIdentity> stored, discovered;
  for (const auto& m : setup.modules) stored.push_back({m.type, m.serial});
  for (const auto& d : system.Devices()) discovered.push_back({d->type, d->serial});
  Pairing pairing = PairBySerial(stored, discovered);
  // The resolver is consulted only when pairing by serial leaves something unmatched.
  if (!PairingComplete(pairing, discovered.size())) {
    pairing = resolve ? resolve(stored, discovered, pairing)
                      : DefaultResolver(stored, discovered, pairing);
  }
  for (std::size_t i = 0; i < setup.modules.size(); ++i) {
    // A resolver may return a shorter pairing or partners out of range; such modules are skipped.
    const std::int32_t partner = i < pairing.size() ? pairing[i] : -1;
    if (partner < 0 || static_cast<std::size_t>(partner) >= system.Devices().size()) continue;
    TES4xxDevice& device = *system.Devices()[static_cast<std::size_t>(partner)];
    // A stored module is never applied to a discovered module of a different type.
    if (device.type != setup.modules[i].type) continue;
    const std::int32_t first = setup.FirstChannel(i);
    for (std::int32_t j = first; j <= setup.modules[i].lastChannel; ++j) {
      const auto slot = static_cast<std::size_t>(j - first);
      // Stops copying if the device has fewer channels than the stored record lists.
      if (slot >= device.channels.size()) break;
      const StoredChannel& from = setup.channels[static_cast<std::size_t>(j)];
      TES4xxChannel& to = *device.channels[slot];
      // Names go through the system's setter and only when they differ.
      if (to.name != from.name) system.SetChannelName(to, from.name);
      to.description = from.description;
      to.unit = from.unit;
      to.minimumAutomatic = from.minimumAutomatic;
      to.maximumAutomatic = from.maximumAutomatic;
      // The stored shown limits become the manual limits; the automatic flags decide which of them
      // are used.
      to.manualMinimum = from.shownMinimum;
      to.manualMaximum = from.shownMaximum;
      to.k = from.k;
      to.n = from.n;
      to.used = from.used;
      to.color = from.color;
      if (auto* v = dynamic_cast<TES411Channel*>(&to)) {
        system.SetRange(*v, from.rangeMv);
        system.SetSensorVoltage(*v, from.sensorMv);
        system.SetLowPass(*v, from.lowPassMHz);
        system.SetAAFilter(*v, from.aaFilter);
        system.SetFIRFilter(*v, from.firFilter);
      } else if (auto* t = dynamic_cast<TES420Channel*>(&to)) {
        system.SetLowPass(*t, from.lowPassMHz);
        system.SetThermocoupleType(*t, from.thermocoupleType);
      }
    }
  }
  // Runs once, after every matched channel's filters have been set.
  system.CheckLowPass();
}

}  // namespace zentap
