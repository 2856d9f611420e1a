// The engine's core: notifications, deferred host commands, link switching, channel binding,
// the setup blob part and the ini file. The dialects live in their own files.
#include "engine/benchor_engine.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/ini_file.hpp"
#include "engine/engine_state.hpp"
#include "engine/statistics.hpp"

namespace benchor {

namespace {

namespace fs = std::filesystem;

// The settings file and the log both live in the add-ons folder (see IniPath and SwitchLink).
constexpr const char* kIniName = "Benchor.ini";
constexpr const char* kLogName = "Benchor_Log.txt";
constexpr const char* kIniSection = "GeneralSettings";
constexpr const char* kIniTypeKey = "BenchorType";
constexpr const char* kHostLogPrefix = "Benchor(2.11): ";
// Read rejects blobs with a higher version. Version 1 adds the auto-restart byte after the cycle
// count.
constexpr std::int32_t kEngineVersion = 1;
constexpr std::int32_t kDefaultCycles = 120;
// Bytes of one output in the setup blob: version, key, statistic type.
constexpr std::int64_t kOutputBytes = 4 + static_cast<std::int64_t>(host::ChannelKey::kSize) + 4;
// A channel with this type code counts as the cycle counter whatever its name.
constexpr std::int32_t kCycleTypeCode = -9999;

class SteadyClock : public EngineClock {
 public:
  // The steady clock is monotonic, so only differences between two readings are meaningful;
  // wall-clock changes do not move it.
  double Seconds() const override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  std::tm LocalTime() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    return local;
  }
};

// The test relies on the rig type constants being contiguous from kIndiMasterRs232 to kPumaRs232.
bool IsKnownRigType(std::int32_t type) { return type >= kIndiMasterRs232 && type <= kPumaRs232; }

bool IsCycleChannel(const host::IChannel& channel) {
  const std::string name = channel.Name();
  // The second name appears in two byte spellings, so the channel is found under either text
  // encoding.
  return name == "Cycle count" || name == "Zyklenz\xC3\xA4hler" || name == "Zyklenz\xE4hler" ||
         channel.TypeCode() == kCycleTypeCode;
}

// Renames without ever replacing `to`; false when `to` exists or the rename failed.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  // With RENAME_NOREPLACE the kernel fails with EEXIST instead of overwriting an existing `to`.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL or ENOSYS means the flag itself is unsupported; any other errno is a real failure and
  // is reported as false.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: check first.
  std::error_code ec;
  if (fs::exists(to, ec)) return false;
  fs::rename(from, to, ec);
  return !ec;
}

}  // namespace

// Each call returns a new clock object.
std::shared_ptr<EngineClock> SystemClock() { return std::make_shared<SteadyClock>(); }

const std::vector<std::string>& RigTypeNames() {
  static const std::vector<std::string> names = {"IndiMaster 670 compatible RS232",
                                                 "AK Protocol RS232", "AK Protocol TCP/IP",
                                                 "Puma Open AK TCP/IP", "Puma Open AK RS232"};
  return names;
}

const std::vector<std::string>& StatisticTypeNames() {
  static const std::vector<std::string> names = {
      "Actual", "Average", "Minimum", "Maximum", "Standard deviation", "Variance"};
  return names;
}

// IndiMaster frames end in CR LF with no start text. Other known types are framed by byte 0x02 and
// byte 0x03. Unknown types end in a bare CR.
std::pair<std::string, std::string> RigDelimiters(std::int32_t rigType) {
  if (rigType == kIndiMasterRs232) return {"", "\r\n"};
  if (IsKnownRigType(rigType)) return {"\x02", "\x03"};
  return {"", "\r"};
}

// Unbound outputs report "None" and "-" instead of touching a null channel.
std::string ChannelOut::Name() const { return channel ? channel->Name() : "None"; }
std::string ChannelOut::Unit() const { return channel ? channel->Unit() : "-"; }

BenchorEngine::BenchorEngine(std::filesystem::path addonsFolder, std::filesystem::path hostFolder,
                             std::shared_ptr<EngineClock> clock)
    : addons_(std::move(addonsFolder)),
      hostFolder_(std::move(hostFolder)),
      clock_(clock ? std::move(clock) : SystemClock()),
      state_(std::make_unique<State>()) {
  SetDefaults();
}

BenchorEngine::~BenchorEngine() = default;

// --- Notifications ----------------------------------------------------------------------------

void BenchorEngine::Initiate(std::shared_ptr<host::IApp> app) {
  // ReadIni creates the link, so it must run before OpenLink. Prepare then rebuilds channels and
  // reapplies delimiters.
  app_ = std::move(app);
  status_ = kStatusStop;
  ReadIni();
  OpenLink();
  if (link_) link_->Log(kStartLogLine);
  Prepare();
}

void BenchorEngine::Prepare() {
  // RefreshChannels needs an app and does nothing before Initiate.
  RefreshChannels();
  if (link_) {
    auto [start, end] = RigDelimiters(rigType_);
    link_->SetDelimiters(start, end);
  }
}

void BenchorEngine::RefreshChannels() {
  if (!app_) return;
  app_->Data()->RebuildChannels();
  // The cycle channel is found before rebinding because DetermineMode compares each output's key
  // with it.
  FindCycleChannel();
  RebindOutputs();
}

void BenchorEngine::ResetStatistics() {
  // Results already being sent while the rig stores keep their window.
  if (state_->storeFlag && remote_ == 3) return;
  ClearWindow();
  for (ChannelOut& out : outputs_) out.value = 0;
  // Any remote state above 1 drops back to 1, and local (0) stays 0.
  if (remote_ > 1) remote_ = 1;
}

void BenchorEngine::Poll() {
  // Nothing is polled without an app, a link and a known rig type.
  if (!app_ || !link_ || !IsKnownRigType(rigType_)) return;
  std::string frame;
  const bool received = link_->Receive(frame);
  // With no frame in local mode there is nothing to do. In remote mode the dialects still run, so
  // outputs keep being computed.
  if (!received && remote_ == 0) return;
  const std::string& start = link_->StartText();
  // Only a leading start text is removed; the end delimiter is left to the link.
  if (received && !start.empty() && frame.starts_with(start)) frame.erase(0, start.size());
  switch (rigType_) {
    case kIndiMasterRs232:
      PollIndiMaster(frame, received);
      break;
    case kAkRs232:
    case kAkTcp:
      PollAk(frame, received);
      break;
    // Only known types get here, so default covers the two Puma types.
    default:
      PollPuma(frame, received);
      break;
  }
}

// Runs the host commands queued through Post. kLoadSetup and kStartStoring read setupPath and
// dataPath, which the poster sets before posting.
void BenchorEngine::OnOleMsg(std::int32_t code) {
  if (!app_) return;
  State& s = *state_;
  switch (code) {
    case kCloseDataFile:
      app_->CloseDataFile();
      break;
    case kStop:
      app_->Stop();
      break;
    case kRunScope:
      app_->SetRunMode(host::kRunModeScope);
      break;
    case kRunSetupScreen:
      app_->StartSetup();
      break;
    case kLoadSetup:
      app_->LoadSetup(s.setupPath);
      break;
    case kStartStoring:
      app_->StartStoring(s.dataPath);
      break;
    case kSendPending:
      // Each message sends at most one reply, and ReplyLater posts one message per queued reply,
      // so replies leave in FIFO order.
      if (!s.replies.empty()) {
        // Taken before sending, so a failing send does not repeat the reply later.
        const std::string reply = std::move(s.replies.front());
        s.replies.pop_front();
        Send(reply);
      }
      break;
    case kFileNameOptions: {
      // The settings start from defaults instead of the host's current ones, with automatic naming
      // and overwrite on.
      host::FileNameSettings settings;
      settings.automaticName = true;
      settings.overwrite = true;
      settings.path = s.dataPath;
      app_->SetFileNameSettings(settings);
      break;
    }
    case kRefresh:
      app_->Refresh();
      break;
    default:
      break;
  }
}

void BenchorEngine::OnTrigger() {
  // Auto restart acts only in local mode and only when AutoRestartTest confirms the stop-trigger
  // setup.
  if (remote_ == 0 && autoRestart_ && AutoRestartTest()) {
    Post(kStop);
    Post(kRunScope);
  }
}

void BenchorEngine::ReleaseChannels() {
  // Only the channel pointers are dropped; keys stay, so RebindOutputs can reattach the same
  // channels later.
  cycleChannel_.reset();
  for (ChannelOut& out : outputs_) out.channel.reset();
}

void BenchorEngine::ReopenLink() {
  if (!link_) return;
  link_->Close();
  OpenLink();
}

void BenchorEngine::ReturnToLocal() {
  // Besides the remote state, this clears the store flag, the transfer count and the rig file
  // name.
  remote_ = 0;
  error_ = 0;
  ClearWindow();
  state_->storeFlag = false;
  transfers_ = 0;
  state_->rigFileName.clear();
}

// --- Setup blob part ----------------------------------------------------------------------------

void BenchorEngine::Write(common::Stream& stream) const {
  // Layout: version, cycles, auto-restart byte, the link part (two zero int32s without a link),
  // the output count, then per output an int32 0, the key bytes and the statistic type.
  common::WriteInt32(stream, kEngineVersion);
  common::WriteInt32(stream, cycles_);
  common::WriteUInt8(stream, autoRestart_ ? 1 : 0);
  if (link_) {
    link_->WriteToStream(stream);
  } else {
    common::WriteInt32(stream, 0);
    common::WriteInt32(stream, 0);
  }
  common::WriteInt32(stream, static_cast<std::int32_t>(outputs_.size()));
  for (const ChannelOut& out : outputs_) {
    common::WriteInt32(stream, 0);
    common::WriteBytes(stream, out.key.bytes.data(), out.key.bytes.size());
    common::WriteInt32(stream, out.type);
  }
}

bool BenchorEngine::Read(common::Stream& stream) {
  // Everything is parsed into locals, and cycles, auto-restart and outputs are assigned only after
  // every check has passed.
  std::int32_t cycles = kDefaultCycles;
  bool autoRestart = false;
  std::vector<ChannelOut> outputs;
  try {
    const std::int32_t version = common::ReadInt32(stream);
    // Version 0 blobs lack the auto-restart byte, which then stays false.
    if (version < 0 || version > kEngineVersion) return false;
    cycles = common::ReadInt32(stream);
    if (version >= 1) autoRestart = common::ReadUInt8(stream) != 0;
    if (link_) {
      if (!link_->ReadFromStream(stream)) return false;
    } else if (common::ReadInt32(stream) > 0 || common::ReadInt32(stream) > 0) {
      return false;
    }
    const std::int32_t count = common::ReadInt32(stream);
    // count is widened to 64 bits before multiplying, so a huge count cannot overflow. The check
    // rejects a count whose records cannot fit in the remaining bytes before any loop runs.
    if (count < 0 || count * kOutputBytes > stream.Remaining()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      // A positive leading field in an output record fails the whole read.
      if (common::ReadInt32(stream) > 0) return false;
      ChannelOut out;
      stream.ReadExact(out.key.bytes.data(), out.key.bytes.size(), "channel key");
      out.type = common::ReadInt32(stream);
      // Only statistic types kActual through kVariance are accepted.
      if (out.type < kActual || out.type > kVariance) return false;
      outputs.push_back(std::move(out));
    }
  } catch (const common::StreamError&) {
    return false;  // truncated: nothing has been changed yet
  }
  SetCycles(cycles);
  autoRestart_ = autoRestart;
  outputs_ = std::move(outputs);
  // Binding needs the host's channel list; without an app the keys wait for the next
  // RefreshChannels.
  if (app_) RebindOutputs();
  return true;
}

void BenchorEngine::SetDefaults() {
  // Defaults are 120 cycles and a single unbound output.
  cycles_ = kDefaultCycles;
  outputs_.clear();
  AddOutput();
}

// --- Ini
// ------------------------------------------------------------------------------------------

std::filesystem::path BenchorEngine::IniPath() const { return addons_ / kIniName; }

void BenchorEngine::ReadIni() {
  const common::IniFile ini(IniPath());
  std::int32_t type = ini.ReadInteger(kIniSection, kIniTypeKey, kIndiMasterRs232);
  // An unknown stored type falls back to IndiMaster.
  if (!IsKnownRigType(type)) type = kIndiMasterRs232;
  if (!link_ || type != rigType_) {
    // The first link leaves the setup alone; a changed type starts from an empty output list.
    SwitchLink(type, link_ != nullptr);  // reads the new link's settings
  } else {
    // Same type and existing link: only its settings are reloaded, and the outputs stay.
    link_->LoadFromIni(ini);
  }
}

void BenchorEngine::WriteIni() const {
  std::error_code ec;
  // The folder may not exist yet; errors are ignored and left to the ini write.
  fs::create_directories(addons_, ec);
  common::IniFile ini(IniPath());
  ini.WriteInteger(kIniSection, kIniTypeKey, rigType_);
  if (link_) link_->SaveToIni(ini);
}

// --- Rig type and link ---------------------------------------------------------------------------

void BenchorEngine::SetRigType(std::int32_t type, bool prepare) {
  // Changing the rig type always clears the outputs and cycles, then opens the new link.
  SwitchLink(type, true);
  OpenLink();
  if (prepare) Prepare();
}

void BenchorEngine::SwitchLink(std::int32_t type, bool clearSetup) {
  // The old link's settings are saved to the ini before it is closed, so switching back restores
  // them.
  if (link_) {
    std::error_code ec;
    fs::create_directories(addons_, ec);
    common::IniFile ini(IniPath());
    link_->SaveToIni(ini);
    link_->Close();
    link_.reset();
  }
  rigType_ = type;
  state_->replies.clear();  // they were meant for the old link
  if (clearSetup) {
    outputs_.clear();
    cycles_ = kDefaultCycles;
  }
  ClearRemoteState();
  // A link is created only for a known type and only after SetLinkFactory. Otherwise link_ stays
  // null and every link-dependent call does nothing.
  if (IsKnownRigType(type) && state_->linkFactory) {
    link_ = state_->linkFactory(type, addons_ / kLogName);
  }
  if (!link_) return;
  auto [start, end] = RigDelimiters(type);
  link_->SetDelimiters(start, end);
  link_->LoadFromIni(common::IniFile(IniPath()));
}

void BenchorEngine::OpenLink() {
  if (!link_) return;
  link_->Open();
  // The open error is taken, so it is logged once with the host prefix.
  const std::string error = link_->TakeOpenError();
  if (!error.empty() && app_) app_->AddLogMessage(kHostLogPrefix + error);
}

void BenchorEngine::SetLinkFactory(LinkFactory factory) {
  state_->linkFactory = std::move(factory);
}

void BenchorEngine::ClearRemoteState() {
  remote_ = 0;
  error_ = 0;
  ClearWindow();
  state_->resultsComplete = false;
  state_->lines.clear();
}

void BenchorEngine::ClearWindow() {
  // -1 in both fields marks that no window is set.
  state_->windowEnd = -1;
  state_->windowEndTime = -1.0;
}

// --- Outputs and channels ------------------------------------------------------------------------

void BenchorEngine::AddOutput() { outputs_.push_back(ChannelOut{}); }

void BenchorEngine::DeleteOutput(std::size_t index) {
  // Out-of-range indices are ignored.
  if (index < outputs_.size())
    outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(index));
}

void BenchorEngine::BindOutput(std::size_t index, std::int32_t usedIndex) {
  if (index >= outputs_.size()) return;
  ChannelOut& out = outputs_[index];
  // A negative index unbinds the output and writes -1 into key word 0.
  if (usedIndex < 0) {
    out.channel.reset();
    out.key.SetWord(0, -1);
    return;
  }
  const auto used = UsedChannels();
  // An index past the host's used channels leaves the output unchanged.
  if (static_cast<std::size_t>(usedIndex) >= used.size()) return;
  out.channel = used[static_cast<std::size_t>(usedIndex)];
  out.key = out.channel->Key();
  DetermineMode(out);
}

// Returns a snapshot of the used channels, empty when the app, its data or the list is missing.
std::vector<std::shared_ptr<host::IChannel>> BenchorEngine::UsedChannels() const {
  std::vector<std::shared_ptr<host::IChannel>> channels;
  if (!app_) return channels;
  const auto data = app_->Data();
  const auto list = data ? data->UsedChannels() : nullptr;
  if (!list) return channels;
  for (std::int32_t i = 0; i < list->Count(); ++i) channels.push_back(list->Item(i));
  return channels;
}

void BenchorEngine::FindCycleChannel() {
  cycleChannel_.reset();
  for (const auto& channel : UsedChannels()) {
    // Several matches are possible, and the last one wins.
    if (channel && IsCycleChannel(*channel)) cycleChannel_ = channel;  // the last one wins
  }
}

void BenchorEngine::RebindOutputs() {
  const auto used = UsedChannels();
  for (ChannelOut& out : outputs_) {
    out.channel.reset();
    // Outputs with an unassigned key stay unbound. Unmatched keys also stay unbound but keep their
    // key for a later rebind.
    if (!out.key.IsAssigned()) continue;
    for (const auto& channel : used) {
      if (channel && channel->Key() == out.key) {
        out.channel = channel;
        break;
      }
    }
    DetermineMode(out);
  }
}

void BenchorEngine::DetermineMode(ChannelOut& out) const {
  if (!out.channel) return;
  const host::ChannelKey key = out.channel->Key();
  const bool async = out.channel->IsAsync();
  bool sameClock = false;
  // Mode 0 needs a cycle channel, an async channel with key word 0 above 2, and key words 1 and 3
  // equal to the cycle channel's. For example, words (5,1,x,2) against a cycle key (…,1,…,2) give
  // 0; otherwise async gives 2 and sync gives 3.
  if (cycleChannel_ && async && key.Word(0) > 2) {
    const host::ChannelKey cycle = cycleChannel_->Key();
    sameClock = key.Word(1) == cycle.Word(1) && key.Word(3) == cycle.Word(3);
  }
  out.mode = sameClock ? 0 : (async ? 2 : 3);
  // A negative buffer size yields an empty scratch buffer.
  out.scratch.resize(static_cast<std::size_t>(std::max(0, out.channel->BufferSize())));
}

std::size_t BenchorEngine::BoundOutputs() const {
  return static_cast<std::size_t>(std::count_if(outputs_.begin(), outputs_.end(),
                                                [](const ChannelOut& o) { return o.channel; }));
}

// --- State the pages read -----------------------------------------------------------------------

std::string BenchorEngine::ErrorText() const {
  // A link error takes precedence. Only IndiMaster and the Puma types report a missing cycle
  // channel.
  std::string text = link_ ? link_->GetError() : std::string();
  const bool needsCycles =
      rigType_ == kIndiMasterRs232 || rigType_ == kPumaTcp || rigType_ == kPumaRs232;
  if (text.empty() && !cycleChannel_ && needsCycles) text = kCycleChannelMissing;
  return text;
}

bool BenchorEngine::AutoRestartTest() const {
  // Every step must hold: acquisition state 2, file-name option zero, and a first stop condition
  // of kind 6 with settings 0 and 0. Its first channel must also carry the cycle channel's name.
  if (!app_ || !cycleChannel_) return false;
  const auto acquisition = app_->Acquisition();
  if (!acquisition || acquisition->State() != 2) return false;
  if (app_->GetFileNameSettings().options[kAutoRestartFileNameOption] != 0) return false;
  const auto trigger = app_->Trigger();
  const auto stop = trigger ? trigger->StopTrigger() : nullptr;
  const auto conditions = stop ? stop->Conditions(0) : nullptr;
  if (!conditions || conditions->Count() < 1) return false;
  const auto first = conditions->Item(0);
  if (!first || first->Kind() != 6 || first->Setting(0) != 0 || first->Setting(1) != 0) {
    return false;
  }
  const auto channels = first->Channels();
  if (!channels || channels->Count() < 1) return false;
  const auto channel = channels->Item(0);
  return channel && channel->Name() == cycleChannel_->Name();
}

bool BenchorEngine::StoreFlag() const { return state_->storeFlag; }
const std::string& BenchorEngine::RigFileName() const { return state_->rigFileName; }
std::size_t BenchorEngine::PendingResultLines() const { return state_->lines.size(); }
std::int64_t BenchorEngine::WindowEndIndex() const { return state_->windowEnd; }

// --- Host helpers for the dialects ---------------------------------------------------------------

void BenchorEngine::Post(std::int32_t code) { app_->PostOleMsg(code, 0, 0); }

// Replies are queued and sent later by OnOleMsg, one per posted kSendPending.
void BenchorEngine::ReplyLater(const std::string& text) {
  state_->replies.push_back(text);
  Post(kSendPending);
}

void BenchorEngine::Send(const std::string& text) {
  // Without a link the text is dropped.
  if (link_) link_->Send(text);
}

bool BenchorEngine::HostStoring() const {
  const auto acquisition = app_ ? app_->Acquisition() : nullptr;
  return acquisition && acquisition->IsStoring();
}

void BenchorEngine::AutomaticFileNameOff() {
  // Starts from the host's current settings, so only automatic naming changes.
  host::FileNameSettings settings = app_->GetFileNameSettings();
  settings.automaticName = false;
  app_->SetFileNameSettings(settings);
}

void BenchorEngine::RemoveUnlessStoring(const std::filesystem::path& file) {
  if (HostStoring()) return;  // the host may be writing into it
  std::error_code ec;
  // Removal errors, including a missing file, are ignored.
  fs::remove(file, ec);
}

bool BenchorEngine::RenameUnlessStoring(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
  // False when the host is storing, when `to` exists or when the rename fails.
  if (HostStoring()) return false;
  return RenameNoReplace(from, to);
}

std::filesystem::path BenchorEngine::SetupFile(const std::string& utf8Name) const {
  // Setups live in the host folder's "Setups" directory with the .qls extension; "last" names the
  // setup that RigReset loads.
  return hostFolder_ / "Setups" / (utf8Name + ".qls");
}

std::filesystem::path BenchorEngine::LastSetupFile() const { return SetupFile("last"); }

std::filesystem::path BenchorEngine::DataFile(const std::string& utf8Name) const {
  // Dereferences app_, so it needs Initiate to have run.
  return fs::path(app_->DataPath()) / (utf8Name + ".qld");
}

BenchorEngine::IndiMasterOptions BenchorEngine::InmOptions() const {
  IndiMasterOptions options;
  // Only a serial link supplies IndiMaster options; for any other link the defaults are returned.
  if (const auto* serial = dynamic_cast<const SerialLink*>(link_.get())) {
    std::copy(std::begin(serial->endChars), std::end(serial->endChars), options.endChars);
    options.scopeAfterStore = serial->inmScopeAfterStore;
    options.scopeOnRem = serial->inmScopeOnRem;
    options.scopeOnReset = serial->inmScopeOnReset;
  }
  return options;
}

}  // namespace benchor
