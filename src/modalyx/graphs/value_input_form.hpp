// The small borderless "Value input" window through which a user types an axis limit.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

namespace graphs {

class TValueInputForm : public QDialog {
  Q_OBJECT
 public:
  explicit TValueInputForm(QWidget* parent = nullptr);

  QLineEdit* ValueEdit;
  QPushButton* OkButton;

  // Shows the window modally with its top-left corner at the screen point; the text when
  // confirmed (Enter or "Ok"), nullopt on Escape.
  static std::optional<std::string> Ask(QWidget* parent, QPoint screenPos, const std::string& text);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace graphs
