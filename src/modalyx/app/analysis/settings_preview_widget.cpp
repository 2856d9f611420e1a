/*
 * Two Qt widgets show the lines of a SettingsPreview. SummaryPageWidget lays the lines out with
 * LayoutPreview and paints them as a fixed-size white page. SettingsPreviewWidget surrounds that
 * page with a comment edit, a scroll area and two buttons, and it registers itself as the
 * preview's View, so Refresh reaches ShowSummary and ToggleInfo reaches SetPreviewVisible. Edits
 * and clicks go back to the preview inside GuardedSlot wrappers.
 */
#include "modalyx/app/analysis/settings_preview_widget.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "modalyx/app/analysis/qt_support.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace appanalysis {

// ---- SummaryPageWidget ----

SummaryPageWidget::SummaryPageWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("PrintPreview");
  // The exact size is set by Relayout from the layout.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  Relayout();
}

graphs::FontSpec SummaryPageWidget::PageFont() const { return {"Arial", -Scaled(this, 12)}; }

void SummaryPageWidget::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Relayout();
}

void SummaryPageWidget::Relayout() {
  const QFontMetrics metrics(graphs::ToQFont(PageFont()), this);
  // Widths are measured with the same font that paintEvent sets, so the splits match what is
  // drawn.
  layout_ = LayoutPreview(
      lines_, Scaled(this, 300), Scaled(this, 20), metrics.height(),
      [&metrics](std::string_view text) { return metrics.horizontalAdvance(ToQt(text)); });
  // The page grows in height with the number of rows, and the scroll area scrolls it.
  setFixedSize(layout_.pageWidth, layout_.PageHeight());
  update();
}

QSize SummaryPageWidget::sizeHint() const { return {layout_.pageWidth, layout_.PageHeight()}; }

void SummaryPageWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  graphs::QtPainter canvas(p);
  canvas.SetFont(PageFont());
  DrawPreviewPage(canvas, layout_);
}

void SummaryPageWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Scaled sizes and font metrics can differ on another screen.
  if (event->type() == QEvent::ScreenChangeInternal) Relayout();
}

// ---- SettingsPreviewWidget ----

SettingsPreviewWidget::SettingsPreviewWidget(SettingsPreview& preview, QWidget* parent)
    : QFrame(parent), preview_(preview) {
  setObjectName("PrintPreviewPanel");
  setFrameShape(QFrame::StyledPanel);
  const int gap = Scaled(this, 6);

  auto* title = new QLabel("Settings", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);

  auto* commentLabel = new QLabel("Comment:", this);
  comment_ = new QLineEdit(this);
  comment_->setObjectName("CommentEdit");
  commentLabel->setBuddy(comment_);

  // The page is created without a parent; the desk layout adopts it, and the scroll area adopts
  // the desk.
  page_ = new SummaryPageWidget;
  // The page lies on a grey desk, as in a print preview.
  auto* desk = new QWidget;
  desk->setBackgroundRole(QPalette::Dark);
  desk->setAutoFillBackground(true);
  auto* deskLayout = new QVBoxLayout(desk);
  deskLayout->setContentsMargins(gap, gap, gap, gap);
  deskLayout->addWidget(page_, 0, Qt::AlignHCenter | Qt::AlignTop);
  deskLayout->addStretch(1);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("PrintPreviewScroll");
  scroll_->setWidget(desk);
  // The desk fills the scroll area's height, and the stretch below the page keeps the page at the
  // top.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always shown, the fixed width below holds whether or not the page overflows.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  // The width is the page plus the desk margins, the bar and the frame, for example 300 + 12 + 16
  // + 2 = 330. It uses the page width known at construction.
  scroll_->setFixedWidth(page_->Layout().pageWidth + 2 * gap + scrollBar +
                         2 * scroll_->frameWidth());

  save_ = new QPushButton("Save to file", this);
  save_->setObjectName("SaveToFileButton");
  print_ = new QPushButton("Print", this);
  print_->setObjectName("PrintButton");

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(gap);
  buttons->addWidget(save_);
  buttons->addWidget(print_);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(gap, gap, gap, gap);
  layout->setSpacing(gap);
  layout->addWidget(title);
  layout->addWidget(commentLabel);
  layout->addWidget(comment_);
  layout->addWidget(scroll_, 1);
  layout->addLayout(buttons);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  // textEdited fires only on user edits, so the setText in ShowSummary does not loop back into
  // SetComment.
  connect(comment_, &QLineEdit::textEdited, this, [this](const QString& text) {
    GuardedSlot("MainForm.CommentEditChange", [&] { preview_.SetComment(text.toStdString()); });
  });
  connect(save_, &QPushButton::clicked, this,
          [this] { GuardedSlot("MainForm.SaveToFileClick", [this] { preview_.SaveToFile(); }); });
  connect(print_, &QPushButton::clicked, this,
          [this] { GuardedSlot("MainForm.PrintClick", [this] { preview_.Print(); }); });

  // From here on, the preview's Refresh updates this widget.
  preview_.View = this;
  setVisible(preview_.Visible());
}

void SettingsPreviewWidget::ShowSummary(const std::vector<std::string>& lines) {
  page_->SetLines(lines);
  // While the user types, SetComment refreshes and the texts already match; skipping setText keeps
  // the cursor where it is.
  if (comment_->text().toStdString() != preview_.Comment())
    comment_->setText(ToQt(preview_.Comment()));
}

void SettingsPreviewWidget::SetPreviewVisible(bool visible) { setVisible(visible); }

}  // namespace appanalysis
