// The test geometry as the main window shows it: owns the geometry, the editing operations,
// the canvas panel (which the window moves between the points-setup page and the analysis
// page), the canvas's pop-up menu, the mode animation with its tool-bar buttons and timer,
// the function-export drop-down and the "Point Maker" editor window. It wires the project's
// geometry callbacks and draws the measurement arrows of the current page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/app/geoview/drawn_menu_style.hpp"
#include "modalyx/app/geoview/geometry_animation.hpp"
#include "modalyx/app/geoview/geometry_files.hpp"
#include "modalyx/app/geoview/geometry_menu.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/project/frf_project.hpp"

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace appgeo {

// Arrow colours: excitations yellow, responses lime (0x00BBGGRR).
inline constexpr std::uint32_t kExcitationArrowColour = 0x00FFFF;
inline constexpr std::uint32_t kResponseArrowColour = 0x00FF00;

struct GeometryViewServices {
  project::TFRFProject* project = nullptr;
  common::MessageService* messages = nullptr;
  appshell::TextInput* input = nullptr;
  appshell::FileDialogs* dialogs = nullptr;
  // The window the editor is centred on and the dialogs belong to.
  QWidget* window = nullptr;
  // The analysis page: circle-fit mode and the selected frequency the shapes are taken at.
  std::function<bool()> circleFitMode;
  std::function<float()> selectedFrequency;
};

class GeometryView : public QObject, private AnimationView {
  Q_OBJECT
 public:
  GeometryView(GeometryViewServices services, GeometryFileHooks fileHooks,
               QObject* parent = nullptr);
  ~GeometryView() override;

  geometry::TUNVImport& Geometry() { return geometry_; }
  geometry::TUNVPointMaker& Maker() { return maker_; }
  GeoCanvasWidget* Panel() const { return canvasWidget_; }
  TUNVGeoCanvas& Canvas();
  GeometryAnimation& Animation() { return *animation_; }
  GeometryMenuCommands& Menu() { return *menu_; }
  GeometryFileCommands& Files() { return *files_; }
  QMenu* PopupMenu() const { return popup_; }
  QTimer& Timer() { return timer_; }

  // The analysis tool bar's buttons: "Animate" with the mode drop-down, "Max shape", and
  // the function export with its drop-down (the button repeats the checked item).
  void AddToToolBar(QToolBar* toolBar);
  QAction* AnimateAction() const { return animateAction_; }
  QAction* MaxShapeAction() const { return maxShapeAction_; }
  QMenu* AnimModeMenu() const { return animModeMenu_; }
  QMenu* ExportMenu() const { return exportMenu_; }
  QAction* ExportAction() const { return exportAction_; }
  // Gives a drop-down of the owner (the clipboard menu) the drawn look of the tool bar's
  // drop-downs; the menu gets its own style back when this view goes.
  void ApplyMenuStyle(QMenu* menu);

  // "Edit..": the modal "Point Maker" window over the project's geometry.
  void EditGeometry();
  // The project's OnGeometryLoaded: view reset (angles 45, 0, 45, automatic zoom) and the
  // arrows of the current page (AddPageArrows).
  void UpdateGeometry();
  std::function<void()> AddPageArrows;
  // After the project loaded or cleared the geometry (the owner shows or hides the panel).
  std::function<void()> OnGeometryChanged;

  // Measurement arrows: the channels of the set-up (excitations yellow, responses lime) or
  // one pair per stored result (excitation yellow, response in the result's colour).
  void ShowChannelArrows(const engine::TAveFRFCalc& calc);
  void ShowAnalysisArrows(const project::TFRFData& results);

  // Fits the nodes into the panel and repaints.
  void AutoFocus();
  void Refresh();

 private:
  // AnimationView
  void ShowAnimateButton(bool running, bool enabled) override;
  void ShowMaxShapeButton(bool shown, bool enabled) override;
  void StartTimer() override;
  void StopTimer() override;
  void RepaintCanvas() override;
  float Speed() const override;
  float AnimScale() const override;

  void WireProject();
  void BuildPopupMenu();
  void BuildToolBarMenus();
  void ShowPopupMenu(const QPoint& position);
  void RunEditor();

  GeometryViewServices services_;
  geometry::TUNVImport geometry_;
  geometry::TUNVPointMaker maker_;
  QPointer<GeoCanvasWidget> canvasWidget_;
  std::unique_ptr<GeometryAnimation> animation_;
  std::unique_ptr<GeometryMenuCommands> menu_;
  std::unique_ptr<GeometryFileCommands> files_;
  std::unique_ptr<DrawnMenuStyle> menuStyle_;
  std::vector<QPointer<QMenu>> styledMenus_;
  QTimer timer_;
  QMenu* popup_ = nullptr;
  QAction* labelsAction_ = nullptr;
  QAction* namesAction_ = nullptr;
  QAction* onlyNodesAction_ = nullptr;
  QAction* animateAction_ = nullptr;
  QAction* maxShapeAction_ = nullptr;
  QMenu* animModeMenu_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QAction* exportAction_ = nullptr;
  QActionGroup* exportGroup_ = nullptr;
};

}  // namespace appgeo
