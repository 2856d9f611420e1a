// The displays of a plugin host: the list of displays the user placed, saved with the host's
// setups and rebuilt when one is loaded. Attached with PluginHost::SetDisplays, which calls it
// at its places of the call order (docs/simhost.md, "Call order").
//
// A display part whose control is not registered or cannot be created stays in the list as it
// was read, in its place, and is saved unchanged; its load gives one error line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/app.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup.hpp"
#include "simhost/vc/control_record.hpp"
#include "simhost/vc/vc_display.hpp"

namespace simhost::vc {

class DisplayHost : public DisplayCarrier {
 public:
  // `records`: the controls a loaded setup's displays may hold (ReadControlRecords).
  DisplayHost(std::shared_ptr<host::IApp> app, std::vector<ControlRecord> records);
  ~DisplayHost() override;
  DisplayHost(const DisplayHost&) = delete;
  DisplayHost& operator=(const DisplayHost&) = delete;

  const std::vector<ControlRecord>& Records() const { return records_; }

  // A display placed by the user; saved with the setup from now on, after the others.
  VcDisplay& Add(std::unique_ptr<VcDisplay> display);
  // Destroys the display (false when it is not one of this list's).
  bool Remove(const VcDisplay& display);
  // The live displays in setup order (the kept parts are not counted).
  std::size_t Count() const;
  VcDisplay& At(std::size_t index);
  // The same display for a window that shows it (VcDisplayWidget); the list stays its owner
  // in the setup, and a clear tells the window first (SetChangedHandler).
  std::shared_ptr<VcDisplay> Shared(std::size_t index);
  // Parts kept as read because their control could not be restored.
  std::vector<DisplayPart> KeptParts() const;

  // Called when the list was rebuilt or cleared, so a window rebuilds its widgets; on a clear it
  // runs before the displays are destroyed (the widgets showing them go first).
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  // DisplayCarrier.
  void ClearDisplays() override;
  void RestoreDisplays(const Setup* loaded) override;
  void CollectDisplays(Setup& setup) override;

 private:
  // One display part of the setup: a live display, or the part as read.
  struct Entry {
    std::shared_ptr<VcDisplay> display;
    std::optional<DisplayPart> kept;
  };
  void Changed();

  std::shared_ptr<host::IApp> app_;
  std::vector<ControlRecord> records_;
  std::vector<Entry> entries_;
  std::function<void()> changed_;
};

}  // namespace simhost::vc
