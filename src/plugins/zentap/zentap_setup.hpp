// Zentap's stored setup (version 1, its own little-endian layout without a framework
// prefix) and the pairing of stored modules with discovered ones.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/stream.hpp"
#include "es_system.hpp"

namespace zentap {

inline constexpr std::int32_t kSetupVersion = 1;
inline constexpr const char* kNewerSetupMessage = "Never version of ZENTAP setup";

// A blob that cannot be taken: short, inconsistent or with values out of range.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredModule {
  std::int32_t chainIndex = 0;
  std::int32_t position = 0;
  std::uint32_t type = 0;
  std::uint32_t serial = 0;
  std::int32_t lastChannel = -1;  // index of its last channel in the channel list
};

struct StoredChannel {
  std::string name, description, unit;
  float shownMinimum = 0, shownMaximum = 0;
  bool minimumAutomatic = true, maximumAutomatic = true;
  float k = 1, n = 0;
  bool used = true;
  std::int32_t color = 0;
  // ES411
  std::uint32_t rangeMv = 0, sensorMv = 0, lowPassMHz = 0;
  bool aaFilter = false, firFilter = false;
  // ES420 (lowPassMHz shared)
  std::uint32_t thermocoupleType = 0;
};

struct StoredSetup {
  std::int32_t version = kSetupVersion;
  std::uint32_t fastPeriod = 0;
  std::uint32_t slowPeriod = 0;
  std::vector<StoredModule> modules;
  std::vector<StoredChannel> channels;
  // Channel list range [first, last] of module i.
  std::int32_t FirstChannel(std::size_t module) const {
    return module == 0 ? 0 : modules[module - 1].lastChannel + 1;
  }
};

void WriteSetup(const TESSystem& system, common::Stream& stream);
// Reads and checks the whole blob; SetupError for anything that does not hold together.
// A version above kSetupVersion is answered with only the version filled in.
StoredSetup ParseSetup(common::Stream& stream);

// Identity of a module for pairing.
struct ModuleIdentity {
  std::uint32_t type = 0;
  std::uint32_t serial = 0;
};
// pairing[i] is the discovered module paired with stored module i, or -1.
using Pairing = std::vector<std::int32_t>;

Pairing PairBySerial(const std::vector<ModuleIdentity>& stored,
                     const std::vector<ModuleIdentity>& discovered);
Pairing PairByTopology(const std::vector<ModuleIdentity>& stored,
                       const std::vector<ModuleIdentity>& discovered);
// Pairs the still unpaired modules of equal type in list order; pairs already made stay.
void AutoAssign(const std::vector<ModuleIdentity>& stored,
                const std::vector<ModuleIdentity>& discovered, Pairing& pairing);
// True when every stored and every discovered module has a partner.
bool PairingComplete(const Pairing& pairing, std::size_t discovered);

// Decides the pairing when the serial numbers leave modules without a partner (the conflict
// resolver of the setup pages); the default auto-assigns.
using ConflictResolver =
    std::function<Pairing(const std::vector<ModuleIdentity>& stored,
                          const std::vector<ModuleIdentity>& discovered, const Pairing& bySerial)>;
Pairing DefaultResolver(const std::vector<ModuleIdentity>& stored,
                        const std::vector<ModuleIdentity>& discovered, const Pairing& bySerial);

// Applies a checked setup to freshly discovered modules: periods, then each stored module's
// channels to its partner's channels in order (settings the driver refuses keep the module's
// value); channels of unpaired stored modules are dropped.
void ApplySetup(TESSystem& system, const StoredSetup& setup, const ConflictResolver& resolve);

}  // namespace zentap
