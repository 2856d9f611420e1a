// The "Displays" page and its side dock: each display of the host's display list in a window of
// its own (a VcDisplayWidget in an MDI area), and for the active one its channels, light or
// dark background, Freeze, the time slider over the run's ring and the control's own options
// panel.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <vector>

#include "simhost/widgets/vc_display_widget.hpp"
#include "simhost/window/display_controls.hpp"
#include "simhost/window/host_session.hpp"

namespace simhost::window {

class DisplayOptionsPanel;

class DisplayArea : public QMdiArea {
 public:
  DisplayArea(HostSession& session, DisplayOptionsPanel& options, QWidget* parent = nullptr);
  ~DisplayArea() override;

  DisplayControls& Logic() { return logic_; }
  // Places a display with the record-th control; false (with the reason shown) when it fails.
  bool AddDisplay(std::size_t record);
  // Removes the active display.
  void RemoveActive();
  // One chunk's refresh: every display paints again, the dock follows.
  void Refresh();
  // The widgets in display-list order.
  const std::vector<VcDisplayWidget*>& Widgets() const { return widgets_; }
  VcDisplayWidget* Active() const;
  void Activate(std::size_t index);

 private:
  // The display list was rebuilt or cleared: one window per live display.
  void Rebuild();
  void AddWindow(std::size_t index);
  void ShowOptions(VcDisplayWidget* widget, DisplayControls* logic);

  HostSession& session_;
  QPointer<DisplayOptionsPanel> options_;  // in a dock, which may go first
  DisplayControls logic_;
  std::vector<VcDisplayWidget*> widgets_;
};

class DisplayOptionsPanel : public QWidget {
 public:
  explicit DisplayOptionsPanel(QWidget* parent = nullptr);
  // The display whose options are shown (null: none).
  void Show(VcDisplayWidget* widget, DisplayControls* logic);
  // Follows the host's time and the channel choices (per chunk).
  void Refresh();
  VcDisplayWidget* Current() const { return current_; }

  QLabel* Title() const { return title_; }
  QListWidget* Assigned() const { return assigned_; }
  QComboBox* ChannelChoice() const { return channelChoice_; }
  QPushButton* AssignButton() const { return assign_; }
  QCheckBox* LightBackground() const { return light_; }
  QCheckBox* Freeze() const { return freeze_; }
  QSlider* TimeSlider() const { return time_; }
  QPushButton* FollowButton() const { return follow_; }
  QWidget* ControlOptions() const { return controlOptions_; }

 private:
  void Assign();
  void ClearChannels();
  void SliderMoved(int value);
  void ShowAssigned();
  void ShowTime();

  VcDisplayWidget* current_ = nullptr;
  DisplayControls* logic_ = nullptr;
  QLabel* title_;
  QListWidget* assigned_;
  QComboBox* channelChoice_;
  QPushButton* assign_;
  QPushButton* clear_;
  QCheckBox* light_;
  QCheckBox* freeze_;
  QSlider* time_;
  QLabel* timeText_;
  QPushButton* follow_;
  QWidget* controlOptions_;
  std::vector<std::string> choices_;
  bool updating_ = false;
};

}  // namespace simhost::window
