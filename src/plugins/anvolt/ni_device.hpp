// The output device: TDevice, the interface the engine drives, and TNIDevice, one analog-output
// task on an NI card found through the NI-DAQmx binding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "board_props.hpp"
#include "common/stream.hpp"
#include "daqmx_binding.hpp"

namespace anvolt {

// A non-zero NI-DAQmx status: "NICard-" and the library's text for it.
class CardError : public std::runtime_error {
 public:
  CardError(std::int32_t status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  std::int32_t Status() const { return status_; }

 private:
  std::int32_t status_;
};

// The card array handed to one write.
inline constexpr int kWriteArraySize = 32;
inline constexpr std::int32_t kDaqmxVolts = 10348;

class TDevice {
 public:
  virtual ~TDevice() = default;
  virtual void Open() {}
  virtual void Close() {}
  virtual void SaveToStream(common::Stream& stream) const { common::WriteInt32(stream, 0); }
  virtual void LoadFromStream(common::Stream& stream) { common::ReadInt32(stream); }
  virtual void ReadIni() {}
  virtual void WriteIni() {}
  virtual std::string GetCardNames() const { return {}; }
  virtual std::int32_t GetCardCount() const { return 0; }
  virtual void SelectCard(std::int32_t) {}
  virtual std::int32_t GetSelectedCard() const { return -1; }
  virtual std::int32_t GetAOChannelCount() const { return 0; }
  virtual void WriteValues(const double*, std::int32_t) {}
};

struct TNiDaqMX_AOCard {
  std::string deviceName;
  std::string productType;
  std::size_t boardIndex = 0;
  TMXBoardProps board{};
};

class TNIDevice : public TDevice {
 public:
  // Takes the process-wide binding (BindingError when the library is incomplete) and finds the
  // cards; without a library there is no card.
  explicit TNIDevice(std::filesystem::path iniPath);
  // Uses `api` as given (null: no library); the caller keeps it alive.
  TNIDevice(const DaqmxApi* api, std::filesystem::path iniPath);
  ~TNIDevice() override;
  TNIDevice(const TNIDevice&) = delete;
  TNIDevice& operator=(const TNIDevice&) = delete;

  void Open() override;
  void Close() override;
  void SaveToStream(common::Stream& stream) const override;
  void LoadFromStream(common::Stream& stream) override;
  void ReadIni() override;
  void WriteIni() override;
  std::string GetCardNames() const override;
  std::int32_t GetCardCount() const override { return static_cast<std::int32_t>(cards_.size()); }
  void SelectCard(std::int32_t index) override;
  std::int32_t GetSelectedCard() const override { return selected_; }
  std::int32_t GetAOChannelCount() const override;
  void WriteValues(const double* values, std::int32_t count) override;

  const std::vector<TNiDaqMX_AOCard>& Cards() const { return cards_; }
  TaskHandle Task() const { return task_; }
  bool HasLibrary() const { return api_ != nullptr; }

 private:
  void Enumerate();
  void Check(std::int32_t status) const;

  const DaqmxApi* api_ = nullptr;
  bool ownsBinding_ = false;
  std::filesystem::path iniPath_;
  std::vector<TNiDaqMX_AOCard> cards_;
  std::int32_t selected_ = -1;
  TaskHandle task_ = 0;
};

}  // namespace anvolt
