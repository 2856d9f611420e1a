// TGyrobalVC: the host's command interface of the balancing control. Every command checks its
// parameters first (a missing entry, a wrong type, a result array that is too short or a window
// the control cannot find answers kFail and changes nothing) and then hands over to
// GyrobalControl. Link events queued by the link thread are applied at the start of every
// command, on the host's user-interface thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gyrobal_control.hpp"
#include "gyrobal_identity.hpp"
#include "host/visual_control.hpp"
#include "host_channels.hpp"
#include "page_slot.hpp"

namespace gyrobal::vc {

class TGyrobalVC : public host::IVisualControl {
 public:
  TGyrobalVC();
  ~TGyrobalVC() override;

  host::Result ProcessCommand(std::int32_t command, const host::Variant& parameter,
                              host::Variant& result) override;

 private:
  host::Result Dispatch(std::int32_t command, const host::Variant& parameter,
                        host::Variant& result);
  host::Result Paint(const host::VariantArray& p);
  host::Result ShowOptions(const host::VariantArray& p);
  void Log(const std::string& line);
  void RequestRepaint();
  void RefreshPanel();

  std::mutex hostMutex_;  // the context and app as the link thread sees them
  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<host::IVCContext> context_;
  std::vector<std::string> pendingLog_;
  HostChannels channels_;
  std::unique_ptr<GyrobalControl> control_;
  pluginfw::PageSlot panel_{pluginfw::PageSlot::Placement::kTopLeft};
};

}  // namespace gyrobal::vc
