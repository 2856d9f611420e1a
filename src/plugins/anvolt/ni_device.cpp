/*
 * Drives NI analog-output cards through the bound library. The constructor lists the cards that
 * offer outputs and resets each one. ReadIni restores the selection, SelectCard closes the old
 * task and opens one task with a voltage channel for each output, up to 32, WriteValues sends one
 * sample to each channel, and Close stops and clears the task. Every non-zero library status goes
 * through Check and becomes a CardError.
 */
#include "ni_device.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/ini_file.hpp"

namespace anvolt {

namespace {

// Fixed text buffers for the library calls; the last byte is always set to NUL after each call.
constexpr std::uint32_t kDeviceNamesSize = 2048;
constexpr std::uint32_t kProductTypeSize = 1024;
constexpr std::uint32_t kErrorTextSize = 1024;

// Removes spaces and tabs at both ends; text that is all blanks becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

TNIDevice::TNIDevice(std::filesystem::path iniPath) : iniPath_(std::move(iniPath)) {
  api_ = DaqmxBinding::Acquire();
  // A null table means no library was found: no cards, and no Release is owed.
  ownsBinding_ = api_ != nullptr;
  try {
    if (api_) Enumerate();
  } catch (...) {
    if (ownsBinding_) DaqmxBinding::Release();
    throw;
  }
}

// ownsBinding_ stays false, so this object never releases the table it was given.
TNIDevice::TNIDevice(const DaqmxApi* api, std::filesystem::path iniPath)
    : api_(api), iniPath_(std::move(iniPath)) {
  if (api_) Enumerate();
}

TNIDevice::~TNIDevice() {
  try {
    Close();
  } catch (...) {
    // The task is gone either way; a destructor has nobody to tell.
  }
  if (ownsBinding_) DaqmxBinding::Release();
}

// The library's text for the status, less its last character.
void TNIDevice::Check(std::int32_t status) const {
  if (status == 0) return;
  std::array<char, kErrorTextSize> text{};
  api_->GetErrorString(status, text.data(), kErrorTextSize);
  // This guarantees the end of the text even when the library fills the whole buffer.
  text.back() = '\0';
  std::string message(text.data());
  if (!message.empty()) message.pop_back();
  throw CardError(status, "NICard-" + message);
}

void TNIDevice::Enumerate() {
  std::array<char, kDeviceNamesSize> names{};
  Check(api_->GetSysDevNames(names.data(), kDeviceNamesSize));
  names.back() = '\0';
  const std::string list(names.data());
  std::size_t start = 0;
  // Using <= lets the piece after the last comma be handled too: "Dev1, Dev2" gives "Dev1" and
  // "Dev2". An empty list gives one empty piece, which is skipped.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string device = Trim(list.substr(start, comma - start));
    start = comma + 1;
    if (device.empty()) continue;
    std::array<char, kProductTypeSize> product{};
    // A device whose product type cannot be read is skipped, while a failed reset below throws and
    // ends the constructor.
    if (api_->GetDevProductType(device.c_str(), product.data(), kProductTypeSize) != 0) continue;
    product.back() = '\0';
    const std::string productType(product.data());
    const auto index = FindBoard(productType);
    if (!index) continue;
    TNiDaqMX_AOCard card{device, productType, *index, BoardTable()[*index]};
    if (!card.board.OffersOutput()) continue;
    Check(api_->ResetDevice(device.c_str()));
    cards_.push_back(std::move(card));
  }
}

void TNIDevice::Open() {
  // Nothing happens while a task is open or when the selection is not a valid card index.
  if (task_ || selected_ < 0 || selected_ >= GetCardCount()) return;
  const TNiDaqMX_AOCard& card = cards_[static_cast<std::size_t>(selected_)];
  TaskHandle task = 0;
  Check(api_->CreateTask("", &task));
  try {
    const int outputs = std::min(card.board.AOChannels(), kWriteArraySize);
    for (int i = 0; i < outputs; ++i) {
      // Example: "/Dev1/ao0", named "AO0", with a range of -10 to 10 V.
      const std::string physical = "/" + card.deviceName + "/ao" + std::to_string(i);
      const std::string name = "AO" + std::to_string(i);
      Check(api_->CreateAOVoltageChan(task, physical.c_str(), name.c_str(), -10.0, 10.0,
                                      kDaqmxVolts, nullptr));
    }
  } catch (...) {
    // The partly built task is cleared and task_ stays 0, so the device shows no task.
    api_->ClearTask(task);
    throw;
  }
  task_ = task;
}

// The task is cleared and forgotten even when stopping it fails; that failure is raised after.
void TNIDevice::Close() {
  if (!task_) return;
  TaskHandle task = task_;
  // task_ is cleared before the calls, so a throw below never leaves a stale handle.
  task_ = 0;
  const std::int32_t stopped = api_->StopTask(task);
  const std::int32_t cleared = api_->ClearTask(task);
  // When both calls fail, only the stop failure is raised.
  Check(stopped);
  Check(cleared);
}

void TNIDevice::SaveToStream(common::Stream& stream) const {
  TDevice::SaveToStream(stream);
  // One extra integer 0 follows the base fields; LoadFromStream reads it and drops it.
  common::WriteInt32(stream, 0);
}

void TNIDevice::LoadFromStream(common::Stream& stream) {
  TDevice::LoadFromStream(stream);
  common::ReadInt32(stream);
}

void TNIDevice::ReadIni() {
  // An index past the end becomes the last card, and one below -1 becomes -1. Example: a stored 5
  // with 2 cards gives 1; with no cards it gives -1.
  std::int32_t index = common::IniFile(iniPath_).ReadInteger("NIDevice", "SelectedCard", -1);
  if (index >= GetCardCount()) index = GetCardCount() - 1;
  if (index < -1) index = -1;
  selected_ = index;
}

void TNIDevice::WriteIni() {
  std::filesystem::create_directories(iniPath_.parent_path());
  common::IniFile(iniPath_).WriteInteger("NIDevice", "SelectedCard", selected_);
}

std::string TNIDevice::GetCardNames() const {
  std::string names;
  // Each name is followed by "\r", and no card gives an empty string.
  for (const auto& card : cards_) names += card.deviceName + "\r";
  return names;
}

void TNIDevice::SelectCard(std::int32_t index) {
  Close();
  // An index past the end is kept, but Open then does nothing, so there is no task and
  // GetAOChannelCount reports 0.
  selected_ = index < -1 ? -1 : index;
  Open();
}

std::int32_t TNIDevice::GetAOChannelCount() const {
  if (!task_) return 0;
  // A task exists only for a valid selection, so the index is in range here.
  return std::min(cards_[static_cast<std::size_t>(selected_)].board.AOChannels(), kWriteArraySize);
}

void TNIDevice::WriteValues(const double* values, std::int32_t count) {
  if (!task_) return;
  std::array<double, kWriteArraySize> array{};
  // The count is clamped to 0 .. 32 and the rest of the array stays 0: 4 values leave 28 zeros.
  std::copy_n(values, std::clamp(count, 0, kWriteArraySize), array.begin());
  std::int32_t written = 0;
  // One sample is written for each channel of the task.
  Check(api_->WriteAnalogF64(task_, 1, 1, 10.0, DAQmx_Val_GroupByChannel, array.data(), &written));
}

}  // namespace anvolt
