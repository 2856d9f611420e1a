/*
 * Builds and wires the geometry view around one TUNVImport and its point maker. The constructor
 * creates the canvas panel, the animation, the menu commands and the file commands, then builds
 * the pop-up and tool-bar menus and hooks the project's geometry callbacks. Every path that
 * replaces or edits the geometry first calls the animation's StopAndReset, so nodes stand at their
 * rest positions, and then repaints through Refresh. Menu and button clicks run inside
 * appqt::GuardedSlot under a place name. The destructor unhooks the project and takes the shared
 * menu style back before the members go.
 */
#include "modalyx/app/geoview/geometry_view.hpp"

#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "common/curve_colors.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/app/geoview/editor/point_maker_form.hpp"
#include "modalyx/app/qtsupport/qt_support.hpp"
#include "modalyx/engine/ch_list_entry.hpp"

namespace appgeo {

// Member order in the class constructs geometry_ before maker_ takes its address. The canvas
// callbacks set below dereference animation_, which is created a few steps later, so nothing may
// invoke them before the constructor has finished.
GeometryView::GeometryView(GeometryViewServices services, GeometryFileHooks fileHooks,
                           QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      maker_(&geometry_, *services_.messages),
      menuStyle_(std::make_unique<DrawnMenuStyle>()) {
  // The panel is created hidden and without a parent, and the owner places and shows it. The
  // destructor deletes it through the QPointer, which is null if something else has already
  // destroyed it.
  canvasWidget_ = new GeoCanvasWidget(*services_.messages);
  canvasWidget_->setObjectName("UNVGeoCanvas");
  canvasWidget_->hide();
  TUNVGeoCanvas& canvas = canvasWidget_->Canvas();
  canvas.Geometry = &geometry_;
  canvas.Maker = &maker_;
  canvas.OnEditor = [this](TUNVGeoCanvas&) { EditGeometry(); };
  canvas.OnBeforeEdit = [this] { animation_->StopAndReset(); };
  canvas.OnAnimScaleChanged = [this] { animation_->AnimScaleChanged(); };

  // The animation reads shapes from the geometry, the project's stored results and the two
  // analysis-page queries. This object is its AnimationView, so button states, timer control and
  // repaints come back here through the private overrides.
  animation_ = std::make_unique<GeometryAnimation>(
      static_cast<AnimationView&>(*this), ShapeSource{&geometry_, &services_.project->Results, services_.circleFitMode,
                         services_.selectedFrequency});
  // The commands get pointers to the canvas's own switch fields, so a toggle changes the canvas
  // directly and needs only a repaint afterwards.
  menu_ = std::make_unique<GeometryMenuCommands>(
      maker_, *services_.input, *services_.messages,
      CanvasSwitches{&canvas.ShowLabels, &canvas.ShowTraceNames, &canvas.OnlyNodes,
                     &canvas.DeleteMode, &canvas.HoverHints});
  menu_->BeforeEdit = [this] { animation_->StopAndReset(); };
  menu_->Repaint = [this] { Refresh(); };
  // A hook the caller left empty falls back to this view's own stop or editor behaviour, and a
  // hook the caller supplied is kept as it is.
  if (!fileHooks.stopAnimation) fileHooks.stopAnimation = [this] { animation_->StopAndReset(); };
  if (!fileHooks.openEditor) fileHooks.openEditor = [this] { EditGeometry(); };
  files_ = std::make_unique<GeometryFileCommands>(*services_.project, geometry_, maker_,
                                                  *services_.dialogs, *services_.messages,
                                                  std::move(fileHooks));
  // Closing the Point Maker editor repaints the main panel so it shows the edited nodes.
  maker_.OnCloseEditor = [this] { Refresh(); };

  // Ticks come 40 ms apart, which is 25 per second, and each tick runs inside GuardedSlot.
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this,
          [this] { appqt::GuardedSlot("MainForm.AnimateTimerTimer", [this] { animation_->Tick(); }); });
  BuildPopupMenu();
  BuildToolBarMenus();
  WireProject();
  // Run once so Animate and Max shape start enabled or disabled to match the results already in
  // the project.
  animation_->ResultsChanged();
}

GeometryView::~GeometryView() {
  // Stopping the timer first keeps a tick from reaching the animation while the members are torn
  // down.
  timer_.stop();
  // Widgets do not own their style: none may keep this one after it is gone.
  for (const QPointer<QMenu>& menu : styledMenus_) {
    if (menu) menu->setStyle(nullptr);
  }
  // These project callbacks capture this, so they are cleared before the view is gone.
  project::TFRFProject& project = *services_.project;
  project.ImportGeometry = nullptr;
  project.ClearGeometry = nullptr;
  project.OnGeometryLoaded = nullptr;
  // The panel and the three parentless menus are deleted by hand. The action groups and submenus
  // are children of their menus, and the actions are children of this object, so they go with
  // their parents.
  delete canvasWidget_.data();
  delete popup_;
  delete animModeMenu_;
  delete exportMenu_;
}

TUNVGeoCanvas& GeometryView::Canvas() { return canvasWidget_->Canvas(); }

void GeometryView::WireProject() {
  project::TFRFProject& project = *services_.project;
  // Before the geometry is replaced, nodes must stand at their own positions and the
  // animation must let go of them.
  project.ImportGeometry = [this](const std::string& file) {
    animation_->StopAndReset();
    geometry_.StartImport(file);
    Refresh();
  };
  project.ClearGeometry = [this] {
    animation_->StopAndReset();
    geometry_.ClearGeometry();
    Refresh();
    // Only clearing reports OnGeometryChanged here. A load reaches it through OnGeometryLoaded and
    // UpdateGeometry.
    if (OnGeometryChanged) OnGeometryChanged();
  };
  project.OnGeometryLoaded = [this] { UpdateGeometry(); };
}

void GeometryView::BuildPopupMenu() {
  popup_ = new QMenu;
  popup_->setObjectName("GeometryPopupMenu");
  TUNVGeoCanvas& canvas = Canvas();
  // Adds one action with a caption and an object name, and runs its body inside GuardedSlot under
  // the place name. Place is always a string literal here, so capturing the pointer is enough.
  const auto add = [this](QMenu* menu, const char* caption, const char* name, const char* place,
                          std::function<void()> body) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [place, body] { appqt::GuardedSlot(place, body); });
    return action;
  };
  labelsAction_ = add(popup_, "Point Description", "PointDescription1",
                      "MainForm.PointDescription1Click", [this] { menu_->TogglePointDescription(); });
  namesAction_ = add(popup_, "Traceline Description", "TracelineDescription1",
                     "MainForm.TracelineDescription1Click",
                     [this] { menu_->ToggleTracelineDescription(); });
  onlyNodesAction_ = add(popup_, "Show Only Nodes", "ShowOnlyNodes1",
                         "MainForm.ShowOnlyNodes1Click", [this] { menu_->ToggleShowOnlyNodes(); });
  for (QAction* action : {labelsAction_, namesAction_, onlyNodesAction_}) {
    action->setCheckable(true);
  }
  popup_->addSeparator();
  add(popup_, "Add Node...", "AddNode2", "MainForm.AddNode2Click", [this] { menu_->AddNode(); });
  QMenu* deleteNode = popup_->addMenu("Delete Node");
  deleteNode->setObjectName("DeleteNodeMenu");
  add(deleteNode, "Enter Node Number...", "DeleteNode1", "MainForm.DeleteNode1Click",
      [this] { menu_->DeleteNode(); });
  add(deleteNode, "Select From Screen", "SelectFromScreen1", "MainForm.SelectFromScreen1Click",
      [this] { menu_->SelectFromScreen(); });
  QMenu* traceLine = popup_->addMenu("Traceline");
  traceLine->setObjectName("TracelineMenu");
  add(traceLine, "Enter Node Number(s)", "EnterNodeNumbers1", "MainForm.EnterNodeNumbers1Click",
      [this] { menu_->AddTraceLine(); });
  add(traceLine, "Delete...", "Delete1", "MainForm.Delete1Click",
      [this] { menu_->DeleteTraceLine(); });
  popup_->addSeparator();
  add(popup_, "Edit..", "EditGeometry1", "MainForm.EditGeometry", [this] { EditGeometry(); });
  // The check marks are refreshed each time the menu opens, because the switches live on the
  // canvas and the menu commands change them there.
  connect(popup_, &QMenu::aboutToShow, this, [this, &canvas] {
    labelsAction_->setChecked(canvas.ShowLabels);
    namesAction_->setChecked(canvas.ShowTraceNames);
    onlyNodesAction_->setChecked(canvas.OnlyNodes);
  });
  // A context-menu request on the panel opens the pop-up at the clicked point.
  connect(canvasWidget_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { ShowPopupMenu(position); });
}

void GeometryView::ShowPopupMenu(const QPoint& position) {
  // Does nothing once the panel has been destroyed.
  if (!canvasWidget_) return;
  popup_->popup(canvasWidget_->mapToGlobal(position));
}

void GeometryView::BuildToolBarMenus() {
  animateAction_ = new QAction("Animate", this);
  animateAction_->setObjectName("AnimateButton");
  connect(animateAction_, &QAction::triggered, this, [this] {
    appqt::GuardedSlot("MainForm.AnimateButtonClick", [this] { animation_->AnimateButtonClick(); });
  });
  animModeMenu_ = new QMenu;
  animModeMenu_->setObjectName("AnimMenu");
  animModeMenu_->setStyle(menuStyle_.get());
  // The group makes the three modes exclusive, and Complex starts checked.
  auto* modes = new QActionGroup(animModeMenu_);
  const struct {
    const char* caption;
    geometry::TAnimMode mode;
  } modeItems[] = {{"&Complex", geometry::kAnimComplex},
                   {"&Real", geometry::kAnimReal},
                   {"&Imaginary", geometry::kAnimImaginary}};
  for (const auto& item : modeItems) {
    QAction* action = animModeMenu_->addAction(item.caption);
    action->setCheckable(true);
    action->setChecked(item.mode == geometry::kAnimComplex);
    action->setData(static_cast<int>(item.mode));
    modes->addAction(action);
    // The mode is copied into the lambda, so each action reports its own mode.
    const geometry::TAnimMode mode = item.mode;
    connect(action, &QAction::triggered, this, [this, mode] {
      appqt::GuardedSlot("MainForm.AnimItemClick", [this, mode] { animation_->AnimItemClick(mode); });
    });
  }

  maxShapeAction_ = new QAction("Max shape", this);
  maxShapeAction_->setObjectName("MaxShapeButton");
  connect(maxShapeAction_, &QAction::triggered, this, [this] {
    appqt::GuardedSlot("MainForm.MaxShapeButtonClick", [this] { animation_->MaxShapeButtonClick(); });
  });

  exportMenu_ = new QMenu;
  exportMenu_->setObjectName("ExportFunctionsMenu");
  exportMenu_->setStyle(menuStyle_.get());
  exportGroup_ = new QActionGroup(exportMenu_);
  // Tags 0 to 2 are later cast to geometry::UffKind, so they must equal the matching enum values.
  // Tag 3 stands for all data.
  const struct {
    const char* caption;
    int tag;
    graphs::PictureId picture;
  } exportItems[] = {{"&FRF data", 0, graphs::PictureId::kExportFrf},
                     {"&Coherence", 1, graphs::PictureId::kExportCoh},
                     {"&Excitation data", 2, graphs::PictureId::kExportExc},
                     {"&All data", 3, graphs::PictureId::kCheckMark}};
  for (const auto& item : exportItems) {
    QAction* action = exportMenu_->addAction(item.caption);
    action->setCheckable(true);
    action->setChecked(item.tag == 0);
    action->setData(item.tag);
    // Items other than All data carry their export picture as an icon.
    if (item.tag != 3) action->setIcon(PictureIcon(item.picture));
    exportGroup_->addAction(action);
  }
  exportAction_ = new QAction("Export", this);
  exportAction_->setObjectName("ExportFunctionsButton");
  exportAction_->setToolTip("Export the checked data as a universal file");
  const auto exportChecked = [this] {
    appqt::GuardedSlot("MainForm.ExportToolButtonClick", [this] {
      const QAction* checked = exportGroup_->checkedAction();
      // With nothing checked the export falls back to tag 0, the FRF data.
      const int tag = checked ? checked->data().toInt() : 0;
      if (tag == 3) {
        files_->ExportAllData();
      } else {
        files_->ExportFunctions(static_cast<geometry::UffKind>(tag));
      }
    });
  };
  connect(exportAction_, &QAction::triggered, this, exportChecked);
  // Choosing an item checks it and exports it; the button repeats it afterwards.
  connect(exportGroup_, &QActionGroup::triggered, this, exportChecked);
}

// MenuButtonPopup makes the button's main part trigger its default action and its arrow open the
// drop-down. The tool bar owns the buttons, while the actions and menus stay with this view.
void GeometryView::AddToToolBar(QToolBar* toolBar) {
  toolBar->addSeparator();
  auto* animate = new QToolButton(toolBar);
  animate->setObjectName("AnimateToolButton");
  animate->setDefaultAction(animateAction_);
  animate->setMenu(animModeMenu_);
  animate->setPopupMode(QToolButton::MenuButtonPopup);
  toolBar->addWidget(animate);
  toolBar->addAction(maxShapeAction_);
  toolBar->addSeparator();
  auto* exportButton = new QToolButton(toolBar);
  exportButton->setObjectName("ExportToolButton");
  exportButton->setDefaultAction(exportAction_);
  exportButton->setMenu(exportMenu_);
  exportButton->setPopupMode(QToolButton::MenuButtonPopup);
  toolBar->addWidget(exportButton);
}

// The menu is kept through a QPointer, so the destructor can take the style back from menus that
// are still alive.
void GeometryView::ApplyMenuStyle(QMenu* menu) {
  if (!menu) return;
  menu->setStyle(menuStyle_.get());
  styledMenus_.emplace_back(menu);
}

// Stopping first means the editor sees and changes the nodes at their rest positions, not at a
// deflected phase.
void GeometryView::EditGeometry() {
  appqt::GuardedSlot("TMainForm.EditGeometry", [this] {
    animation_->StopAndReset();
    RunEditor();
  });
}

// Creates a second, editor-only canvas over the same geometry and maker, with labels on and trace
// names, editor button and selectors off. Its callbacks hold a QPointer and do nothing once that
// widget is gone. Execute runs the modal window, and the main panel repaints afterwards to show
// the edits.
void GeometryView::RunEditor() {
  auto* second = new GeoCanvasWidget(*services_.messages);
  TUNVGeoCanvas& canvas = second->Canvas();
  canvas.Geometry = &geometry_;
  canvas.Maker = &maker_;
  canvas.ShowEditorButton = false;
  canvas.ShowSelectors = false;
  canvas.ShowLabels = true;
  canvas.ShowTraceNames = false;
  const QPointer<GeoCanvasWidget> guard(second);
  PointMakerCanvas view{second, [guard] {
                          if (guard) guard->Refresh();
                        },
                        [guard] {
                          if (!guard) return;
                          guard->Canvas().AutoFocus(guard->width(), guard->height());
                          guard->Refresh();
                        }};
  PointMakerForm form(maker_, *services_.messages, services_.project->ScaleGeometry,
                      std::move(view), services_.window);
  form.Execute();
  Refresh();
}

// Only a visible panel is fitted to its size through AutoFocus, which also repaints. A hidden
// panel is just repainted.
void GeometryView::UpdateGeometry() {
  Canvas().ResetView();
  if (AddPageArrows) AddPageArrows();
  if (canvasWidget_ && canvasWidget_->isVisible()) {
    AutoFocus();
  } else {
    Refresh();
  }
  if (OnGeometryChanged) OnGeometryChanged();
}

// Replaces all arrows with one per excitation entry followed by one per response entry, each at
// the entry's point and UNV direction.
void GeometryView::ShowChannelArrows(const engine::TAveFRFCalc& calc) {
  geometry_.Arrows.clear();
  for (const auto& entry : calc.ExcEntries) {
    geometry_.AddArrow(entry->Point, static_cast<std::int16_t>(entry->GetUnvDirection()),
                       kExcitationArrowColour);
  }
  for (const auto& entry : calc.RespEntries) {
    geometry_.AddArrow(entry->Point, static_cast<std::int16_t>(entry->GetUnvDirection()),
                       kResponseArrowColour);
  }
  Refresh();
}

// Draws two arrows per stored result. The response of result i takes common::CurveColor(i); for
// example, result 2 uses CurveColor(2). ResultsChanged then lets the animation re-check its
// buttons against the new results.
void GeometryView::ShowAnalysisArrows(const project::TFRFData& results) {
  geometry_.Arrows.clear();
  for (std::int32_t i = 0; i < results.Count(); ++i) {
    const project::TFRFResult& r = results.GetFRFResult(i);
    geometry_.AddArrow(r.Excitation.point, static_cast<std::int16_t>(r.Excitation.UnvDirection()),
                       kExcitationArrowColour);
    geometry_.AddArrow(r.Response.point, static_cast<std::int16_t>(r.Response.UnvDirection()),
                       common::CurveColor(i));
  }
  animation_->ResultsChanged();
  Refresh();
}

void GeometryView::AutoFocus() {
  if (!canvasWidget_) return;
  // The panel may just have moved or its page been resized: its own size comes from the
  // layout of the widget it sits in, which Qt would only apply later.
  if (QWidget* parent = canvasWidget_->parentWidget(); parent && parent->layout()) {
    parent->layout()->activate();
  }
  // Fits the nodes to the panel's current size in pixels.
  Canvas().AutoFocus(canvasWidget_->width(), canvasWidget_->height());
  Refresh();
}

void GeometryView::Refresh() {
  if (canvasWidget_) canvasWidget_->Refresh();
}

// Animate stays enabled while running, so "Stop" can be pressed even when starting would not be
// allowed.
void GeometryView::ShowAnimateButton(bool running, bool enabled) {
  animateAction_->setText(running ? "Stop" : "Animate");
  animateAction_->setEnabled(enabled || running);
  animModeMenu_->setEnabled(true);
}

// Likewise "Reset" stays enabled while the maximum shape is shown.
void GeometryView::ShowMaxShapeButton(bool shown, bool enabled) {
  maxShapeAction_->setText(shown ? "Reset" : "Max shape");
  maxShapeAction_->setEnabled(enabled || shown);
}

void GeometryView::StartTimer() { timer_.start(); }
void GeometryView::StopTimer() { timer_.stop(); }
void GeometryView::RepaintCanvas() { Refresh(); }
// Without a panel, the animation runs at speed 1 and scale 1.
float GeometryView::Speed() const { return canvasWidget_ ? canvasWidget_->Canvas().Speed : 1.0f; }
float GeometryView::AnimScale() const {
  return canvasWidget_ ? canvasWidget_->Canvas().AnimScale : 1.0f;
}

}  // namespace appgeo
