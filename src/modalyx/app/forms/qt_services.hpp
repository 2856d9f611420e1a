// The desktop services of the window program, on Qt: message boxes, file and folder dialogs,
// the help viewer, printing and the wait cursor.
#pragma once

#include <QPointer>
#include <QWidget>

#include "common/message_service.hpp"
#include "modalyx/app/shell/services.hpp"

class QTextBrowser;

namespace appforms {

class QtMessageService : public common::MessageService {
 public:
  // Boxes are shown over `parent` (may be null) with the program's name as title.
  explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  common::MessageAnswer Show(common::MessageKind kind, const std::string& text,
                             common::MessageButtons buttons) override;

 private:
  QPointer<QWidget> parent_;
};

class QtFileDialogs : public appshell::FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder,
                                      const std::string& fileName) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder, const std::string& fileName,
                                      const std::string& defaultSuffix) override;
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& folder) override;

 private:
  QPointer<QWidget> parent_;
};

// One line of text in a small dialog (title, prompt, default answer).
class QtTextInput : public appshell::TextInput {
 public:
  explicit QtTextInput(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<std::string> InputQuery(const std::string& title, const std::string& prompt,
                                        const std::string& defaultText) override;

 private:
  QPointer<QWidget> parent_;
};

// "Description|*.ext|…" → "Description (*.ext);;…".
QString QtFilter(const std::string& filter);

// The help window: one page at a time with its links, back, forward and close.
class HelpWindow : public QWidget {
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  bool Open(const QString& file);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

class QtHelpViewer : public appshell::HelpViewer {
 public:
  explicit QtHelpViewer(QWidget* parent = nullptr) : parent_(parent) {}
  ~QtHelpViewer() override;
  void SetParent(QWidget* parent) { parent_ = parent; }
  bool Open(const std::filesystem::path& page) override;
  HelpWindow* Window() const { return window_; }

 private:
  QPointer<QWidget> parent_;
  QPointer<HelpWindow> window_;
};

class QtPrinter : public appshell::Printer {
 public:
  explicit QtPrinter(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  bool PrintLines(const std::string& jobName, const std::vector<std::string>& lines) override;

 private:
  QPointer<QWidget> parent_;
};

class QtBusyIndicator : public appshell::BusyIndicator {
 public:
  void BeginWait() override;
  void EndWait() override;
};

}  // namespace appforms
