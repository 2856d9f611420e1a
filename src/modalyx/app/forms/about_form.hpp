// The about window: the program's name, version and picture, closed by "Ok". It has no border
// and no title bar and stands in the middle of the screen.
#pragma once

#include <QDialog>

class QPushButton;

namespace appforms {

inline constexpr const char* kProgramVersion = "6.6";

class TAboutForm : public QDialog {
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  QPushButton* OkButton() const { return ok_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPushButton* ok_;
};

}  // namespace appforms
