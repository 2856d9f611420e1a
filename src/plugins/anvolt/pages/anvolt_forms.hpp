// The Qt forms of Anvolt: the output page with its slot grid, the per-output dialog with its bar
// graph and timer, and the card page. Behaviour lives in page_logic; these only show it.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "page_logic.hpp"

namespace anvolt::pages {

// Receives "Handler.Name: message" for every exception a handler catches.
using ErrorReport = std::function<void(const std::string&)>;

QColor HostColor(std::int32_t bgr);

// Runs `body`; an exception goes to `report` prefixed with the handler's name.
void Guard(const ErrorReport& report, const char* handler, const std::function<void()>& body);

// The VALUE cell: a bar from -10 to +10 V.
class ValueBar : public QWidget {
  Q_OBJECT
 public:
  explicit ValueBar(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetValue(double v) { value_ = v; update(); }
  double Value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double value_ = 0;
};

class TAOChannelForm;

class TSetupForm : public QWidget {
  Q_OBJECT
 public:
  TSetupForm(TAnvolt& engine, ErrorReport report, QWidget* parent = nullptr);

  // Rows rebuilt from the slots.
  void Rebuild();
  // The VALUE column repainted with the present outputs.
  void RepaintValues();
  // Opens the drop-down editor of a cell (null when the cell is not editable).
  QComboBox* OpenEditor(int row, int column);
  QTableWidget* Grid() const { return grid_; }
  QLabel* Header() const { return header_; }
  // What "Setup" does with a slot; by default the modal dialog.
  std::function<void(std::size_t)> openDialog;

 private:
  void Toggle(std::size_t slot);
  void CommitEditor(int row, int column, int entry);

  TAnvolt& engine_;
  ErrorReport report_;
  QLabel* header_;
  QTableWidget* grid_;
};

// The bar graph of the per-output dialog.
class TBarGraph : public QWidget {
  Q_OBJECT
 public:
  TBarGraph(ChannelDialogLogic& logic, QWidget* parent = nullptr);
  QString TopInput() const;
  QString BottomInput() const;
  QString PresentInput() const;
  QString Output() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ChannelDialogLogic& logic_;
};

class TAOChannelForm : public QDialog {
  Q_OBJECT
 public:
  TAOChannelForm(TAnvolt& engine, std::size_t slot, ErrorReport report, QWidget* parent = nullptr);

  ChannelDialogLogic& Logic() { return logic_; }
  // The slot's values into every field (change handlers suppressed).
  void Fill();
  void Tick();

  QComboBox *cbChannel, *cbSource;
  QLineEdit *edPredefined, *edX1, *edY1, *edX2, *edY2, *edK, *edN;
  QTabWidget* pcScaling;
  QPushButton *btnPrev, *btnNext, *btnOk;
  QRadioButton *rbFast, *rbSlow;
  QTimer* Timer1;
  TBarGraph* graph;
  QList<QLabel*> unitLabels;

 private:
  void FieldEdited(QLineEdit* field, const char* handler,
                   const std::function<bool(const std::string&)>& apply);
  void RefreshUnits();

  TAnvolt& engine_;
  ChannelDialogLogic logic_;
  ErrorReport report_;
  bool filling_ = false;
};

class THWForm : public QWidget {
  Q_OBJECT
 public:
  THWForm(TAnvolt& engine, ErrorReport report, std::function<void()> afterChange = {},
          QWidget* parent = nullptr);
  void Fill();
  QComboBox* cbCards;
  QLabel* lbCount;
  QLabel* lbCountTitle;

 private:
  TAnvolt& engine_;
  ErrorReport report_;
  std::function<void()> afterChange_;
  bool filling_ = false;
};

}  // namespace anvolt::pages
