// The Puma Open AK dialect (rig types 3 and 4): the AK requests with the differences of this
// dialect, storing under the rig's name (SSTO), cycle statistics over the last N cycles (AMES).
#include <system_error>

#include "engine/ak_codes.hpp"
#include "engine/benchor_engine.hpp"
#include "engine/engine_state.hpp"
#include "engine/rig_names.hpp"
#include "engine/statistics.hpp"
#include "engine/wire_text.hpp"

namespace benchor {

namespace {

enum PumaCode {
  kAidn,
  kAver,
  kSres,
  kSrem,
  kSman,
  kAstz,
  kAstf,
  kSmes,
  kStby,
  kSlsd,
  kSsto,
  kSstp,
  kAnam,
  kAunt,
  kAmes,
  kAcyc,
  kEsps,
  kEspd,
  kEspc,
  kEdbg,
};

// The order must match PumaCode, because `match.code` indexes this table (ANAM/AUNT pass
// `codes[match.code]`). The " K0" entries carry an argument after the code.
const std::vector<std::string>& PumaCodes() {
  static const std::vector<std::string> codes = {
      "AIDN",    "AVER", "SRES", "SREM", "SMAN", "ASTZ", "ASTF",    "SMES",    "STBY",    "SLSD K0",
      "SSTO K0", "SSTP", "ANAM", "AUNT", "AMES", "ACYC", "ESPS K0", "ESPD K0", "ESPC K0", "EDBG"};
  return codes;
}

// AMES answers exactly this many value fields after the cycle value.
constexpr std::size_t kAmesFields = 50;

const char* StatusText(std::int32_t word) {
  static const char* const kWords[] = {"STOP", "STBY", "SMES", "SANA", "SHWS"};
  // A status word outside 0..4 is reported as "SUKN".
  return word >= 0 && word < 5 ? kWords[word] : "SUKN";
}

}  // namespace

void BenchorEngine::PollPuma(const std::string& frame, bool received) {
  // A poll without a frame, or with an empty one, does nothing. A frame matching no code sets
  // error 2 through the default case.
  if (!received || frame.empty()) return;
  State& s = *state_;
  const auto& codes = PumaCodes();
  const CodeMatch match = FindCode(frame, codes);
  const std::string argument = CodeArgument(frame, match, codes);
  switch (match.code) {
    case kAidn:
      Send("_AIDN 0 QUILLON_PY");
      break;
    case kAver:
      Send("_AVER 0 " + ToLatin1(app_->VersionString()));
      break;
    case kSres:
      s.storeFlag = false;
      RigReset();
      ReplyLater("_SRES 0");
      break;
    case kSrem:
      s.storeFlag = false;
      remote_ = 1;
      PostStandby();
      ReplyLater("_SREM 0");
      break;
    case kSman:
      s.storeFlag = false;
      remote_ = 0;
      PostCloseAndStop();
      ReplyLater("_SMAN 0");
      break;
    case kAstz:
      // A stopped host in analysing mode is reported as SANA, and that status is kept.
      if (status_ == kStatusStop && app_->AppMode() == host::kAppModeAnalysing) {
        status_ = kStatusSana;
      }
      Send(std::string(remote_ != 0 ? "_ASTZ 0 SREM " : "_ASTZ 0 SMAN ") + StatusText(status_));
      break;
    case kAstf:
      // ASTF reports the last error and then clears it; with no error and no bound output it
      // reports 3.
      Send(error_ != 0 || BoundOutputs() > 0 ? "_ASTF " + std::to_string(error_) : "_ASTF 3");
      error_ = 0;
      break;
    case kSmes:
      if (RemoteOrRefuse("SMES")) StartMeasuring();
      break;
    case kStby:
      // Requests guarded by RemoteOrRefuse act only when it returns true.
      if (!RemoteOrRefuse("STBY")) break;
      s.storeFlag = false;
      PostStandby();
      Send("_STBY 0");
      break;
    case kSlsd:
      if (!RemoteOrRefuse("SLSD")) break;
      s.storeFlag = false;
      ReplyLater(RigLoadSetup(argument) ? "_SLSD 0" : "_SLSD 4");
      break;
    case kSsto:
      if (RemoteOrRefuse("SSTO")) PumaStore(argument);
      break;
    case kSstp:
      if (!RemoteOrRefuse("SSTP")) break;
      Post(kStop);
      ReplyLater("_SSTP 0");
      break;
    case kAnam:
    case kAunt:
      ReplyNames(codes[static_cast<std::size_t>(match.code)], match.code == kAunt);
      break;
    case kAmes:
      if (RemoteOrRefuse("AMES")) PumaValues();
      break;
    case kAcyc: {
      if (!RemoteOrRefuse("ACYC")) break;
      const double cycle = CycleValue();
      Send("_ACYC 0 " + AkValue(cycle));
      // Once the cycle value reaches N while the requested storing runs, the host is stopped.
      if (s.storeFlag && HostStoring() && cycle >= cycles_) Post(kStop);
      break;
    }
    case kEsps:
      if (RemoteOrRefuse("ESPS")) SetStoreFromRig(argument);
      break;
    case kEspd:
      if (RemoteOrRefuse("ESPD")) SetNameFromRig("ESPD", argument);
      break;
    case kEspc:
      if (RemoteOrRefuse("ESPC")) SetCyclesFromRig(argument);
      break;
    case kEdbg:
      Send("_EDBG 0");
      break;
    default:
      error_ = 2;
      Send("_ERR 2");
      break;
  }
}

// SSTO: "LastPY.qld" becomes the rig's file name; the status tells why storing was refused.
void BenchorEngine::PumaStore(const std::string& argument) {
  State& s = *state_;
  // A non-empty argument replaces the rig name, and a refused one leaves it empty; an empty
  // argument keeps the earlier name. The name is then stamped with the local time.
  if (!argument.empty()) {
    const auto name = CheckedRigName(argument);
    s.rigFileName = name.value_or(std::string());  // a refused name leaves no name
  }
  s.rigFileName = StampedName(s.rigFileName, clock_->LocalTime());
  const std::string& name = s.rigFileName;
  const bool useQl = link_->useQlFilename;
  std::error_code ec;
  const bool targetExists = !name.empty() && std::filesystem::exists(DataFile(name), ec);
  const bool lastExists = std::filesystem::exists(DataFile("LastPY"), ec);
  const bool storing = HostStoring();
  std::int32_t status = 0;
  // The rename happens only without QL names, with storing requested, a name, no existing target,
  // an existing "LastPY" and the host not storing.
  if (!useQl && s.storeFlag && !name.empty() && !targetExists && lastExists && !storing) {
    if (RenameUnlessStoring(DataFile("LastPY"), DataFile(name))) {
      app_->AddLogMessage("File stored as " + DataFile(name).string());
    } else {
      status = 6;  // the target appeared meanwhile
    }
  } else if (useQl) {
    status = 0;
  } else if (s.storeFlag) {
    // Nothing is renamed while the host still stores into "LastPY.qld".
    status = targetExists || (storing && !name.empty()) ? 6 : (name.empty() ? 7 : 0);
  } else {
    status = 5;
  }
  if (status != 0) error_ = status;
  s.storeFlag = false;
  Send("_SSTO " + std::to_string(status));
}

// AMES: the cycle value, then 50 value fields: Actual outputs their newest value, the others
// their statistic over the last N cycles; 1E10 where there is none.
void BenchorEngine::PumaValues() {
  const double cycle = CycleValue();
  std::string reply = "_AMES 0 " + AkValue(cycle);
  StatWindow window;
  bool hasWindow = false;
  // A window exists only when the cycle value has reached N and the ring holds more than N
  // samples; it spans from N samples before the newest, wrapped into the ring, to the newest.
  if (cycleChannel_ && cycle >= cycles_ && cycleChannel_->SampleCount() > cycles_) {
    const host::IChannel& c = *cycleChannel_;
    const std::int32_t newest = NewestIndex(c);
    window.endIndex = newest;
    window.endTime = c.TimeAt(newest);
    window.startIndex = WrapIndex(static_cast<std::int64_t>(newest) - cycles_, c.BufferSize());
    window.startTime = c.TimeAt(static_cast<std::int32_t>(window.startIndex));
    hasWindow = true;
  }
  std::size_t fields = 0;
  for (ChannelOut& out : outputs_) {
    // Unbound outputs take no field, and bound outputs beyond the 50th are left out. Actual values
    // need a cycle-count channel, and statistics need the window; otherwise the field gets the
    // missing value.
    if (!out.channel || fields == kAmesFields) continue;
    double value = kMissingValue;
    if (out.type == kActual) {
      if (cycleChannel_) {
        ComputeActual(out);
        value = out.value;
      }
    } else if (hasWindow) {
      ComputeStatistic(out, window);
      value = out.value;
    }
    reply += " " + AkValue(value);
    ++fields;
  }
  // The reply is padded with missing values to exactly 50 fields.
  for (; fields < kAmesFields; ++fields) reply += " " + AkValue(kMissingValue);
  Send(reply);
}

}  // namespace benchor
