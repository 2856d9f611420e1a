/*
 * Builds the Qt settings page for the rig link: a rig-type combo, a stacked notebook of per-type
 * pages, the logging check boxes and a COM port group. Show copies a HardwareFields into the
 * widgets with loading_ set, so setting the type combo does not trigger TypeChanged, and Fields
 * reads the widgets back into a new HardwareFields. LoadWithType, TypeChanged and Apply go through
 * logic_. Any exception's text is passed to report_, when one is set, with a prefix naming the
 * step. The visible notebook page and whether the COM group shows come from
 * HardwarePageLogic::ViewFor for the type combo's current index.
 */
#include "pages/hardware_form.hpp"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace benchor {

namespace {

// Items are added in list order, so a combo index equals an index into the list. This is how Show
// and Fields map baudIndex and the other indexes.
QComboBox* ListCombo(const std::vector<std::string>& items, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const auto& item : items) combo->addItem(QString::fromStdString(item));
  return combo;
}

// The page is created without a parent and is reparented when added to the stacked widget. Its
// object name is what ShowPage and NotebookPage use to find it.
QWidget* Page(const char* name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  return page;
}

}  // namespace

HardwareForm::HardwareForm(BenchorEngine& engine, PageErrorReport report, QWidget* parent)
    : QWidget(parent), logic_(engine), report_(std::move(report)) {
  setObjectName("BenchorHardwarePage");
  auto* general = new QGroupBox(tr("General settings"), this);
  // The type combo lists RigTypeNames in order, so its index is the rig type that Show and Fields
  // exchange.
  type_ = ListCombo(RigTypeNames(), general);
  type_->setObjectName("cbBedTestType");
  notebook_ = new QStackedWidget(general);
  notebook_->setObjectName("OptionsNotebook");
  writeLog_ = new QCheckBox(general);
  writeLog_->setObjectName("WriteLogCheckBox");
  useQl_ = new QCheckBox(tr("use Quillon filename (ignore benchor filename)"), general);
  useQl_->setObjectName("UseQuillonFileNameCheckBox");

  // Notebook pages.
  notebook_->addWidget(Page(kPageEmpty));
  QWidget* indi = Page(kPageIndiMaster);
  auto* indiLayout = new QGridLayout(indi);
  indiLayout->addWidget(new QLabel(tr("Name end character definition :")), 0, 0, 1, 6);
  // The six labels follow the order of SerialLink::kDefaultEndChars and of
  // HardwareFields::endChars. They supply both the captions and the object names, from
  // EndCharActual to EndCharVarCoeff.
  static const char* const kEndLabels[6] = {"Actual", "Average", "Min", "Max", "Std", "VarCoeff"};
  for (int i = 0; i < 6; ++i) {
    // Each edit starts with its default character and accepts one character.
    auto* edit = new QLineEdit(QString(QChar(SerialLink::kDefaultEndChars[i])), indi);
    edit->setMaxLength(1);
    // Wide enough for two wide glyphs plus a 12-pixel margin.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance("WW") + 12);
    edit->setObjectName(QString("EndChar%1").arg(kEndLabels[i]));
    indiLayout->addWidget(new QLabel(tr(kEndLabels[i])), 1, i);
    indiLayout->addWidget(edit, 2, i);
    endChars_[static_cast<std::size_t>(i)] = edit;
  }
  auto* note = new QLabel(
      tr("Note: only first char will be taken. char must be in in range of 'a'..'z' or 'A'..'Z'."));
  note->setWordWrap(true);
  indiLayout->addWidget(note, 3, 0, 1, 6);
  // ">>" switches to the options page and its "<<" button returns here; both are connected at the
  // end of the constructor.
  auto* forward = new QPushButton(">>", indi);
  indiLayout->addWidget(forward, 4, 5);
  notebook_->addWidget(indi);

  QWidget* options = Page(kPageIndiMasterOption);
  auto* optionsLayout = new QFormLayout(options);
  // Each two-entry combo's index is what Show and Fields exchange as afterStoreIndex,
  // onRemoteIndex and onResetIndex.
  afterStore_ = ListCombo({"do Stop", "run Scope"}, options);
  onRemote_ = ListCombo({"run SetupScreen", "run Scope"}, options);
  onReset_ = ListCombo({"run SetupScreen", "run Scope"}, options);
  optionsLayout->addRow(tr("After store data (D03)"), afterStore_);
  optionsLayout->addRow(tr("On Remote (REM)"), onRemote_);
  optionsLayout->addRow(tr("On Reset (#03)"), onReset_);
  auto* back = new QPushButton("<<", options);
  optionsLayout->addRow(QString(), back);
  notebook_->addWidget(options);

  QWidget* lan = Page(kPageLan);
  auto* lanLayout = new QFormLayout(lan);
  // The initial texts match what TcpLink reads for a bad or missing Port and an empty BindAddress.
  tcpPort_ = new QLineEdit("22221", lan);
  tcpPort_->setObjectName("PortNr");
  bind_ = new QLineEdit("127.0.0.1", lan);
  bind_->setObjectName("BindAddress");
  bind_->setToolTip(tr("The address the port listens on; 0.0.0.0 listens on every network"));
  peers_ = new QLineEdit(lan);
  peers_->setObjectName("AllowedPeers");
  peers_->setPlaceholderText(tr("only this computer"));
  peers_->setToolTip(
      tr("Addresses of the rig computers that may connect, separated by commas. Nobody else can "
         "drive the host or store files through this port."));
  lanLayout->addRow(tr("Port nr."), tcpPort_);
  lanLayout->addRow(tr("Listen on"), bind_);
  lanLayout->addRow(tr("Rig computers"), peers_);
  notebook_->addWidget(lan);

  auto* generalLayout = new QFormLayout(general);
  generalLayout->addRow(tr("Protocol type"), type_);
  generalLayout->addRow(notebook_);
  generalLayout->addRow(writeLog_);
  generalLayout->addRow(useQl_);

  com_ = new QGroupBox(tr("COM Settings"), this);
  // Editable so that a device the lister does not report can be typed in. Fields reads the current
  // text, not an index.
  ports_ = new QComboBox(com_);
  ports_->setObjectName("cbCOMPorts");
  ports_->setEditable(true);
  baud_ = ListCombo(BaudRates(), com_);
  dataBits_ = ListCombo(DataBitsList(), com_);
  parity_ = ListCombo(ParityList(), com_);
  stopBits_ = ListCombo(StopBitsList(), com_);
  auto* comLayout = new QFormLayout(com_);
  comLayout->addRow(tr("COM port"), ports_);
  comLayout->addRow(tr("Bits per second"), baud_);
  comLayout->addRow(tr("Data bits"), dataBits_);
  comLayout->addRow(tr("Parity"), parity_);
  comLayout->addRow(tr("Stop bits"), stopBits_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(general);
  layout->addWidget(com_);
  layout->addStretch(1);

  connect(forward, &QPushButton::clicked, this, [this] { ShowPage(kPageIndiMasterOption); });
  connect(back, &QPushButton::clicked, this, [this] { ShowPage(kPageIndiMaster); });
  // Changes made by Show are ignored while loading_ is set; only a user's choice reaches
  // TypeChanged.
  connect(type_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (!loading_) TypeChanged(index);
  });
}

// Returns an empty string while the notebook has no current page.
QString HardwareForm::NotebookPage() const {
  return notebook_->currentWidget() ? notebook_->currentWidget()->objectName() : QString();
}

// Matches by object name: an unknown name leaves the page unchanged, and if several pages share a
// name the last one wins.
void HardwareForm::ShowPage(const char* name) {
  for (int i = 0; i < notebook_->count(); ++i) {
    if (notebook_->widget(i)->objectName() == name) notebook_->setCurrentIndex(i);
  }
}

void HardwareForm::Show(const HardwareFields& f) {
  // Set before the type index changes so that the currentIndexChanged handler does nothing, and
  // cleared once every widget is filled.
  loading_ = true;
  ports_->clear();
  for (const auto& port : f.ports) ports_->addItem(QString::fromStdString(port));
  // On the editable combo this sets the text even when the port is not among the listed items.
  ports_->setCurrentText(QString::fromStdString(f.port));
  baud_->setCurrentIndex(f.baudIndex);
  dataBits_->setCurrentIndex(f.dataBitsIndex);
  parity_->setCurrentIndex(f.parityIndex);
  stopBits_->setCurrentIndex(f.stopBitsIndex);
  for (std::size_t i = 0; i < endChars_.size(); ++i) {
    endChars_[i]->setText(QString::fromStdString(f.endChars[i]));
  }
  afterStore_->setCurrentIndex(f.afterStoreIndex);
  onRemote_->setCurrentIndex(f.onRemoteIndex);
  onReset_->setCurrentIndex(f.onResetIndex);
  tcpPort_->setText(QString::fromStdString(f.tcpPort));
  bind_->setText(QString::fromStdString(f.bindAddress));
  peers_->setText(QString::fromStdString(f.allowedPeers));
  writeLog_->setChecked(f.writeLog);
  // The caption comes from logic_, and the tooltip repeats it.
  writeLog_->setText(QString::fromStdString(logic_.LogCaption()));
  writeLog_->setToolTip(writeLog_->text());
  useQl_->setChecked(f.useQlFilename);
  // A rigType below -1 leaves the combo as it is. -1 leaves no item selected.
  if (f.rigType >= -1) type_->setCurrentIndex(f.rigType);
  // Uses the combo's index rather than f.rigType, so a skipped type still yields a page and COM
  // visibility that match what is shown.
  const HardwareView view = HardwarePageLogic::ViewFor(type_->currentIndex());
  ShowPage(view.notebookPage.c_str());
  com_->setVisible(view.comVisible);
  loading_ = false;
}

// Errors are reported with the same "THWForm.Initiate: " prefix that TypeChanged uses.
void HardwareForm::LoadWithType() {
  try {
    Show(logic_.Load(true));
  } catch (const std::exception& e) {
    if (report_) report_(std::string("THWForm.Initiate: ") + e.what());
  }
}

// Reached only from the type combo's signal while loading_ is false. The fields logic_ returns for
// the new type replace what is shown.
void HardwareForm::TypeChanged(int index) {
  try {
    Show(logic_.TypeChanged(index));
  } catch (const std::exception& e) {
    if (report_) report_(std::string("THWForm.Initiate: ") + e.what());
  }
}

// Reverses Show field by field. Indexes are read straight from the combos, and the text fields
// keep whatever the user typed.
HardwareFields HardwareForm::Fields() const {
  HardwareFields f;
  f.rigType = type_->currentIndex();
  f.port = ports_->currentText().toStdString();
  f.baudIndex = baud_->currentIndex();
  f.dataBitsIndex = dataBits_->currentIndex();
  f.parityIndex = parity_->currentIndex();
  f.stopBitsIndex = stopBits_->currentIndex();
  for (std::size_t i = 0; i < endChars_.size(); ++i) {
    f.endChars[i] = endChars_[i]->text().toStdString();
  }
  f.afterStoreIndex = afterStore_->currentIndex();
  f.onRemoteIndex = onRemote_->currentIndex();
  f.onResetIndex = onReset_->currentIndex();
  f.tcpPort = tcpPort_->text().toStdString();
  f.bindAddress = bind_->text().toStdString();
  f.allowedPeers = peers_->text().toStdString();
  f.writeLog = writeLog_->isChecked();
  f.useQlFilename = useQl_->isChecked();
  return f;
}

// Hands the widgets' current values to logic_. A failure is reported with the
// "THWForm.SaveSettings: " prefix, or dropped when no report callback was given.
void HardwareForm::Apply() {
  try {
    logic_.Apply(Fields());
  } catch (const std::exception& e) {
    if (report_) report_(std::string("THWForm.SaveSettings: ") + e.what());
  }
}

}  // namespace benchor
