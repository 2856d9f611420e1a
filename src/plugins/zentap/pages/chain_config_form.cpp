/*
 * Shows a modal dialog in which the user matches modules found on the chains with modules of a
 * stored setup by dragging panels between three columns. Each TDevicePanel draws its module's
 * picture and text and starts drags carrying a "kind:index" payload. For drag and drop it asks the
 * form's logic whether a drop is allowed, and the logic carries it out. The dialog builds its
 * columns from the logic's layout and adds buttons that run the logic's assignment strategies; it
 * restyles the panels after each change. DialogResolver turns the dialog into a ConflictResolver
 * that builds both module lists, runs the dialog and returns the logic's result.
 */
#include "chain_config_form.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "qt_look.hpp"

namespace zentap::pages {

namespace {

// With three columns, the dialog is 3 * 200 + 4 * 5 = 620 pixels wide.
constexpr int kColumnWidth = 200;
constexpr int kColumnGap = 5;
constexpr int kButtonStrip = 40;

// Accepts only data of the panel MIME type holding exactly two colon-separated integers, with the
// kind in 0..2; for example, "1:4" gives kind 1 and index 4. index may be written even when false
// is returned.
bool ParsePayload(const QMimeData* mime, PanelKind& kind, int& index) {
  if (!mime || !mime->hasFormat(TDevicePanel::kMimeType)) return false;
  const QList<QByteArray> parts = mime->data(TDevicePanel::kMimeType).split(':');
  if (parts.size() != 2) return false;
  bool okKind = false, okIndex = false;
  const int k = parts[0].toInt(&okKind);
  index = parts[1].toInt(&okIndex);
  if (!okKind || !okIndex || k < 0 || k > 2) return false;
  kind = static_cast<PanelKind>(k);
  return true;
}

// The module pictures: a sine for voltage modules, a thermometer for temperature modules.
void DrawPicture(QPainter& p, std::uint32_t type) {
  // save and restore keep the antialiasing, pen and brush from leaking into the text drawn
  // afterwards.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (type == kTypeES411) {
    p.setPen(QPen(QColor(0x20, 0x40, 0xC0), 2));
    QPainterPath wave;
    for (int x = 0; x <= 22; ++x) {
      // x * π / 11 runs from 0 to 2π over x = 0..22, giving one full sine period of amplitude 8
      // around y = 13. Types other than the two handled draw nothing.
      const QPointF at(2 + x, 13 - 8 * std::sin(x * 3.14159265 / 11));
      if (x == 0)
        wave.moveTo(at);
      else
        wave.lineTo(at);
    }
    p.drawPath(wave);
  } else if (type == kTypeES420) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 2, 5, 16), 2, 2);
    p.setBrush(Qt::red);
    p.drawEllipse(QRectF(7.5, 15, 10, 10));
    p.fillRect(QRectF(11.5, 8, 2, 9), Qt::red);
  }
  p.restore();
}

}  // namespace

// --- Panel --------------------------------------------------------------------------------

TDevicePanel::TDevicePanel(TChainConfigForm& form, PanelKind kind, int index, QWidget* parent)
    : QFrame(parent), form_(form), kind_(kind), index_(index) {
  setFrameShape(QFrame::Panel);
  setLineWidth(1);
  setFont(ArialFont(8, true));
  // Panels of the current kind can be dragged but never accept drops.
  setAcceptDrops(kind != PanelKind::kCurrent);
  Restyle();
}

// This is the format ParsePayload reads back: kind number, colon, index.
QByteArray TDevicePanel::Payload(PanelKind kind, int index) {
  return QByteArray::number(static_cast<int>(kind)) + ':' + QByteArray::number(index);
}

QString TDevicePanel::Text() const { return ToQt(form_.Logic().Look(kind_, index_).text); }

void TDevicePanel::Restyle() {
  // The shadow follows the logic's look, so after any change to the logic Restyle must be called
  // to show it.
  setFrameShadow(form_.Logic().Look(kind_, index_).raised ? QFrame::Raised : QFrame::Sunken);
  update();
}

void TDevicePanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  // The picture is drawn 2 pixels inside the frame. The transform is reset before the text, which
  // starts at x = 30, right of the picture.
  p.translate(2, 2);
  DrawPicture(p, form_.Logic().Look(kind_, index_).type);
  p.resetTransform();
  p.setPen(Qt::black);
  p.setFont(font());
  p.drawText(QRect(30, 5, width() - 32, height() - 5), Qt::AlignLeft | Qt::AlignTop, Text());
}

void TDevicePanel::mousePressEvent(QMouseEvent* event) {
  // The press point is remembered so a move becomes a drag only after the platform's drag
  // distance.
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  QFrame::mousePressEvent(event);
}

void TDevicePanel::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - pressedAt_).manhattanLength() <
          QApplication::startDragDistance() ||
      !form_.Logic().CanDrag(kind_, index_)) {
    return;
  }
  auto* mime = new QMimeData;
  mime->setData(kMimeType, Payload(kind_, index_));
  // QDrag takes ownership of the mime data, and exec blocks until the drag ends.
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

void TDevicePanel::dragEnterEvent(QDragEnterEvent* event) {
  PanelKind from{};
  int index = 0;
  if (ParsePayload(event->mimeData(), from, index) &&
      form_.Logic().CanDrop(from, index, kind_, index_)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TDevicePanel::dropEvent(QDropEvent* event) {
  PanelKind from{};
  int index = 0;
  if (ParsePayload(event->mimeData(), from, index) &&
      form_.Logic().Drop(from, index, kind_, index_)) {
    event->acceptProposedAction();
    // A drop can change other panels too, so the whole form is restyled.
    form_.Restyle();
  } else {
    event->ignore();
  }
}

// --- Dialog -------------------------------------------------------------------------------

TChainConfigForm::TChainConfigForm(std::vector<ResolverModule> current,
                                   std::vector<ResolverModule> setup, Pairing pairing,
                                   QWidget* mainWindow)
    : QDialog(mainWindow), logic_(std::move(current), std::move(setup), std::move(pairing)) {
  setObjectName("ChainConfigForm");
  setWindowTitle("ZENTAP setup conflict resolver");
  setModal(true);

  // MakeColumn fills panels_ in kind order; columns are placed side by side with a gap before
  // each.
  for (int k = 0; k < 3; ++k) {
    QWidget* column = MakeColumn(static_cast<PanelKind>(k), kColumnWidth);
    column->move(kColumnGap + k * (kColumnWidth + kColumnGap), 0);
  }
  // ClientHeight includes the button strip, so the strip sits 5 pixels below the column area.
  const int columnsHeight = logic_.ClientHeight(kButtonStrip) - kButtonStrip - 10;
  auto* strip = new QWidget(this);
  auto* buttons = new QHBoxLayout(strip);
  // Each button joins the strip's layout and runs its action on click. The assignment actions
  // restyle afterwards because they change the logic.
  const auto button = [&](const char* text, auto&& action) {
    auto* b = new QPushButton(text, strip);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, action);
  };
  button("Auto assign", [this] {
    logic_.AutoAssign();
    Restyle();
  });
  button("Assign by SN", [this] {
    logic_.AssignBySerial();
    Restyle();
  });
  button("Asign by topology", [this] {
    logic_.AssignByTopology();
    Restyle();
  });
  button("OK", [this] { accept(); });
  const int width = 3 * kColumnWidth + 4 * kColumnGap;
  strip->setGeometry(0, columnsHeight + 5, width, kButtonStrip);
  setFixedSize(width, logic_.ClientHeight(kButtonStrip));
  // The dialog is centred on the main window's frame when a main window is given.
  if (mainWindow) move(mainWindow->window()->geometry().center() - rect().center());
}

QWidget* TChainConfigForm::MakeColumn(PanelKind kind, int width) {
  // All positions and heights come from the logic's layout; this method only creates the widgets.
  const ColumnLayout layout = logic_.Layout(kind, width);
  auto* column = new QWidget(this);
  column->resize(width, layout.height);
  auto* title = new QLabel(kResolverColumnTitles[static_cast<int>(kind)], column);
  title->setAlignment(Qt::AlignCenter);
  title->setAutoFillBackground(true);
  title->setStyleSheet(QString("background-color: %1; color: white; font-weight: bold;")
                           .arg(kInactiveCaption.name()));
  title->setGeometry(0, 2, width, 24);
  for (std::size_t g = 0; g < layout.chainLabels.size(); ++g) {
    const Rect& r = layout.chainLabels[g];
    // A negative chain number shows an empty label.
    auto* label =
        new QLabel(layout.chains[g] < 0 ? QString() : QString::number(layout.chains[g]), column);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(r.x, r.y, r.width, r.height);
  }
  auto& panels = panels_[static_cast<int>(kind)];
  for (std::size_t i = 0; i < layout.panels.size(); ++i) {
    const Rect& r = layout.panels[i];
    // A panel's index is its place in layout.panels, the same index the logic uses in Look,
    // CanDrag and Drop.
    auto* panel = new TDevicePanel(*this, kind, static_cast<int>(i), column);
    panel->setGeometry(r.x, r.y, r.width, r.height);
    panels.push_back(panel);
  }
  return column;
}

TDevicePanel* TChainConfigForm::Panel(PanelKind kind, int index) const {
  const auto& panels = panels_[static_cast<int>(kind)];
  // An index out of range gives nullptr.
  if (index < 0 || static_cast<std::size_t>(index) >= panels.size()) return nullptr;
  return panels[static_cast<std::size_t>(index)];
}

QPushButton* TChainConfigForm::Button(const QString& text) const {
  for (QPushButton* b : findChildren<QPushButton*>()) {
    // Buttons are found by their exact text as created; nullptr if none matches.
    if (b->text() == text) return b;
  }
  return nullptr;
}

void TChainConfigForm::Restyle() {
  // Panels of the current kind are not restyled here.
  for (PanelKind kind : {PanelKind::kAssigned, PanelKind::kSetup}) {
    for (TDevicePanel* panel : panels_[static_cast<int>(kind)]) panel->Restyle();
  }
}

ConflictResolver DialogResolver(const TESSystem& system, QWidget* mainWindow,
                                std::function<std::vector<std::int32_t>()> storedChains) {
  // system is captured by reference, so the TESSystem must outlive the returned resolver.
  return [&system, mainWindow, storedChains](const std::vector<ModuleIdentity>& stored,
                                             const std::vector<ModuleIdentity>& discovered,
                                             const Pairing& bySerial) {
    std::vector<ResolverModule> current, setup;
    for (std::size_t i = 0; i < discovered.size(); ++i) {
      // Each discovered module takes the chain index of the device at the same position in
      // system.Devices(), or -1 if there is no such device or it has no chain. This relies on
      // discovered being in Devices() order.
      const std::int32_t chain = i < system.Devices().size() && system.Devices()[i]->chain
                                     ? system.Devices()[i]->chain->index
                                     : -1;
      current.push_back({discovered[i].type, discovered[i].serial, chain});
    }
    // Stored modules take their chains by position from storedChains, or -1 where that list is
    // shorter or no callback is given.
    const std::vector<std::int32_t> chains =
        storedChains ? storedChains() : std::vector<std::int32_t>{};
    for (std::size_t i = 0; i < stored.size(); ++i) {
      setup.push_back({stored[i].type, stored[i].serial, i < chains.size() ? chains[i] : -1});
    }
    TChainConfigForm form(std::move(current), std::move(setup), bySerial, mainWindow);
    // exec blocks until the dialog closes, and the result is read however it was closed.
    form.exec();
    return form.Logic().Result();
  };
}

}  // namespace zentap::pages
