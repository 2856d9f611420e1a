// One Gyrobal control without its host command layer: the procedure, what the control adds to
// it (focus and keystrokes, view options, trace, plot scale, the STOP dots), the options panel's
// logic, the stored setup and the link to the other instances.
//
// Threads: everything here runs on the user-interface thread. The link thread only queues the
// changed fields and asks for a repaint; ProcessLinkEvents (called at the start of every host
// command and by the panel) applies them, reading each field's current value from the record.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "balancing_procedure.hpp"
#include "display_list.hpp"
#include "instance_link.hpp"
#include "page_builder.hpp"
#include "plot_state.hpp"
#include "setup_stream.hpp"

namespace gyrobal::vc {

// What the options panel shows.
struct PanelState {
  bool showNames = false;
  bool traceCurrent = false;
  bool divide[2]{};
  int divideCount[2]{kDefaultDivideCount, kDefaultDivideCount};
  bool divide2Enabled = false;
  bool leaveTrialWeight = false;
  bool leaveEnabled = false;
  bool resetEnabled = false;
  double autoStopSeconds = 5.0;
  bool linkInstances = true;
  bool linkTrialWeights = false;
};

struct ControlHooks {
  std::function<void()> repaint;       // ask the host for a paint (any thread)
  std::function<void()> refreshPanel;  // the options panel re-reads PanelState (UI thread)
  std::function<void(const std::string&)> log;  // one line for the host log
};

class GyrobalControl {
 public:
  // `useLink` false keeps the instance alone (no shared record at all).
  explicit GyrobalControl(ControlHooks hooks, bool useLink = true);
  ~GyrobalControl();
  GyrobalControl(const GyrobalControl&) = delete;
  GyrobalControl& operator=(const GyrobalControl&) = delete;

  void SetChannels(const ControlChannels* channels);
  const BalancingProcedure& Procedure() const { return procedure_; }
  bool Linked() const { return link_ != nullptr; }
  const InstanceLink* Link() const { return link_.get(); }
  InstanceLink* Link() { return link_.get(); }

  // Applies the field changes the link thread queued; answers how many were applied.
  int ProcessLinkEvents();

  // Paint: reads the channels, builds the page and keeps its hit areas.
  DisplayList Paint(const PixelRect& area, double scale, bool light);
  void Click(int x, int y);
  void Key(int code);

  int Focus() const { return focus_; }
  int FocusColumn() const { return focusColumn_; }
  bool ReplaceOnNextKey() const { return replace_; }
  const TraceRing& Trace() const { return trace_; }
  bool ShowNames() const { return showNames_; }
  bool TraceCurrent() const { return traceCurrent_; }
  bool LinkInstances() const { return linkInstances_; }
  bool LinkTrialWeights() const { return linkTrialWeights_; }

  // Options panel.
  PanelState Panel() const;
  void AskResetAll();  // question, then the shared reset toggle
  void SetShowNames(bool on);
  void SetTraceCurrent(bool on);
  void SetDivide(int plane, bool enabled, int count);
  void SetLeaveTrialWeight(bool leave);
  void SetAutoStopText(const std::string& text);  // a non-number counts as 0
  void SetLinkInstances(bool on);
  // Asks the Yes/No/Cancel question; false (nothing shared) unless the answer is Yes.
  bool ChangeLinkTrialWeights(bool on);

  // Setup stream. Load: the whole stream is checked first; a damaged one throws
  // std::invalid_argument and changes nothing, a newer one shows the message and throws
  // NewerSetupVersion.
  std::vector<std::uint8_t> SaveSetup() const;
  void LoadSetup(const std::vector<std::uint8_t>& bytes);

  // MEASURE/STOP with the link rules (also what a click on the button does).
  void Measure();

 private:
  void Repaint() const;
  void RefreshPanel() const;
  void OnLinkChange(SharedField field);
  void Apply(SharedField field, const SharedBytes& record);
  void ShareFlag(SharedField field, bool value);
  void ShareStep();
  void ShareMode();
  void ShareMasses();
  void ShareAll();
  void ResetHere();
  void AfterUpdate();
  void TypeInto(const std::string& text);
  std::string FocusedText() const;

  ControlHooks hooks_;
  BalancingProcedure procedure_;
  const ControlChannels* channels_ = nullptr;
  std::unique_ptr<InstanceLink> link_;

  std::mutex queueMutex_;
  std::deque<SharedField> queue_;

  std::vector<HitArea> hits_;
  int focus_ = 0;
  int focusColumn_ = 0;
  bool replace_ = false;
  bool showNames_ = false;
  bool traceCurrent_ = false;
  bool linkInstances_ = true;
  bool linkTrialWeights_ = false;
  TraceRing trace_;
  PlotScale plotScale_;
  int stopCounter_ = 0;
};

}  // namespace gyrobal::vc
