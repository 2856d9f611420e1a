// The test-bed engine: remote control of the host by the rig and the rig's data requests,
// answered with values of chosen host channels or statistics over the last N cycles. It runs
// one of three dialects (IndiMaster, AK, Puma Open AK) over its RigLink, drives the host only
// through deferred host commands (PostOleMsg, executed in OnOleMsg), keeps its part of the
// setup blob and its ini file "Addons/Benchor.ini", and counts completed result transfers.
//
// Everything runs on the host's user-interface thread. Time (the BSY interval, the log's time,
// the date SSTO appends) comes from an injectable EngineClock.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/stream.hpp"
#include "host/app.hpp"
#include "host/channel.hpp"
#include "link/rig_link.hpp"

namespace benchor {

inline constexpr const char* kVersionText = "2.11";
inline constexpr const char* kStartLogLine = "Start log with Benchor Version 2.11";
inline constexpr const char* kCycleChannelMissing = "\"Cycle count\" channel is unassigned!";

// Rig types (the hardware page's "Protocol type" order).
enum RigType : std::int32_t {
  kIndiMasterRs232 = 0,
  kAkRs232 = 1,
  kAkTcp = 2,
  kPumaTcp = 3,
  kPumaRs232 = 4,
};
const std::vector<std::string>& RigTypeNames();

enum StatisticType : std::int32_t {
  kActual = 0,
  kAverage = 1,
  kMinimum = 2,
  kMaximum = 3,
  kStandardDeviation = 4,
  kVariance = 5,
};
// "Actual", "Average", "Minimum", "Maximum", "Standard deviation", "Variance".
const std::vector<std::string>& StatisticTypeNames();

// Deferred host commands (PostOleMsg codes).
enum HostCommand : std::int32_t {
  kCloseDataFile = 1,
  kStop = 2,
  kRunScope = 3,
  kRunSetupScreen = 4,
  kLoadSetup = 5,
  kStartStoring = 6,
  kSendPending = 7,
  kFileNameOptions = 8,
  kRefresh = 9,
};

// Status word reported by Puma "ASTZ".
enum StatusWord : std::int32_t { kStatusStop = 0, kStatusStby, kStatusSmes, kStatusSana, kStatusShws };

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // Monotonic seconds (the BSY interval).
  virtual double Seconds() const = 0;
  // Local calendar time (SSTO's date and time, the log's time).
  virtual std::tm LocalTime() const = 0;
};
std::shared_ptr<EngineClock> SystemClock();

// Index into host::FileNameSettings::options that the auto-restart test reads (must be 0) and
// that the trigger shortcut clears.
inline constexpr int kAutoRestartFileNameOption = 0;

struct StatWindow;  // statistics.hpp

// Creates the link of a rig type (MakeLink by default; tests hand in scripted links).
using LinkFactory =
    std::function<std::unique_ptr<RigLink>(int rigType, const std::filesystem::path& logPath)>;

// The link's frame delimiters (start text, end text) of a rig type; a type outside 0..4 gets
// no start text and CR.
std::pair<std::string, std::string> RigDelimiters(std::int32_t rigType);

// One output channel the rig gets values of.
struct ChannelOut {
  host::ChannelKey key = host::ChannelKey::Unassigned();
  std::shared_ptr<host::IChannel> channel;  // bound channel, or null
  std::int32_t type = kActual;
  std::int32_t mode = 3;  // 0 same clock as the cycle-count channel, 2 asynchronous, 3 synchronous
  double value = 0;       // last computed value
  std::vector<double> scratch;

  // The bound channel's name and unit, or "None" and "-".
  std::string Name() const;
  std::string Unit() const;
};

class BenchorEngine {
 public:
  // `folder`: where "Benchor.ini" and "Benchor_Log.txt" live (the host folder's "Addons").
  // `hostFolder`: where "Setups/" lives.
  BenchorEngine(std::filesystem::path addonsFolder, std::filesystem::path hostFolder,
                std::shared_ptr<EngineClock> clock = SystemClock());
  ~BenchorEngine();

  // --- Notifications (the plugin calls them; see docs/benchor.md) ---------------------------
  // Keeps the host, status 0, reads the ini, opens the link (an open error goes to the host
  // log as "Benchor(2.11): <text>"), logs the start line, prepares.
  void Initiate(std::shared_ptr<host::IApp> app);
  void Prepare();
  void RefreshChannels();
  void ResetStatistics();
  void Poll();
  void OnOleMsg(std::int32_t code);
  void OnTrigger();
  void SetStatusWord(std::int32_t word) { status_ = word; }
  std::int32_t StatusWordValue() const { return status_; }
  // Releases the cycle-count channel and every output binding (ClearChannelsInstance).
  void ReleaseChannels();
  // The hardware page was shown / applied: re-open the link, log open errors.
  void ReopenLink();
  // After the hardware page applied: back to local operation (remote 0, error 0, no window,
  // store flag off, transfer count 0, rig file name empty).
  void ReturnToLocal();

  // --- Setup blob part (after the framework version) and defaults ----------------------------
  void Write(common::Stream& stream) const;
  // False when the engine or an output version is newer, or the part is malformed (an output
  // count beyond the remaining bytes, a type outside 0..5): nothing is changed then.
  bool Read(common::Stream& stream);
  // N = 120, one unassigned Actual output.
  void SetDefaults();

  // --- Ini ------------------------------------------------------------------------------------
  void ReadIni();
  void WriteIni() const;
  std::filesystem::path IniPath() const;

  // --- State the pages read and edit ---------------------------------------------------------
  const std::shared_ptr<host::IApp>& App() const { return app_; }
  std::int32_t RigType() const { return rigType_; }
  // Switches the link (the old one writes its ini settings and closes, the new one reads its
  // settings and opens), empties the output list, N = 120, clears remote state, window, error
  // and results; with `prepare` the engine is prepared again. The new link gets its frame
  // delimiters at once either way.
  void SetRigType(std::int32_t type, bool prepare);
  RigLink* Link() const { return link_.get(); }

  std::vector<ChannelOut>& Outputs() { return outputs_; }
  const std::vector<ChannelOut>& Outputs() const { return outputs_; }
  void AddOutput();
  void DeleteOutput(std::size_t index);
  // Binds output `index` to used channel `usedIndex` (-1: None, unbinds).
  void BindOutput(std::size_t index, std::int32_t usedIndex);
  std::vector<std::shared_ptr<host::IChannel>> UsedChannels() const;

  std::int32_t Cycles() const { return cycles_; }
  void SetCycles(std::int32_t n) { cycles_ = n < 1 ? 1 : n; }
  bool AutoRestart() const { return autoRestart_; }
  void SetAutoRestart(bool on) { autoRestart_ = on; }
  std::int32_t RemoteState() const { return remote_; }
  std::int32_t ErrorNumber() const { return error_; }
  std::int32_t TransferCount() const { return transfers_; }
  const std::shared_ptr<host::IChannel>& CycleChannel() const { return cycleChannel_; }
  // The link's error text, or (none, no cycle-count channel, rig type 0, 3 or 4)
  // "\"Cycle count\" channel is unassigned!"; "" when all is well.
  std::string ErrorText() const;
  // The auto-restart test (the stop trigger counts cycles of the cycle-count channel).
  bool AutoRestartTest() const;

  // --- Further state (tests and the pages) ----------------------------------------------------
  // Replaces the link factory; takes effect at the next link switch (ReadIni, SetRigType).
  void SetLinkFactory(LinkFactory factory);
  bool StoreFlag() const;
  const std::string& RigFileName() const;
  // IndiMaster result lines still to send.
  std::size_t PendingResultLines() const;
  // The statistics window's end index in the cycle-count channel's ring (-1: none).
  std::int64_t WindowEndIndex() const;

 private:
  struct State;
  struct IndiMasterOptions;
  // Link switching and host helpers (benchor_engine.cpp).
  void SwitchLink(std::int32_t type, bool clearSetup);
  void OpenLink();
  void ClearRemoteState();
  void ClearWindow();
  void FindCycleChannel();
  void RebindOutputs();
  void DetermineMode(ChannelOut& out) const;
  void Post(std::int32_t code);
  void ReplyLater(const std::string& text);
  void Send(const std::string& text);
  bool HostStoring() const;
  void AutomaticFileNameOff();
  void RemoveUnlessStoring(const std::filesystem::path& file);
  bool RenameUnlessStoring(const std::filesystem::path& from, const std::filesystem::path& to);
  std::filesystem::path SetupFile(const std::string& utf8Name) const;
  std::filesystem::path LastSetupFile() const;
  std::filesystem::path DataFile(const std::string& utf8Name) const;
  std::size_t BoundOutputs() const;
  IndiMasterOptions InmOptions() const;
  // Statistics of the outputs (engine_statistics.cpp).
  void ComputeActual(ChannelOut& out) const;
  void ComputeStatistic(ChannelOut& out, const StatWindow& window) const;
  double CycleValue() const;
  // The dialects (indimaster_dialect.cpp, ak_dialect.cpp, puma_dialect.cpp).
  void PollIndiMaster(const std::string& frame, bool received);
  bool HandleIndiMasterRequest(const std::string& frame);
  bool HandleIndiMasterRemoteRequest(const std::string& frame);
  void IndiMasterReset();
  void IndiMasterDataRequest();
  void IndiMasterStoreName(const std::string& frame);
  void IndiMasterRename();
  void IndiMasterSendResults();
  void IndiMasterNext();
  void IndiMasterStartWindow();
  void IndiMasterAdvanceWindow();
  void PollAk(const std::string& frame, bool received);
  void PollPuma(const std::string& frame, bool received);
  bool RemoteOrRefuse(const std::string& code);
  void RigReset();
  void PostStandby();
  void PostCloseAndStop();
  bool RigLoadSetup(const std::string& argument);
  void StartMeasuring();
  void ReplyNames(const std::string& code, bool units);
  void SetStoreFromRig(const std::string& argument);
  void SetNameFromRig(const std::string& code, const std::string& argument);
  void SetCyclesFromRig(const std::string& argument);
  void PumaStore(const std::string& argument);
  void PumaValues();

  std::filesystem::path addons_;
  std::filesystem::path hostFolder_;
  std::shared_ptr<EngineClock> clock_;
  std::shared_ptr<host::IApp> app_;
  std::unique_ptr<RigLink> link_;
  std::int32_t rigType_ = kIndiMasterRs232;
  std::vector<ChannelOut> outputs_;
  std::int32_t cycles_ = 120;
  bool autoRestart_ = false;
  std::int32_t remote_ = 0;
  std::int32_t error_ = 0;
  std::int32_t transfers_ = 0;
  std::int32_t status_ = kStatusStop;
  std::shared_ptr<host::IChannel> cycleChannel_;
  std::unique_ptr<State> state_;  // result lines, window, timers, names, pending reply
};

}  // namespace benchor
