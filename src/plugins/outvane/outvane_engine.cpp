/*
 * Keeps the output entries and settings and drives the modules through the host.
 * RebuildFromModules makes one entry per installed analog output module and carries over the old
 * entries' choices; SendOutputs maps each used channel's newest value and sends it only when it
 * changed; SendPredefined and ArmOrDisarm handle safe values and watchdogs around acquisition;
 * Write and Read store the setup. The constructor, Initiate, NewSetup, Read and RebuildFromModules
 * each leave at least one entry, a placeholder with range code 0 when nothing is configured.
 * Several methods use app_ without checking it, so Initiate must run before them.
 */
#include "outvane_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/section_markers.hpp"

namespace outvane {
namespace {

// Bytes an entry needs at least: four strings' lengths and the fixed fields.
constexpr std::int64_t kMinimalEntryBytes = 4 + 4 * 4 + 4 + 4 + 4 + 4 + 8;

// Its RangeCode of 0 makes HasSource false, makes SendPredefined skip it, and makes
// RebuildFromModules treat the list as unconfigured.
TAOut Placeholder() {
  TAOut e;
  e.LastSent = -1;
  return e;
}

}  // namespace

// Entries() is not empty even before Initiate.
TOutvane::TOutvane() { entries_.push_back(Placeholder()); }

void TOutvane::Initiate(std::shared_ptr<host::IApp> app) {
  app_ = std::move(app);
  entries_ = {Placeholder()};
  ReadPositionCount();
}

void TOutvane::ReadPositionCount() {
  // A negative module count becomes 0, and without a host there are no positions, so
  // CreateOwnChannels makes no channels.
  positions_ = app_ ? std::max(0, app_->Modules()->Count()) : 0;
}

// --- Plugin channels ---------------------------------------------------------------------

void TOutvane::SetPluginChannels(std::vector<std::shared_ptr<host::IChannel>> channels) {
  channels_ = std::move(channels);
  // New channels get their default names and unused state straight away.
  ResetPluginChannels();
}

void TOutvane::ResetPluginChannels() {
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    host::IChannel& c = *channels_[i];
    c.SetName("AO dummy " + std::to_string(i));
    c.SetUsed(false);
    c.SetUnit("");
    c.SetComment("");
    c.ColorSet(0);
  }
}

void TOutvane::MarkChannelsUnused() {
  for (const auto& c : channels_) c->SetUsed(false);
}

void TOutvane::ShowValuesAsChannels() {
  // With the option off the plugin channels are left as they are.
  if (!settings_.ShowAsChannels) return;
  // All channels are reset to unused first, so positions without a source stay hidden after the
  // host rebuild.
  ResetPluginChannels();
  app_->Data()->RebuildChannels();
  // Channel i belongs to entry i; entries or channels beyond the shorter list are ignored.
  for (std::size_t i = 0; i < entries_.size() && i < channels_.size(); ++i) {
    const TAOut& e = entries_[i];
    const auto range = RangeOf(e.RangeCode);
    if (!HasSource(e) || !range) continue;
    host::IChannel& c = *channels_[i];
    c.SetName(e.ModuleName);
    c.SetUsed(true);
    c.SetUnit(range->unit);
    c.SetDisplayMin(range->bottom);
    c.SetDisplayMax(range->top);
    c.SetComment("-");
    // Only the colour's low 32 bits survive, reinterpreted as a signed value.
    c.ColorSet(static_cast<std::int32_t>(static_cast<std::uint32_t>(e.ChannelColor)));
  }
}

// --- Setup -------------------------------------------------------------------------------

void TOutvane::NewSetup() {
  entries_ = {Placeholder()};
  settings_ = OutvaneSettings{};
  // "64" is 100 tenths, which also sets the heartbeat interval to 2.5 s.
  SetWatchdogHex("64");
  settings_.LastHeartbeat = 0;
}

void TOutvane::SetWatchdogHex(const std::string& hex) {
  settings_.WatchdogTimeHex = hex;
  // The heartbeat follows every watchdog time, so a short one never starves the modules.
  if (const auto tenths = WatchdogTenths(hex); tenths && *tenths > 0) {
    // Tenths / 40 is a quarter of the time in seconds: 100 tenths give 2.5 s. Empty, invalid or
    // zero text keeps the previous interval.
    settings_.HeartbeatInterval = *tenths / 40.0;
  }
}

WatchdogField TOutvane::SetWatchdogSeconds(const std::string& text) {
  long n = 0;
  std::size_t used = 0;
  try {
    // stol skips leading whitespace and accepts a sign; used counts the characters it consumed,
    // and an out-of-range number throws and lands in the catch.
    n = std::stol(text, &used);
  } catch (const std::exception&) {
    return WatchdogField::kNotWholeNumber;
  }
  // Rejects trailing text such as "5s", an empty field, and leading spaces that stol would have
  // skipped.
  if (used != text.size() || text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
    return WatchdogField::kNotWholeNumber;
  }
  // Example: "30" becomes 25, stored as 250 tenths "FA" with kClamped; "0" or "-3" become 1,
  // stored as "0A".
  const long clamped = std::clamp(n, 1L, 25L);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(clamped * 10));
  SetWatchdogHex(hex);
  return clamped == n ? WatchdogField::kTaken : WatchdogField::kClamped;
}

int TOutvane::WatchdogSeconds() const {
  const auto tenths = WatchdogTenths(settings_.WatchdogTimeHex);
  // Integer division drops a fraction: "0F" is 15 tenths, reported as 1 s.
  return tenths ? *tenths / 10 : 0;
}

// The field order here must match Read exactly; LastSent, the heartbeat interval and LastHeartbeat
// are not stored.
void TOutvane::Write(common::Stream& s) const {
  common::WriteStringToStreamD(s, settings_.WatchdogTimeHex);
  common::WriteUInt8(s, settings_.WatchdogEnabled ? 1 : 0);
  common::WriteUInt8(s, settings_.ShowAsChannels ? 1 : 0);
  common::WriteInt32(s, static_cast<std::int32_t>(entries_.size()));
  for (const TAOut& e : entries_) {
    common::WriteInt32(s, e.ModuleNumber);
    common::WriteStringToStreamD(s, e.ModuleName);
    common::WriteStringToStreamD(s, e.ChannelName);
    common::WriteStringToStreamD(s, e.SourceBuffer);
    common::WriteInt32(s, e.RangeCode);
    common::WriteSingle(s, e.MinRange);
    common::WriteSingle(s, e.MaxRange);
    common::WriteStringToStreamD(s, e.ChannelUnit);
    common::WriteSingle(s, e.Predefined);
    common::WriteInt64(s, e.ChannelColor);
  }
}

void TOutvane::Read(common::Stream& s) {
  const std::string hex = common::ReadStringFromStreamD(s);
  if (!ValidWatchdogHex(hex)) {
    throw std::runtime_error("Setup stream holds a watchdog time that is no two hex digits");
  }
  const bool watchdog = common::ReadUInt8(s) != 0;
  const bool show = common::ReadUInt8(s) != 0;
  const std::int32_t count = common::ReadInt32(s);
  // Each entry needs at least kMinimalEntryBytes, so a count the remaining bytes cannot hold is
  // refused before anything is read or allocated.
  if (count < 0 || count > s.Remaining() / kMinimalEntryBytes) {
    throw std::runtime_error("Setup stream holds " + std::to_string(count) + " entries");
  }
  std::vector<TAOut> entries;
  for (std::int32_t i = 0; i < count; ++i) {
    TAOut e;
    e.ModuleNumber = common::ReadInt32(s);
    if (e.ModuleNumber < 0 || e.ModuleNumber > 255) {
      throw std::runtime_error("Setup stream holds module number " +
                               std::to_string(e.ModuleNumber));
    }
    e.ModuleName = common::ReadStringFromStreamD(s);
    e.ChannelName = common::ReadStringFromStreamD(s);
    e.SourceBuffer = common::ReadStringFromStreamD(s);
    e.RangeCode = common::ReadInt32(s);
    e.MinRange = common::ReadSingle(s);
    e.MaxRange = common::ReadSingle(s);
    e.ChannelUnit = common::ReadStringFromStreamD(s);
    // A stored predefined value outside its range is clamped into it on reading.
    e.Predefined = ClampToRange(e.RangeCode, common::ReadSingle(s));
    e.ChannelColor = common::ReadInt64(s);
    // -1 makes the first output after loading go out whatever it is.
    e.LastSent = -1;
    entries.push_back(std::move(e));
  }
  // All read and checked: now it replaces what was there.
  if (entries.empty()) entries.push_back(Placeholder());
  entries_ = std::move(entries);
  // The heartbeat interval is recomputed from the stored time as well.
  SetWatchdogHex(hex);
  settings_.WatchdogEnabled = watchdog;
  settings_.ShowAsChannels = show;
}

// --- Entries -----------------------------------------------------------------------------

std::vector<std::string> TOutvane::ChannelChoices() const {
  // The first choice, kNoChannel, stands for no source channel.
  std::vector<std::string> names{kNoChannel};
  if (!app_) return names;
  const auto used = app_->Data()->UsedChannels();
  for (std::int32_t i = 0; i < used->Count(); ++i) names.push_back(used->Item(i)->Name());
  return names;
}

std::string TOutvane::UnitOfChannel(const std::string& name) const {
  if (!app_) return {};
  const auto channel = app_->Data()->ChannelByName(name);
  return channel ? channel->Unit() : std::string{};
}

std::int64_t TOutvane::HostColorAt(std::int32_t index) const {
  const auto channels = app_->Data()->Channels();
  if (index < 0 || index >= channels->Count()) return 0;  // no host channel there
  return static_cast<std::int64_t>(channels->Item(index)->Color());
}

void TOutvane::RebuildFromModules() {
  // The host channels are rebuilt first, so the used channel list and the lookups by name below
  // are current.
  app_->Data()->RebuildChannels();
  const auto modules = app_->Modules();
  std::vector<TAOut> fresh;
  for (std::int32_t p = 0; p < modules->Count(); ++p) {
    const auto module = modules->Item(p);
    // Only installed analog output modules get an entry; the position p serves as both module
    // number and host colour index.
    if (module->Installed() != 1 || module->Details()->Kind() != kAnalogOutputKind) continue;
    fresh.push_back(NewEntry(p, module->RangeCode(), HostColorAt(p)));
  }
  const auto choices = ChannelChoices();
  // Configuration is judged by the first entry alone; a placeholder there means the old entries
  // are dropped and fresh defaults kept.
  const bool configured = !entries_.empty() && entries_.front().RangeCode != 0;
  if (configured) {
    for (TAOut& e : fresh) {
      // Old and new entries are matched by module number; with duplicate numbers the first old
      // entry wins.
      const auto old = std::find_if(entries_.begin(), entries_.end(), [&](const TAOut& o) {
        return o.ModuleNumber == e.ModuleNumber;
      });
      if (old == entries_.end()) continue;
      // An old channel is kept only if it is still a used host channel, otherwise the entry gets
      // no channel.
      e.ChannelName = std::find(choices.begin(), choices.end(), old->ChannelName) != choices.end()
                          ? old->ChannelName
                          : kNoChannel;
      e.SourceBuffer = old->SourceBuffer;
      e.MinRange = old->MinRange;
      e.MaxRange = old->MaxRange;
      if (e.SourceBuffer == kConstant) {
        // With the constant source the channel text no longer names a host channel, and HasSource
        // is false for the entry.
        e.ChannelName = kConstantChannel;
      } else if (e.ChannelName != kNoChannel) {
        if (const auto channel = app_->Data()->ChannelByName(e.ChannelName)) {
          // The unit follows the host channel, replacing the "-" NewEntry set.
          if (channel->Unit() != e.ChannelUnit) e.ChannelUnit = channel->Unit();
        }
      }
      // RangeCode comes fresh from the module, so the old predefined value is clamped into the
      // module's current range.
      e.Predefined = ClampToRange(e.RangeCode, old->Predefined);
    }
  }
  if (fresh.empty()) fresh.push_back(Placeholder());
  entries_ = std::move(fresh);
}

// --- Module traffic ----------------------------------------------------------------------

std::string TOutvane::Send(const std::string& command) {
  // Every command waits up to kModuleTimeout for the reply, in whatever unit the host uses.
  return app_->SendModuleCommand(command, kModuleTimeout);
}

void TOutvane::ResetStatusIfTripped(std::int32_t moduleNumber) {
  // The reset goes out only when the status reply reports a tripped watchdog.
  if (ReportsTripped(Send(StatusCommand(moduleNumber)))) Send(ResetStatusCommand(moduleNumber));
}

bool TOutvane::SourceValue(const TAOut& e, host::IChannel& c, float& x) const {
  // Returning false leaves nothing to send for this entry.
  x = 0;
  if (e.SourceBuffer == kDirect) {
    if (c.SampleCount() <= 0) return false;  // nothing to send yet
    std::int32_t i = c.WritePosition() - 1;
    // The newest sample sits just before the write position, wrapping round: position 0 in a
    // buffer of 1000 reads index 999.
    if (i < 0) i += c.BufferSize();
    x = c.ValueAt(i);
    return true;
  }
  const bool reduced = e.SourceBuffer == "Reduced RMS" || e.SourceBuffer == "Reduced AVE" ||
                       e.SourceBuffer == "Reduced MIN" || e.SourceBuffer == "Reduced MAX";
  if (!reduced) return true;  // any other text leaves x at 0
  if (c.ReducedCount() <= 0) return false;
  std::int32_t i = c.ReducedWritePosition() - 1;
  if (i < 0) i += c.ReducedBufferSize();
  const host::ReducedRecord r = c.ReducedAt(i);
  // Exactly one of these matches, since reduced is true only for these four texts.
  if (e.SourceBuffer == "Reduced RMS") x = r.rms;
  if (e.SourceBuffer == "Reduced AVE") x = r.average;
  if (e.SourceBuffer == "Reduced MIN") x = r.minimum;
  if (e.SourceBuffer == "Reduced MAX") x = r.maximum;
  return true;
}

void TOutvane::Heartbeat() {
  if (!settings_.WatchdogEnabled) return;
  const double t = app_->AcquisitionClock()->CurrentTime();
  // Strictly greater: with interval 2.5 and last beat at 10.0, a call at 12.5 sends nothing and
  // one at 12.6 sends.
  if (t - settings_.LastHeartbeat > settings_.HeartbeatInterval) {
    Send(kHeartbeatCommand);
    settings_.LastHeartbeat = t;
  }
}

void TOutvane::SendOutputs() {
  std::lock_guard lock(lock_);
  const auto used = app_->Data()->UsedChannels();
  const std::int32_t count = used->Count();
  for (std::int32_t ci = 0; ci < count; ++ci) {
    const auto channel = used->Item(ci);
    const std::string name = channel->Name();
    // Several entries may name the same channel; each is mapped and sent separately.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      TAOut& e = entries_[i];
      if (e.ChannelName != name) continue;
      float x = 0;
      const bool have = SourceValue(e, *channel, x);
      const auto y = have ? MapToRange(e, x) : std::nullopt;
      // An output equal to the last accepted one is not sent again.
      if (y && *y != e.LastSent) {
        const bool accepted = Accepted(Send(SetValueCommand(e.ModuleNumber, *y)));
        if (settings_.ShowAsChannels && i < channels_.size()) {
          const double t = app_->AcquisitionClock()->CurrentTime();
          // A refused value shows as -1 on the entry's plugin channel.
          channels_[i]->AddAsyncValue(accepted ? *y : -1.0, t);
        }
        // A refused value is sent again at the next notification.
        e.LastSent = accepted ? *y : -1.0f;
      }
      // Checked once per matching entry, not only after a send; the interval test inside keeps the
      // rate down.
      Heartbeat();
    }
  }
}

void TOutvane::SendPredefined(std::size_t index) {
  TAOut& e = entries_.at(index);
  // Placeholders and unconfigured entries send nothing.
  if (e.RangeCode == 0) return;
  // An unknown range or a value that is no number has nothing to send.
  if (!RangeOf(e.RangeCode) || !std::isfinite(e.Predefined)) return;
  // The module's status is checked and reset before the new value goes out.
  ResetStatusIfTripped(e.ModuleNumber);
  const bool accepted = Accepted(Send(SetValueCommand(e.ModuleNumber, e.Predefined)));
  // Only a value the module took may become its safe value.
  if (accepted && settings_.WatchdogEnabled) Send(TakeSafeValueCommand(e.ModuleNumber));
  e.LastSent = -1;  // the source's next value goes out whatever it is
}

void TOutvane::SendPredefined() {
  // Every entry is visited; unconfigured ones return at once.
  for (std::size_t i = 0; i < entries_.size(); ++i) SendPredefined(i);
}

void TOutvane::ArmOrDisarm(bool arm) {
  // Cleared on start and stop alike, so the first heartbeat after a start goes out once the clock
  // passes the interval.
  settings_.LastHeartbeat = 0;
  if (!settings_.WatchdogEnabled) return;
  bool any = false;
  for (const TAOut& e : entries_) {
    if (!HasSource(e)) continue;
    any = true;
    ResetStatusIfTripped(e.ModuleNumber);
    // Each entry with a source gets its own command, so a module shared by two entries gets it
    // twice.
    Send(WatchdogCommand(e.ModuleNumber, arm, settings_.WatchdogTimeHex));
  }
  // Arming with no sourced entry switches the watchdog setting off, and it stays off until set
  // again.
  if (arm && !any) settings_.WatchdogEnabled = false;
}

void TOutvane::StartWatchdog() { ArmOrDisarm(true); }
void TOutvane::StopWatchdog() { ArmOrDisarm(false); }

}  // namespace outvane
