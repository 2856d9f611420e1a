/*
 * Builds the frameless about dialog and keeps it centred on its screen. The constructor stacks an
 * empty band, the title, version, purpose text and a default Ok button in one column. paintEvent
 * then draws a border and the mode-shape picture into that empty band. The band's 170-unit height
 * is used both in the layout and in paintEvent, so the two must change together.
 */
#include "modalyx/app/forms/about_form.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "modalyx/app/forms/logo.hpp"

namespace appforms {

namespace {
// Converts a size given for 96 dpi to this widget's logical dpi using integer division. For
// example, 24 at 144 dpi gives 24*144/96 = 36.
int Scaled(const QWidget* w, int px) { return px * w->logicalDpiY() / 96; }
}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("AboutForm");
  setWindowTitle("Modalyx");
  auto* title = new QLabel("Modalyx", this);
  title->setObjectName("TitleLabel");
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 2.2);
  big.setBold(true);
  title->setFont(big);
  auto* version = new QLabel(QStringLiteral("Version %1").arg(kProgramVersion), this);
  version->setObjectName("VersionLabel");
  auto* purpose = new QLabel(
      "Impact-hammer and shaker FRF measurement,\nmodal parameters and "
      "test geometry",
      this);
  ok_ = new QPushButton("Ok", this);
  ok_->setObjectName("OkButton");
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Scaled(this, 24), Scaled(this, 20), Scaled(this, 24),
                             Scaled(this, 16));
  // This space is blank in the layout. paintEvent fills it, placing its picture rectangle at a top
  // of 16, inside the 20-unit top margin.
  layout->addSpacing(Scaled(this, 170));  // the picture
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(version, 0, Qt::AlignHCenter);
  layout->addSpacing(Scaled(this, 8));
  layout->addWidget(purpose, 0, Qt::AlignHCenter);
  layout->addSpacing(Scaled(this, 12));
  layout->addWidget(ok_, 0, Qt::AlignHCenter);
  setFixedWidth(Scaled(this, 420));
}

void TAboutForm::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // Shrinking by one pixel keeps the right and bottom edges of the outline inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRectF picture(Scaled(this, 24), Scaled(this, 16), width() - Scaled(this, 48),
                       Scaled(this, 170));
  PaintModeShapePicture(painter, picture, QColor(0x1f, 0x5f, 0xa8));
}

void TAboutForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // If the widget has no screen yet, the primary screen is used. Moving after the base showEvent
  // centres the dialog within the available area.
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace appforms
