/*
 * Builds the modal channel setup dialog as a stay-on-top tool window. It has the channel fields on
 * the left and, on the right, an ES411 sensor panel or the other sensor panel, depending on the
 * model. Load fills the widgets from ChannelSetupLogic and keeps those values in fields_. Edits to
 * the numeric fields run Recolor, and a click on the colour panel reaches ChooseColor through the
 * event filter. Ok copies the widgets into a copy of fields_, hands it to the logic's Accept, then
 * closes the dialog as accepted.
 */
#include "channel_setup_form.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "qt_look.hpp"

namespace zentap::pages {

namespace {

// Red state is kept as a dynamic property so IsRed can report it without reading the style sheet.
const char* kRedProperty = "zentapRed";

// A null field is ignored. The property holds "invalid" and the style follows it.
void Mark(QWidget* field, bool valid) {
  if (!field) return;
  field->setProperty(kRedProperty, !valid);
  field->setStyleSheet(FieldStyle(valid));
}

// A field starts styled as valid. Recolor sets the real state once the field holds text.
QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMinimumWidth(140);
  edit->setStyleSheet(FieldStyle(true));
  return edit;
}

// The low-pass combo is built with no items, and Load adds them once it knows the rate.
QComboBox* Combo(const char* name, const std::vector<std::string>& items, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setStyleSheet(FieldStyle(true));
  for (const auto& item : items) combo->addItem(ToQt(item));
  return combo;
}

QLabel* Note(const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

bool TChannelSetupForm::IsRed(const QWidget* field) {
  return field && field->property(kRedProperty).toBool();
}

TChannelSetupForm::TChannelSetupForm(ModuleControl& control, TES4xxChannel& channel,
                                     PageDialogs& dialogs, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      logic_(control, channel),
      dialogs_(dialogs) {
  setObjectName("ChannelSetupForm");
  setWindowTitle(ToQt(logic_.Caption()));
  setModal(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPanelColor);
  setPalette(pal);

  // Each widget has an object name, so it can be found by name.
  auto* left = new QGroupBox("  Channel setup", this);
  auto* form = new QFormLayout(left);
  nameEdit_ = Edit("NameEdit", left);
  descEdit_ = Edit("DescEdit", left);
  unitEdit_ = Edit("UnitEdit", left);
  colorPanel_ = new QFrame(left);
  colorPanel_->setObjectName("ColorPanel");
  colorPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  colorPanel_->setMinimumHeight(20);
  colorPanel_->setAutoFillBackground(true);
  colorPanel_->installEventFilter(this);
  minEdit_ = Edit("AbsMinEdit", left);
  maxEdit_ = Edit("AbsMaxEdit", left);
  kEdit_ = Edit("KEdit", left);
  nEdit_ = Edit("NEdit", left);
  form->addRow("Channel name", nameEdit_);
  form->addRow("", descEdit_);
  form->addRow("Units", unitEdit_);
  form->addRow("Color", colorPanel_);
  form->addRow("Min value", minEdit_);
  form->addRow("Max value", maxEdit_);
  form->addRow("Scale (k factor)", kEdit_);
  form->addRow("Offset (n factor)", nEdit_);

  auto* right = new QGroupBox("  Sensor setup", this);
  auto* sensor = new QVBoxLayout(right);
  // Only one model's panel is built, and the widgets of the other stay nullptr.
  if (logic_.IsES411()) {
    auto* panel = new QWidget(right);
    panel->setObjectName("ES411Panel");
    auto* f = new QFormLayout(panel);
    rangeCombo_ = Combo("RangeComboBox", RangeItems(), panel);
    supplyEdit_ = Edit("SupplyVoltageEdit", panel);
    firCheck_ = new QCheckBox("FIR filter", panel);
    firCheck_->setObjectName("FIRCheckBox");
    lowPassCombo_ = Combo("LPFilterComboBox", {}, panel);
    aaCheck_ = new QCheckBox("Anti-aliasing Filter", panel);
    aaCheck_->setObjectName("AAFilterCheckBox");
    f->addRow("Measure range", rangeCombo_);
    f->addRow("Sensor supply voltage [V]", supplyEdit_);
    f->addRow(firCheck_);
    f->addRow("LP filter frequency [Hz]", lowPassCombo_);
    f->addRow(Note("(FIR filter settings will be applyed to all device channels)", panel));
    f->addRow(aaCheck_);
    f->addRow(Note("(Analog Butterworth 4th order 10kHz)", panel));
    sensor->addWidget(panel);
  } else {
    auto* panel = new QWidget(right);
    panel->setObjectName("ES420Panel");
    auto* f = new QFormLayout(panel);
    thermoCombo_ = Combo("ThermocoupleComboBox", ThermocoupleItems(), panel);
    lowPassEdit_ = Edit("LPFrequencyEdit", panel);
    f->addRow("Thermocouple type", thermoCombo_);
    f->addRow("LP filter frequency [mHz]", lowPassEdit_);
    f->addRow(Note("(LP frequency will be applyed to all device channels)", panel));
    sensor->addWidget(panel);
  }
  sensor->addStretch();

  ok_ = new QPushButton("Ok", this);
  ok_->setObjectName("OkButton");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("CancelButton");
  connect(ok_, &QPushButton::clicked, this, &TChannelSetupForm::Ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* halves = new QHBoxLayout;
  halves->addWidget(left);
  halves->addWidget(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(halves);
  layout->addLayout(buttons);

  Load();
  // Connecting after Load keeps the loaded texts from firing Recolor one by one. The single
  // Recolor call below then marks them all. Null edits belong to the panel that was not built.
  for (QLineEdit* e : {minEdit_, maxEdit_, kEdit_, nEdit_, supplyEdit_, lowPassEdit_}) {
    if (e) connect(e, &QLineEdit::textChanged, this, &TChannelSetupForm::Recolor);
  }
  Recolor();
  if (owner) {
    // The size is settled first so rect() gives the final size when centring on the owner's
    // window.
    adjustSize();
    move(owner->window()->geometry().center() - rect().center());
  }
}

void TChannelSetupForm::Load() {
  // The loaded fields are kept because Ok starts from them, which carries over the colour and the
  // low-pass value list.
  fields_ = logic_.Load();
  const ChannelSetupFields& f = fields_;
  nameEdit_->setText(ToQt(f.name));
  descEdit_->setText(ToQt(f.description));
  unitEdit_->setText(ToQt(f.unit));
  ShowColor();
  minEdit_->setText(ToQt(f.minimum));
  maxEdit_->setText(ToQt(f.maximum));
  kEdit_->setText(ToQt(f.k));
  nEdit_->setText(ToQt(f.n));
  if (logic_.IsES411()) {
    // An index of -1, meaning the value is not in the list, leaves the combo with no current item.
    rangeCombo_->setCurrentIndex(f.rangeIndex);
    supplyEdit_->setText(ToQt(f.supplyVoltage));
    firCheck_->setChecked(f.firFilter);
    aaCheck_->setChecked(f.aaFilter);
    // Items are appended, and Load is only called from the constructor.
    for (const auto& item : f.lowPassItems) lowPassCombo_->addItem(ToQt(item));
    lowPassCombo_->setCurrentIndex(f.lowPassIndex);
  } else {
    thermoCombo_->setCurrentIndex(f.thermocoupleIndex);
    lowPassEdit_->setText(ToQt(f.lowPassMilliHertz));
  }
}

void TChannelSetupForm::ShowColor() {
  QPalette pal = colorPanel_->palette();
  // The frame has autoFillBackground set, so its Window colour is what shows as the chosen colour.
  pal.setColor(QPalette::Window, ToQColor(fields_.color));
  colorPanel_->setPalette(pal);
}

// Only the numeric fields are checked. The marking is visual, and Ok reads the text whatever its
// colour.
void TChannelSetupForm::Recolor() {
  Mark(minEdit_, MinMaxValid(FromQt(minEdit_->text())));
  Mark(maxEdit_, MinMaxValid(FromQt(maxEdit_->text())));
  Mark(kEdit_, FactorValid(FromQt(kEdit_->text())));
  Mark(nEdit_, FactorValid(FromQt(nEdit_->text())));
  if (supplyEdit_) Mark(supplyEdit_, SupplyVoltageValid(FromQt(supplyEdit_->text())));
  if (lowPassEdit_) Mark(lowPassEdit_, ES420LowPassValid(FromQt(lowPassEdit_->text())));
}

bool TChannelSetupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == colorPanel_ && event->type() == QEvent::MouseButtonRelease) {
    ChooseColor();
    // The release is consumed so the panel gets no further handling of it.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TChannelSetupForm::ChooseColor() {
  // The colour dialog must come to the front: this window leaves stay-on-top meanwhile.
  const bool visible = isVisible();
  if (visible) {
    // Changing a window flag hides a visible window, so show() is needed after each change. A
    // hidden form is left alone so it is not shown early.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
  }
  const auto chosen = dialogs_.ChooseColor(fields_.color);
  if (visible) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
  // A cancelled choice leaves the colour as it was.
  if (!chosen) return;
  fields_.color = *chosen;
  ShowColor();
}

void TChannelSetupForm::Ok() {
  // The copy keeps fields that no widget edits, such as the colour and the low-pass value list.
  ChannelSetupFields f = fields_;
  f.name = FromQt(nameEdit_->text());
  f.description = FromQt(descEdit_->text());
  f.unit = FromQt(unitEdit_->text());
  f.minimum = FromQt(minEdit_->text());
  f.maximum = FromQt(maxEdit_->text());
  f.k = FromQt(kEdit_->text());
  f.n = FromQt(nEdit_->text());
  if (logic_.IsES411()) {
    f.rangeIndex = rangeCombo_->currentIndex();
    f.supplyVoltage = FromQt(supplyEdit_->text());
    f.firFilter = firCheck_->isChecked();
    f.aaFilter = aaCheck_->isChecked();
    f.lowPassIndex = lowPassCombo_->currentIndex();
  } else {
    f.thermocoupleIndex = thermoCombo_->currentIndex();
    f.lowPassMilliHertz = FromQt(lowPassEdit_->text());
  }
  // The logic applies the fields before the dialog closes as accepted.
  logic_.Accept(f);
  accept();
}

}  // namespace zentap::pages
