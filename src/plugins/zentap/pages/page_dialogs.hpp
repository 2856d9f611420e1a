// The modal dialogs the pages open. The Qt pages answer them with real dialogs; tests answer
// them directly.
#pragma once

#include <cstdint>
#include <optional>

#include "plugins/zentap/es_model.hpp"

namespace zentap::pages {

class PageDialogs {
 public:
  virtual ~PageDialogs() = default;
  // The colour dialog opened with `color` (0x00BBGGRR); none when it is cancelled.
  virtual std::optional<std::int32_t> ChooseColor(std::int32_t color) = 0;
  // The channel setup dialog for `channel`, modal.
  virtual void ChannelSetup(TES4xxChannel& channel) = 0;
};

}  // namespace zentap::pages
