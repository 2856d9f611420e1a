/*
 * Keeps a list of analog output slots sized to the selected card's channel count and pushes their
 * values to the device as one array. Initiate reads the ini, opens the device and sizes the slots,
 * so it comes before any write; Shutdown writes the ini and closes, raising the first failure only
 * after both steps ran. Slot sources are resolved against the host's used-channel list, which is
 * null without an app or data. Writing predefined values puts outputs at rest, on card change and
 * when a channel dialog closes with outputs not live.
 */
#include "anvolt_engine.hpp"

#include "host/data.hpp"

namespace anvolt {

// Builds its own device from the ini path; the other constructor takes any TDevice already made.
TAnvolt::TAnvolt(const std::filesystem::path& iniPath)
    : device_(std::make_unique<TNIDevice>(iniPath)) {}

TAnvolt::TAnvolt(std::unique_ptr<TDevice> device) : device_(std::move(device)) {}

TAnvolt::~TAnvolt() = default;

void TAnvolt::Initiate(std::shared_ptr<host::IApp> app) {
  app_ = std::move(app);
  device_->ReadIni();
  device_->Open();
  SyncSlots();
}

void TAnvolt::Shutdown() {
  std::exception_ptr failure;
  try {
    device_->WriteIni();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    device_->Close();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<host::IChannelList> TAnvolt::UsedChannels() const {
  if (!app_) return nullptr;
  auto data = app_->Data();
  return data ? data->UsedChannels() : nullptr;
}

// values_ is resized on each write so the count passed to WriteValues equals the slot count; with
// no slots nothing is written.
void TAnvolt::WriteCardValues() {
  values_.resize(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) values_[i] = slots_[i].CardValue();
  if (!slots_.empty()) {
    device_->WriteValues(values_.data(), static_cast<std::int32_t>(values_.size()));
  }
}

void TAnvolt::ComputeAndWrite() {
  for (TAOSlot& slot : slots_) slot.Compute();
  WriteCardValues();
}

void TAnvolt::WritePredefined() {
  // Slots are put at rest first so their state matches the values sent.
  for (TAOSlot& slot : slots_) slot.RestAtPredefined();
  values_.resize(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) values_[i] = slots_[i].PredefinedValue();
  if (!slots_.empty()) {
    device_->WriteValues(values_.data(), static_cast<std::int32_t>(values_.size()));
  }
}

void TAnvolt::RebuildChannels() {
  if (app_) {
    if (auto data = app_->Data()) data->RebuildChannels();
  }
  ResolveSources();
}

void TAnvolt::ResolveSources() {
  const auto used = UsedChannels();
  for (TAOSlot& slot : slots_) slot.ResolveSource(used.get());
}

void TAnvolt::ReleaseChannels() {
  for (TAOSlot& slot : slots_) slot.ReleaseSource();
}

void TAnvolt::NewSetup() {
  for (TAOSlot& slot : slots_) slot.Reset();
}

void TAnvolt::SyncSlots() {
  // A negative channel count counts as zero; for example 8 channels with 10 slots drops the last
  // two slots.
  const std::size_t wanted = static_cast<std::size_t>(std::max(0, device_->GetAOChannelCount()));
  slots_.resize(wanted);  // deletes from the end, appends reset slots
  ResolveSources();
  values_.resize(wanted);
}

// A card that refuses its safe values (unplugged, say) does not keep the user from leaving it:
// the change goes ahead and the first failure is raised after.
void TAnvolt::SelectCard(std::int32_t index) {
  std::exception_ptr failure;
  try {
    WritePredefined();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    device_->SelectCard(index);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Slots follow the device's channel count even when writing or switching failed.
  SyncSlots();
  if (failure) std::rethrow_exception(failure);
  // Only after a clean switch does the new card receive its predefined values.
  WritePredefined();
}

void TAnvolt::ChannelDialogClosed() {
  if (!OutputsLive()) WritePredefined();
}

void TAnvolt::Write(common::Stream& stream) const {
  // Read consumes and discards this leading value.
  common::WriteInt32(stream, 0);  // output collection
  device_->SaveToStream(stream);
  common::WriteInt32(stream, static_cast<std::int32_t>(slots_.size()));
  for (const TAOSlot& slot : slots_) slot.Write(stream);
}

void TAnvolt::Read(common::Stream& stream) {
  // Slots are reset first, so any slot beyond the stored count keeps its defaults.
  NewSetup();
  common::ReadInt32(stream);
  device_->LoadFromStream(stream);
  const std::int32_t count = common::ReadInt32(stream);
  // Checked before the loop so a corrupt count fails instead of reading nothing.
  if (count < 0) throw common::StreamError("Output setup: negative output count");
  for (std::int32_t i = 0; i < count; ++i) {
    // Stored slots beyond the current count are read into a scratch slot to keep the stream
    // aligned; 12 stored with 8 present reads the last 4 into scratch.
    if (static_cast<std::size_t>(i) < slots_.size()) {
      slots_[static_cast<std::size_t>(i)].Read(stream);
    } else {
      TAOSlot scratch;
      scratch.Read(stream);
    }
  }
}

}  // namespace anvolt
