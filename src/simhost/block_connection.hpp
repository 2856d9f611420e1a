// Block connection on one channel: hands out free-running blocks with overlap (mode 1) or
// triggered blocks around the acquisition's triggers (mode 2).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/channel.hpp"

namespace simhost {

class Acquisition;
class Channel;

class BlockConnection : public host::IChannelConnection {
 public:
  BlockConnection(std::shared_ptr<Channel> channel, std::shared_ptr<Acquisition> acquisition);

  std::int32_t BlockMode() const override { return mode_; }
  void SetBlockMode(std::int32_t mode) override;
  std::int32_t Overlap() const override { return overlap_; }
  void SetOverlap(std::int32_t percent) override;
  std::int32_t PumpCount() const override { return pump_; }
  void SetPumpCount(std::int32_t samples) override;
  std::int32_t BlockSize() const override;
  void StartPump() override;
  void StartPumpFromZero() override;
  std::int32_t BlocksAvailable() const override;
  void GetBlocks(std::int32_t count, std::vector<float>& blocks) override;

  // Samples between the starts of consecutive free-run blocks.
  std::int32_t Hop() const;
  // Moves past data the channel no longer holds; true when blocks were lost that way.
  bool CatchUp();
  // Absolute index of the first sample of the next block (-1 when there is none yet).
  std::int64_t NextBlockStart() const;

 private:
  void Sync() const;
  std::int32_t Available() const;

  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Acquisition> acquisition_;
  std::int32_t mode_ = host::kBlockModeFreeRun;
  std::int32_t overlap_ = 0;
  std::int32_t pump_ = 1024;
  bool pumping_ = false;
  // Position state; mutable because a restart of the run is noticed lazily on any call.
  mutable std::uint64_t run_ = 0;
  mutable std::int64_t next_ = 0;         // free run: first sample of the next block
  mutable std::int64_t triggerFrom_ = 0;  // triggered: the next block's trigger is ≥ this
};

}  // namespace simhost
