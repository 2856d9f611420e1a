// What the host tells its plugin hosting, and asks of it. The plain host has none; a host that
// loads plugins installs one (simhost/plugins), which turns these calls into the plugins'
// notifications.
#pragma once

#include <cstdint>
#include <optional>

namespace simhost {

struct Setup;
struct TriggerFiring;

class HostHooks {
 public:
  virtual ~HostHooks() = default;

  // Acquisition state changes between kStateStopped and kStateSetup or kStateRunning; a
  // change between two non-stopped states is a stop followed by a start.
  virtual void BeforeStateChange(std::int32_t from, std::int32_t to) = 0;
  virtual void AfterStateChange(std::int32_t from, std::int32_t to) = 0;
  // A chunk reached the input channels (before it is stored and before new-data is raised).
  virtual void ChunkProduced(std::int32_t state) = 0;
  virtual void StoringChanged(bool storing) = 0;
  // A condition of the host's start or stop trigger fired during a run (after ChunkProduced).
  virtual void TriggerFired(const TriggerFiring& firing) { (void)firing; }

  // A setup change: called after the new setup was validated and before anything of it is
  // applied; then after the host's part is in place (`loaded` null for NewSetup).
  virtual void SetupChanging() = 0;
  virtual void SetupChanged(const Setup* loaded) = 0;
  // Fills in the plugins' and displays' parts of a setup being saved.
  virtual void CollectSetup(Setup& setup) = 0;

  // True while a plugin call is in progress: clock ticks wait.
  virtual bool Busy() const = 0;
  // Total samples a plugin master clock says exist now; nullopt when the host's clock runs.
  virtual std::optional<std::int64_t> ClockTarget() = 0;
  // The sample rate the clock source grants for a wanted one.
  virtual double ChooseRate(double wanted) = 0;
  // After every clock tick: repaint pages, deliver posted commands.
  virtual void AfterTick() = 0;
};

}  // namespace simhost
