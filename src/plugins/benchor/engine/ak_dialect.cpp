// The AK dialect (rig types 1 and 2) and the requests the Puma Open AK dialect shares with it.
#include <system_error>

#include "common/number_format.hpp"
#include "engine/ak_codes.hpp"
#include "engine/benchor_engine.hpp"
#include "engine/engine_state.hpp"
#include "engine/rig_names.hpp"
#include "engine/wire_text.hpp"

namespace benchor {

namespace {

enum AkCode {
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
  kAnam,
  kAunt,
  kAmes,
  kEsps,
  kEspd,
  kEspc,
};

const std::vector<std::string>& AkCodes() {
  static const std::vector<std::string> codes = {
      "AIDN", "AVER", "SRES", "SREM", "SMAN", "ASTZ",    "ASTF",    "SMES",
      "STBY", "SLSD", "ANAM", "AUNT", "AMES", "ESPS K0", "ESPD K0", "ESPC K0"};
  return codes;
}

}  // namespace

void BenchorEngine::PollAk(const std::string& frame, bool received) {
  // The AK dialect reports current values only.
  for (ChannelOut& out : outputs_) {
    out.type = kActual;
    ComputeActual(out);
  }
  if (!received || frame.empty()) return;
  const auto& codes = AkCodes();
  const CodeMatch match = FindCode(frame, codes);
  const std::string argument = CodeArgument(frame, match, codes);
  switch (match.code) {
    case kAidn:
      Send("_AIDN 0 QUILLON_PY");
      break;
    case kAver:
      Send("_AVER 0 6.5");
      break;
    case kSres:
      RigReset();
      Send("_SRES 0");
      break;
    case kSrem:
      remote_ = 1;
      PostStandby();
      Send("_SREM 0");
      break;
    case kSman:
      remote_ = 0;
      PostCloseAndStop();
      Send("_SMAN 0");
      break;
    case kAstz:
      if (remote_ == 0) {
        Send("_ASTZ 0 SMAN");
      } else {
        Send(app_->IsSetupMode() ? "_ASTZ 0 SREM STBY" : "_ASTZ 0 SREM SMES");
      }
      break;
    case kAstf:
      if (error_ == 1 || error_ == 2) {
        Send("_ASTF " + std::to_string(error_));
      } else {
        Send(BoundOutputs() > 0 ? "_ASTF 0" : "_ASTF 3");
      }
      error_ = 0;
      break;
    case kSmes:
      if (RemoteOrRefuse("SMES")) StartMeasuring();
      break;
    case kStby:
      if (!RemoteOrRefuse("STBY")) break;
      PostStandby();
      Send("_STBY 0");
      break;
    case kSlsd:
      if (!RemoteOrRefuse("SLSD")) break;
      Send(RigLoadSetup(argument) ? "_SLSD 0" : "_SLSD 2");
      break;
    case kAnam:
    case kAunt:
    case kAmes:
      ReplyNames(codes[static_cast<std::size_t>(match.code)], match.code == kAunt);
      break;
    case kEsps:
      if (RemoteOrRefuse("ESPS")) SetStoreFromRig(argument);
      break;
    case kEspd:
      if (RemoteOrRefuse("ESPD")) SetNameFromRig("ESPD", argument);
      break;
    case kEspc:
      if (RemoteOrRefuse("ESPC")) SetCyclesFromRig(argument);
      break;
    default:
      error_ = 2;
      Send("_ERR 2");
      break;
  }
}

bool BenchorEngine::RemoteOrRefuse(const std::string& code) {
  if (remote_ != 0) return true;
  error_ = 1;
  Send("_" + code + " 1");
  return false;
}

// SMES: storing into "LastPY.qld" when the rig asked for it, else just running the scope.
void BenchorEngine::StartMeasuring() {
  State& s = *state_;
  Post(kCloseDataFile);
  Post(kStop);
  s.dataPath = DataFile("LastPY").string();
  const bool useQl = link_->useQlFilename;
  if (!useQl && s.storeFlag) RemoveUnlessStoring(s.dataPath);
  if (useQl || !s.storeFlag) {
    Post(kRunScope);
  } else {
    AutomaticFileNameOff();
    Post(kStartStoring);
  }
  ReplyLater("_SMES 0");
}

// ANAM, AUNT, AMES: one blank-separated field per bound output.
void BenchorEngine::ReplyNames(const std::string& code, bool units) {
  if (!RemoteOrRefuse(code)) return;
  std::string reply = "_" + code + " 0";
  for (const ChannelOut& out : outputs_) {
    if (!out.channel) continue;
    if (code == "AMES") {
      reply += " " + AkValue(out.value);
    } else {
      reply += " " + ToLatin1(units ? out.Unit() : out.Name());
    }
  }
  Send(reply);
}

void BenchorEngine::SetStoreFromRig(const std::string& argument) {
  double number = 0;
  try {
    number = common::StrToFloat(argument);
  } catch (const common::ConversionError&) {
    number = 0;  // unparsable: storing off
  }
  state_->storeFlag = number == 1;
  Send("_ESPS 0");
}

void BenchorEngine::SetNameFromRig(const std::string& code, const std::string& argument) {
  const auto name = CheckedRigName(argument);
  if (!name && !argument.empty()) {
    // A name that would leave the data folder: no name, and storing under it is refused.
    state_->rigFileName.clear();
    error_ = 7;
    Send("_" + code + " 7");
    return;
  }
  state_->rigFileName = name.value_or(std::string());
  Send("_" + code + " 0");
}

void BenchorEngine::SetCyclesFromRig(const std::string& argument) {
  try {
    SetCycles(common::StrToInt(argument));
  } catch (const common::ConversionError&) {
    // unparsable: N stays
  }
  Send("_ESPC 0");
}

// --- Requests the AK family shares --------------------------------------------------------------

// SRES: local, no error; the host closes the data file, stops, loads "Setups/last.qls" when it
// exists and shows the setup screen.
void BenchorEngine::RigReset() {
  remote_ = 0;
  error_ = 0;
  PostCloseAndStop();
  std::error_code ec;
  if (std::filesystem::exists(LastSetupFile(), ec)) {
    state_->setupPath = LastSetupFile().string();
    Post(kLoadSetup);
  }
  Post(kRunSetupScreen);
}

void BenchorEngine::PostStandby() {
  Post(kCloseDataFile);
  Post(kRunSetupScreen);
}

void BenchorEngine::PostCloseAndStop() {
  Post(kCloseDataFile);
  Post(kStop);
}

// SLSD: the host stops and loads the named setup, then shows the setup screen. False (error 4)
// when the name is refused or the setup does not exist; the setup screen comes up either way.
bool BenchorEngine::RigLoadSetup(const std::string& argument) {
  PostCloseAndStop();
  const auto name = CheckedRigName(argument);
  std::error_code ec;
  const bool found = name && std::filesystem::exists(SetupFile(*name), ec);
  if (found) {
    state_->setupPath = SetupFile(*name).string();
    Post(kLoadSetup);
  } else {
    error_ = 4;
  }
  Post(kRunSetupScreen);
  return found;
}

}  // namespace benchor
