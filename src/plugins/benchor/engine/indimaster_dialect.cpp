// The IndiMaster dialect: exact (or three-character prefix) requests, results as checked lines
// the rig fetches one by one with "NXT", statistics windows of N cycles.
#include <algorithm>
#include <optional>
#include <system_error>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "engine/benchor_engine.hpp"
#include "engine/engine_state.hpp"
#include "engine/rig_names.hpp"
#include "engine/statistics.hpp"
#include "engine/wire_text.hpp"

namespace benchor {

namespace {

constexpr char kReset[] = "\x03";
// BSY goes out at most this often while results are pending.
constexpr double kBusyInterval = 0.5;

// Only the first three characters are compared, so "T01,1,60" matches "T01", while a frame shorter
// than three characters never matches a three-character prefix.
bool HasPrefix(const std::string& frame, const char* prefix) {
  return frame.compare(0, 3, prefix) == 0;
}

bool AnyPrefix(const std::string& frame, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (HasPrefix(frame, p)) return true;
  }
  return false;
}

// There is always at least one field, and empty fields are kept: "T01,1,60" gives "T01", "1" and
// "60", and "a,," gives "a" and two empty fields.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// The integer a field holds, or nothing.
std::optional<std::int32_t> FieldNumber(const std::string& field) {
  try {
    return common::StrToInt(field);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

}  // namespace

// The window is started before the frame is handled, so a DRQ in the same poll can already see it.
// A handled frame takes the whole turn. In state 2, an unhandled or missing frame sends results or
// BSY, and in state 3 only "NXT" moves on. The window is advanced last, and this may fill the
// result lines for the next poll.
void BenchorEngine::PollIndiMaster(const std::string& frame, bool received) {
  IndiMasterStartWindow();
  if (received && HandleIndiMasterRequest(frame)) {
    // handled
  } else if (remote_ == 2) {
    IndiMasterSendResults();
  } else if (remote_ == 3 && received && frame == "NXT") {
    IndiMasterNext();
  }
  IndiMasterAdvanceWindow();
}

bool BenchorEngine::HandleIndiMasterRequest(const std::string& frame) {
  State& s = *state_;
  const IndiMasterOptions options = InmOptions();
  if (frame == kReset) {
    IndiMasterReset();
  } else if (frame == "LOC" || frame == "EVA") {
    remote_ = 0;
    s.lines.clear();
    Post(kCloseDataFile);
    Post(kStop);
    if (frame == "LOC") Post(kRunScope);
    ReplyLater("ACK");
  } else if (frame == "REM") {
    s.lines.clear();
    remote_ = 1;
    s.storeFlag = false;
    transfers_ = 0;
    s.rigFileName.clear();
    Post(kCloseDataFile);
    Post(options.scopeOnRem ? kRunScope : kRunSetupScreen);
    ReplyLater("ACK");
  } else if (frame == "IDN") {
    Send("INDIMASTER_670");
  } else if (frame == "BEG" && remote_ >= 1) {
    remote_ = 1;
    s.lines.clear();
    ResetStatistics();
    s.resultsComplete = false;
    // Without QL file names and with storing requested, an old "LastPY" data file is removed
    // (unless the host is storing) and automatic file naming is switched off.
    s.dataPath = DataFile("LastPY").string();
    const bool useQl = link_->useQlFilename;
    if (!useQl && s.storeFlag) {
      RemoveUnlessStoring(s.dataPath);
      AutomaticFileNameOff();
    }
    Post(kCloseDataFile);
    Post(kStop);
    Post(kRunScope);
    // Restarting the busy timer delays the first BSY by a full interval.
    s.busyStart = clock_->Seconds();
    ReplyLater("ACK");
  } else if (frame == "END" && remote_ >= 1) {
    remote_ = 1;
    s.lines.clear();
    Post(kStop);
    ReplyLater("ACK");
  } else if (remote_ == 1) {
    return HandleIndiMasterRemoteRequest(frame);
  } else {
    return false;
  }
  return true;
}

bool BenchorEngine::HandleIndiMasterRemoteRequest(const std::string& frame) {
  State& s = *state_;
  if (HasPrefix(frame, "S01")) {
    const std::size_t comma = frame.find(',');
    // The setup name is the text after the first comma; without a comma or with nothing after it,
    // the rig gets NXT and nothing is loaded.
    if (comma == std::string::npos || comma < 3 || comma + 1 >= frame.size()) {
      Send("NXT");  // no setup name given
      return true;
    }
    const auto name = CheckedRigName(frame.substr(comma + 1));
    std::error_code ec;
    if (!name || !std::filesystem::exists(SetupFile(*name), ec)) {
      Send("NAK000017");
      return true;
    }
    Post(kCloseDataFile);
    Post(kStop);
    // The path must be stored before command 5 is posted, because that command reads it when the
    // host runs it.
    s.setupPath = SetupFile(*name).string();
    Post(kLoadSetup);
    Post(kRunSetupScreen);
    ReplyLater("NXT");
  } else if (HasPrefix(frame, "T01")) {
    // Field 1 equal to 1 turns storing on; a missing or non-numeric field turns it off. A positive
    // field 2 that differs from N replaces N and drops lines computed for the old N: "T01,1,60"
    // with N = 120 gives storing on and N = 60.
    s.storeFlag = false;
    const auto fields = SplitFields(frame);
    if (fields.size() > 1) s.storeFlag = FieldNumber(fields[1]) == 1;
    if (fields.size() > 2) {
      const auto n = FieldNumber(fields[2]);
      if (n && *n > 0 && *n != cycles_) {
        cycles_ = *n;
        s.lines.clear();
      }
    }
    Send("NXT");
  } else if (frame == "SET" || AnyPrefix(frame, {"S02", "S03", "T03", "TAB", "T02", "D02"})) {
    Send("NXT");
  } else if (AnyPrefix(frame, {"SYN", "CLC", "RTR"})) {
    Send("ACK");
  } else if (HasPrefix(frame, "D01")) {
    IndiMasterStoreName(frame);
  } else if (frame == "DAT") {
    // DAT stops the host only when storing was requested and the host is actually storing.
    if (s.storeFlag && HostStoring()) {
      Post(kStop);
      remote_ = 1;
    }
    ReplyLater("NXT");
  } else if (HasPrefix(frame, "D03")) {
    IndiMasterRename();
  } else if (frame == "DRQ") {
    IndiMasterDataRequest();
  } else {
    return false;
  }
  return true;
}

void BenchorEngine::IndiMasterReset() {
  State& s = *state_;
  remote_ = 0;
  transfers_ = 0;
  ClearWindow();
  s.resultsComplete = false;
  s.storeFlag = false;
  s.rigFileName.clear();
  s.lines.clear();
  Post(kCloseDataFile);
  Post(kStop);
  std::error_code ec;
  // The last setup is reloaded only if its file exists.
  if (std::filesystem::exists(LastSetupFile(), ec)) {
    s.setupPath = LastSetupFile().string();
    Post(kLoadSetup);
  }
  Post(InmOptions().scopeOnReset ? kRunScope : kRunSetupScreen);
  ReplyLater("ACK");
}

void BenchorEngine::IndiMasterStoreName(const std::string& frame) {
  State& s = *state_;
  const std::size_t comma = frame.find(',');
  // A refused name (or no comma) leaves the rig file name empty. With QL names the answer is
  // always NXT. Without storing the answer is NAK000005. With storing, a refused name or an
  // existing data file gets NAK000023.
  const std::string text = comma == std::string::npos ? std::string() : frame.substr(comma + 1);
  const auto name = CheckedRigName(text);
  s.rigFileName = name ? *name : std::string();
  if (link_->useQlFilename) {
    Send("NXT");
  } else if (!s.storeFlag) {
    Send("NAK000005");
  } else {
    std::error_code ec;
    const bool refused = !name || std::filesystem::exists(DataFile(*name), ec);
    Send(refused ? "NAK000023" : "NXT");
  }
}

void BenchorEngine::IndiMasterRename() {
  State& s = *state_;
  // Renaming needs storing, a rig name and an existing "LastPY" file; the log line is written only
  // when the rename succeeds.
  if (!link_->useQlFilename && s.storeFlag && !s.rigFileName.empty()) {
    const auto target = DataFile(s.rigFileName);
    std::error_code ec;
    if (std::filesystem::exists(DataFile("LastPY"), ec) &&
        RenameUnlessStoring(DataFile("LastPY"), target)) {
      app_->AddLogMessage("File stored as " + target.string());
    }
  }
  // With scope-after-store, the ACK waits for the posted commands; otherwise it goes out at once.
  if (InmOptions().scopeAfterStore) {
    Post(kCloseDataFile);
    Post(kStop);
    Post(kRunScope);
    ReplyLater("ACK");
  } else {
    Send("ACK");
  }
}

void BenchorEngine::IndiMasterDataRequest() {
  State& s = *state_;
  s.lines.clear();
  s.busyStart = clock_->Seconds();
  // Storing is started only when requested and not yet running. Clearing the window makes the next
  // poll start a fresh one at the current samples.
  if (s.storeFlag && !HostStoring()) {
    ClearWindow();
    if (!link_->useQlFilename) {
      RemoveUnlessStoring(DataFile("LastPY"));
      AutomaticFileNameOff();
    }
    if (s.dataPath.empty()) s.dataPath = DataFile("LastPY").string();
    Post(kStartStoring);
  }
  const std::size_t bound = BoundOutputs();
  // With no bound output there is nothing to send, so the transfer ends at once with ACK in state
  // 1.
  if (bound == 0) {
    remote_ = 1;
    ReplyLater("ACK");
    return;
  }
  // Without a window, results wait in state 2; IndiMasterAdvanceWindow adds their lines once N
  // cycles have passed, and BSY goes out meanwhile.
  if (s.windowEnd < 0) {
    s.resultsComplete = false;
    remote_ = 2;
    ReplyLater("BSY");
    return;
  }
  // Actual values need no window: their lines go in at once, ending in 'a' whatever the
  // configured end character (lines of the window update use it).
  for (ChannelOut& out : outputs_) {
    if (!out.channel || out.type != kActual) continue;
    ComputeActual(out);
    s.lines.push_back(ResultLine(ToLatin1(out.Name()), 'a', out.value));
  }
  // `resultsComplete` is true only when every bound output is Actual; otherwise the window update
  // adds the remaining lines later.
  if (s.lines.empty()) ReplyLater("BSY");
  s.resultsComplete = s.lines.size() == bound;
  remote_ = 2;
}

void BenchorEngine::IndiMasterSendResults() {
  State& s = *state_;
  // The first line goes out on its own, and state 3 hands out the rest one per NXT.
  if (s.resultsComplete && !s.lines.empty()) {
    Send(s.lines.front());
    s.lines.pop_front();
    remote_ = 3;
    if (s.storeFlag && HostStoring()) Post(kStop);
    return;
  }
  const double now = clock_->Seconds();
  // BSY goes out at most every 0.5 s: with busyStart 10.0, a poll at 10.3 sends nothing, and one
  // at 10.5 sends BSY and moves busyStart to 10.5.
  if (now - s.busyStart >= kBusyInterval) {
    Send("BSY");
    s.busyStart = now;
  }
}

void BenchorEngine::IndiMasterNext() {
  State& s = *state_;
  if (!s.lines.empty()) {
    Send(s.lines.front());
    s.lines.pop_front();
    return;
  }
  // After the last line, ACK closes the transfer, the transfer count goes up and the engine
  // returns to state 1.
  Send("ACK");
  ++transfers_;
  remote_ = 1;
}

void BenchorEngine::IndiMasterStartWindow() {
  State& s = *state_;
  // A window is set only once, while none exists and the cycle-count channel has samples.
  if (!cycleChannel_) {
    ClearWindow();
    return;
  }
  const host::IChannel& cycle = *cycleChannel_;
  const std::int32_t count = cycle.SampleCount();
  if (s.windowEnd >= 0 || count <= 0) return;
  const std::int32_t size = cycle.BufferSize();
  // With a full ring the window ends at the last written sample. Otherwise it ends at the start of
  // the current group of N: count 250, write position 250 and N 120 give 250 − 249 % 120 − 1 =
  // 240.
  const std::int64_t end =
      count >= size ? static_cast<std::int64_t>(cycle.WritePosition()) - 1
                    : static_cast<std::int64_t>(cycle.WritePosition()) - (count - 1) % cycles_ - 1;
  s.windowEnd = WrapIndex(end, size);
  s.windowEndTime = cycle.TimeAt(static_cast<std::int32_t>(s.windowEnd));
}

void BenchorEngine::IndiMasterAdvanceWindow() {
  State& s = *state_;
  if (s.windowEnd < 0 || !cycleChannel_) return;
  const host::IChannel& cycle = *cycleChannel_;
  const std::int64_t position = cycle.WritePosition();
  std::int64_t f = position - s.windowEnd;
  // A write position that has wrapped behind the window end gives a negative distance, which is
  // corrected by the sample count.
  if (f < 0) f += cycle.SampleCount();
  if (f < cycles_) return;
  // With windowEnd 240, write position 360 and N 120, f = 120 and the new end is 360 − 0 − 1 =
  // 359, so the window covers 240 to 359.
  const std::int32_t newEnd = WrapIndex(position - f % cycles_ - 1, cycle.BufferSize());
  StatWindow window;
  window.startIndex = s.windowEnd;
  window.startTime = s.windowEndTime;
  window.endIndex = newEnd;
  window.endTime = cycle.TimeAt(newEnd);
  for (ChannelOut& out : outputs_) ComputeStatistic(out, window);
  s.windowEnd = newEnd;
  s.windowEndTime = window.endTime;
  // Lines are added only for a data request waiting in state 2 and only once; later windows just
  // update the values. The end character comes from the statistic type, clamped to 0..5.
  if (remote_ == 2 && !s.resultsComplete) {
    const IndiMasterOptions options = InmOptions();
    for (const ChannelOut& out : outputs_) {
      if (!out.channel) continue;
      const char endChar = options.endChars[std::clamp(out.type, 0, 5)];
      s.lines.push_back(ResultLine(ToLatin1(out.Name()), endChar, out.value));
    }
    s.resultsComplete = true;
  }
}

}  // namespace benchor
