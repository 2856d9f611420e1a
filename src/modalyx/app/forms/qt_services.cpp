/*
 * Implements the program's desktop services on Qt: message boxes, file and folder dialogs, a
 * one-line text query, the help window, printing and the wait cursor. Each service keeps a
 * QPointer to its parent widget, so its dialogs open modally over that window, or unparented once
 * it is gone. Every dialog that can be cancelled reports cancellation as std::nullopt or false.
 * Pipe-separated filters pass through QtFilter on their way to the file dialogs. The help viewer
 * builds one HelpWindow on first use and reuses it, and printing hands the page layout to
 * PrintSummaryOn together with a callback that starts each new page.
 */
#include "modalyx/app/forms/qt_services.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "modalyx/app/analysis/qt_print.hpp"

namespace appforms {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// kOk, and any value not listed, falls through to a single Ok button.
QMessageBox::StandardButtons ButtonsOf(common::MessageButtons buttons) {
  switch (buttons) {
    case common::MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case common::MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case common::MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case common::MessageButtons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

// Maps the code returned by exec() back; Ok and any code not listed become kOk.
common::MessageAnswer AnswerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return common::MessageAnswer::kCancel;
    case QMessageBox::Yes:
      return common::MessageAnswer::kYes;
    case QMessageBox::No:
      return common::MessageAnswer::kNo;
    default:
      return common::MessageAnswer::kOk;
  }
}

}  // namespace

common::MessageAnswer QtMessageService::Show(common::MessageKind kind, const std::string& text,
                                             common::MessageButtons buttons) {
  // kInformation keeps this default icon.
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (kind) {
    case common::MessageKind::kWarning:
      icon = QMessageBox::Warning;
      break;
    case common::MessageKind::kError:
      icon = QMessageBox::Critical;
      break;
    case common::MessageKind::kConfirmation:
      icon = QMessageBox::Question;
      break;
    case common::MessageKind::kInformation:
      break;
  }
  // Texts are shown as they are: a lone CR of the program's texts starts a new line.
  QString shown = Q(text);
  // The order matters: turning CR LF into LF first keeps a CR LF pair from becoming two line
  // breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  QMessageBox box(icon, QStringLiteral("Modalyx"), shown, ButtonsOf(buttons), parent_);
  // Plain text, so a '<' or '&' in a message is shown literally and not read as markup.
  box.setTextFormat(Qt::PlainText);
  // For a Yes/No question, No is the default, so pressing Enter does not confirm.
  if (buttons == common::MessageButtons::kYesNo) box.setDefaultButton(QMessageBox::No);
  return AnswerOf(box.exec());
}

// Parts are taken in description/pattern pairs; for example "UNV|*.unv;*.uff|All|*.*" becomes "UNV
// (*.unv *.uff);;All (*.*)". A trailing description without a pattern is dropped, and an empty
// filter gives an empty string.
QString QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return filters.join(";;");
}

std::optional<std::string> QtFileDialogs::OpenFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& folder,
                                                   const std::string& fileName) {
  // Joining the file name to the folder preselects that file in the dialog.
  const QString start = fileName.empty() ? Q(folder) : Q(folder) + "/" + Q(fileName);
  const QString chosen = QFileDialog::getOpenFileName(parent_, Q(title), start, QtFilter(filter));
  // An empty result means the dialog was cancelled.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::string> QtFileDialogs::SaveFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& folder,
                                                   const std::string& fileName,
                                                   const std::string& defaultSuffix) {
  // A dialog object is used instead of the static helper, so the overwrite option and default
  // suffix can be set on it.
  QFileDialog dialog(parent_, Q(title), Q(folder), QtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The program asks "File already exists..." itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // The suffix is added when the user types a name without one.
  dialog.setDefaultSuffix(Q(defaultSuffix));
  if (!fileName.empty()) dialog.selectFile(Q(fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtFileDialogs::ChooseFolder(const std::string& title,
                                                       const std::string& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(parent_, Q(title), Q(folder));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

// The Qt::Window flag makes this a separate top-level window, even though it is owned by the
// parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle("Modalyx help");
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("HelpBrowser");
  // Links are followed inside the browser and are not handed to the desktop.
  browser_->setOpenExternalLinks(false);
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  auto* close = new QPushButton("&Close", this);
  // Both buttons start disabled; the browser's availability signals enable them as its history
  // grows.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addLayout(buttons);
  // The size follows the font: an average character width of 7 px gives 770 × 560.
  const int em = fontMetrics().averageCharWidth();
  resize(em * 110, em * 80);
}

bool HelpWindow::Open(const QString& file) {
  const QFileInfo info(file);
  if (!info.isFile() || !info.isReadable()) return false;
  // Relative images and links resolve against the page's own folder.
  browser_->setSearchPaths({info.absolutePath()});
  browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  // A page that loads as an empty document counts as a failure.
  if (browser_->document()->isEmpty()) return false;
  setWindowTitle(browser_->documentTitle().isEmpty() ? QStringLiteral("Modalyx help")
                                                     : browser_->documentTitle());
  return true;
}

// data() is null if the window was already destroyed with its parent, and deleting null does
// nothing.
QtHelpViewer::~QtHelpViewer() { delete window_.data(); }

bool QtHelpViewer::Open(const std::filesystem::path& page) {
  // The window is created on first use and again only after it has been destroyed.
  if (!window_) window_ = new HelpWindow(parent_);
  if (!window_->Open(QString::fromStdString(page.string()))) return false;
  window_->showMaximized();
  window_->raise();
  window_->activateWindow();
  return true;
}

bool QtPrinter::PrintLines(const std::string& jobName, const std::vector<std::string>& lines) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Q(jobName));
  QPrintDialog dialog(&printer, parent_);
  if (dialog.exec() != QDialog::Accepted) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The painter's viewport in device pixels and the printer resolution set the layout; the lambda
  // lets PrintSummaryOn start each further page.
  appanalysis::PrintSummaryOn(painter, painter.viewport().size(), printer.resolution(), lines,
                              [&printer] { printer.newPage(); });
  // The result of end() decides whether the job counts as printed.
  return painter.end();
}

// Qt stacks override cursors, so every BeginWait needs exactly one matching EndWait.
void QtBusyIndicator::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void QtBusyIndicator::EndWait() { QApplication::restoreOverrideCursor(); }

std::optional<std::string> QtTextInput::InputQuery(const std::string& title,
                                                   const std::string& prompt,
                                                   const std::string& defaultText) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent_, QString::fromStdString(title), QString::fromStdString(prompt),
                            QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
  // ok is false only on Cancel; OK on an empty field returns an empty string.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

}  // namespace appforms
