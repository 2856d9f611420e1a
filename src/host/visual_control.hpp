// The host's side of a visual control (a control the host places in its displays) and
// the control's single command interface.
//
// Callers: the host creates the control through its library's class factory and drives
// it with ProcessCommand (paint, mouse, keys, setup stream, options panel); the control
// reads its channels through IVCContext and asks for a repaint.
#pragma once

#include <cstdint>
#include <memory>

#include "host/channel.hpp"
#include "host/guid.hpp"
#include "host/interface.hpp"
#include "host/plugin.hpp"
#include "host/variant.hpp"

namespace host {

inline const Guid kIidVisualControl = Guid::Parse("{5C45F430-EE53-49DC-935B-36314A52D438}");

class IVCContext : public IInterface {
 public:
  // The channels the operator assigned to this control, in order of assignment.
  virtual std::shared_ptr<IChannelList> Channels() const = 0;
  virtual void Repaint() = 0;
};

class IVisualControl : public IInterface {
 public:
  // Array parameters are VariantArrays indexed from 0; result arrays are supplied by the
  // host and filled in place.
  virtual Result ProcessCommand(std::int32_t command, const Variant& parameter,
                                Variant& result) = 0;
};

}  // namespace host
