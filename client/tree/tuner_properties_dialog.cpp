/*
 * Builds the tuner properties dialog, fills it from a tuner and writes it back. Fill sets
 * current_id_ and every control, then runs CheckAddress. A change of page, COM port, bus address
 * or IP text runs CheckAddress again. CheckAddress builds an interface from the active page with
 * BuildInterface, looks up its address id in the tuner list, shows or hides the two red marks and
 * enables or disables OK. ApplyTo builds the same interface again and makes its address id the
 * tuner's Id.
 */
#include "client/tree/tuner_properties_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/core/display_helpers.h"
#include "client/core/setting_entries.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/interface_factory.h"
#include "model/text_helpers.h"

namespace korvane {

namespace {

// The spin boxes clamp to these ranges, so BuildInterface never sees a bus address or a port
// outside them.
constexpr int kMinBusAddress = 1, kMaxBusAddress = 126;
constexpr int kMinSnmpPort = 1, kMaxSnmpPort = 32767;
// In the mask, each 0 is an optional digit and '_' is the blank character, so an unfilled group
// shows as underscores; kNoIp is the text the IP edit starts with and is reset to.
const char* const kIpMask = "000.000.000.000;_";
const char* const kNoIp = "000.000.000.000";

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
std::string FromQ(const QString& text) { return text.toStdString(); }

}  // namespace

TunerPropertiesDialog::TunerPropertiesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTunerProperties");
  setWindowTitle(QStringLiteral("Tunereinstellungen"));
  BuildControls();
}

void TunerPropertiesDialog::BuildControls() {
  name_ = new QLineEdit;
  name_->setObjectName("edName");
  comment_ = new QLineEdit;
  comment_->setObjectName("edComment");
  auto* texts = new QFormLayout;
  texts->addRow(QStringLiteral("Name"), name_);
  texts->addRow(QStringLiteral("Bemerkung"), comment_);

  pages_ = new QTabWidget;
  pages_->setObjectName("pcAddress");
  pages_->setDocumentMode(true);
  pages_->addTab(BuildVEKPage(), QStringLiteral("RS485"));
  pages_->addTab(BuildSNMPPage(), QStringLiteral("SNMP"));
  // Switching pages changes which address is checked, and only the SNMP page needs the IP test, so
  // the check runs again.
  connect(pages_, &QTabWidget::currentChanged, this, [this] { CheckAddress(); });

  blocked_ = new QCheckBox(QStringLiteral("Tunereinstellungen gesperrt"));
  blocked_->setObjectName("cbBlocked");
  dorvexa_ = new QCheckBox(QStringLiteral("Dorvex(A)-Tuner"));
  dorvexa_->setObjectName("cbDorvexa");

  taken_ = new QLabel(QStringLiteral("Adresse bereits vergeben!"));
  taken_->setObjectName("lblError");
  bad_ip_ = new QLabel(QStringLiteral("Ungültige IP-Adresse!"));
  bad_ip_->setObjectName("lblIpError");
  // Both marks start hidden; only CheckAddress shows them.
  for (QLabel* label : {taken_, bad_ip_}) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: red"));
    label->hide();
  }

  auto* buttons = new QDialogButtonBox;
  ok_ = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok_->setObjectName("btOK");
  ok_->setDefault(true);
  cancel_ = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName("btCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(texts);
  layout->addWidget(new QLabel(QStringLiteral("Adressierung:")));
  layout->addWidget(pages_);
  layout->addWidget(blocked_);
  layout->addWidget(dorvexa_);
  layout->addWidget(taken_);
  layout->addWidget(bad_ip_);
  layout->addWidget(buttons);
  // With a fixed size, the dialog resizes itself to fit when a mark appears or hides.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TunerPropertiesDialog::BuildVEKPage() {
  auto* page = new QWidget;
  page->setObjectName("tsAddressVEK");
  com_port_ = new ValueTextCombo;
  com_port_->setObjectName("cbAddressVEKComPort");
  com_port_->SetEntries(ComPortEntries());
  // Set before the signals below are connected: CheckAddress reads pages_, which is not set until
  // both pages are built.
  com_port_->setCurrentIndex(0);
  bus_address_ = new QSpinBox;
  bus_address_->setObjectName("edAddressVEKAddress");
  bus_address_->setRange(kMinBusAddress, kMaxBusAddress);
  bus_address_->setValue(kMinBusAddress);
  connect(com_port_, &QComboBox::currentIndexChanged, this, [this] { CheckAddress(); });
  connect(bus_address_, &QSpinBox::valueChanged, this, [this] { CheckAddress(); });

  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("Schnittstelle"), com_port_);
  form->addRow(QStringLiteral("Adresse"), bus_address_);
  return page;
}

QWidget* TunerPropertiesDialog::BuildSNMPPage() {
  auto* page = new QWidget;
  page->setObjectName("tsAddressSNMP");
  ip_ = new QLineEdit;
  ip_->setObjectName("edAddressSNMPIP");
  ip_->setInputMask(QString::fromLatin1(kIpMask));
  ip_->setText(QString::fromLatin1(kNoIp));
  snmp_port_ = new QSpinBox;
  snmp_port_->setObjectName("edAddressSNMPPort");
  snmp_port_->setRange(kMinSnmpPort, kMaxSnmpPort);
  snmp_port_->setValue(TSNMPInterface::kDefaultPort);
  read_community_ = new QLineEdit(QString::fromLatin1(TSNMPInterface::kDefaultReadCommunity));
  read_community_->setObjectName("edAddressSNMPReadCommunity");
  write_community_ = new QLineEdit(QString::fromLatin1(TSNMPInterface::kDefaultWriteCommunity));
  write_community_->setObjectName("edAddressSNMPWriteCommunity");
  // On this page only the IP edit runs the check again; a change of port or community does not.
  connect(ip_, &QLineEdit::textChanged, this, [this] { CheckAddress(); });

  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("IP"), ip_);
  form->addRow(QStringLiteral("Port"), snmp_port_);
  form->addRow(QStringLiteral("read Comm."), read_community_);
  form->addRow(QStringLiteral("write Comm."), write_community_);
  return page;
}

// ---- filling and applying ----

void TunerPropertiesDialog::Fill(const TBaseTuner& tuner) {
  current_id_ = tuner.Id();
  name_->setText(ToQ(tuner.GetText(TElement::kName)));
  comment_->setText(ToQ(tuner.GetText(TElement::kComment)));
  blocked_->setChecked(tuner.GetBlocked());

  // Both pages are reset to their defaults first, so the page the tuner does not use keeps nothing
  // from the previous tuner.
  com_port_->SelectValue("1");
  ip_->setText(QString::fromLatin1(kNoIp));
  snmp_port_->setValue(TSNMPInterface::kDefaultPort);
  read_community_->setText(QString::fromLatin1(TSNMPInterface::kDefaultReadCommunity));
  write_community_->setText(QString::fromLatin1(TSNMPInterface::kDefaultWriteCommunity));
  // A tuner with no interface, such as a new one, matches neither cast and keeps whichever page
  // was shown last.
  const InterfacePtr address = tuner.GetInterface();
  if (auto* bus = dynamic_cast<const TVEKInterface*>(address.get())) {
    pages_->setCurrentIndex(kPageVEK);
    com_port_->SelectValue(std::to_string(bus->ComPort()));
    bus_address_->setValue(bus->Address());
  } else if (auto* network = dynamic_cast<const TSNMPInterface*>(address.get())) {
    pages_->setCurrentIndex(kPageSNMP);
    ip_->setText(ToQ(PadIpAddress(network->Host())));
    snmp_port_->setValue(network->Port());
    read_community_->setText(ToQ(network->ReadCommunity()));
    write_community_->setText(ToQ(network->WriteCommunity()));
  }

  const auto* satellite = dynamic_cast<const TDorvexTuner*>(&tuner);
  // Shown only for satellite tuners, and unchecked for every other tuner.
  dorvexa_->setVisible(satellite != nullptr);
  dorvexa_->setChecked(satellite && satellite->GetSubType() == kSubTypeDorvexA);
  // The signals above fire only when a value actually changes, and current_id_ is new, so the
  // check is run directly.
  CheckAddress();
}

void TunerPropertiesDialog::ApplyTo(TBaseTuner& tuner) const {
  tuner.SetText(TElement::kName, FromQ(name_->text()));
  tuner.SetText(TElement::kComment, FromQ(comment_->text()));
  tuner.SetBlocked(blocked_->isChecked());
  // The id is read before the pointer is moved into the tuner; after the move `address` is null.
  std::unique_ptr<TComInterface> address = BuildInterface();
  const std::string id = address->GetAddressId();
  tuner.SetInterface(std::move(address));
  tuner.SetText(TElement::kId, id);
  if (auto* satellite = dynamic_cast<TDorvexTuner*>(&tuner)) {
    // Unchecked, the sub type goes back to the family's type word.
    satellite->SetSubType(std::string(dorvexa_->isChecked() ? kSubTypeDorvexA : kTunerTypeDorvex));
  }
}

// ---- the address ----

std::unique_ptr<TComInterface> TunerPropertiesDialog::BuildInterface() const {
  // Only the active page counts; the values on the other page are ignored.
  if (pages_->currentIndex() == kPageSNMP) {
    return NewSNMPInterface(NormalizeIpAddress(FromQ(ip_->text())), snmp_port_->value(),
                            FromQ(read_community_->text()), FromQ(write_community_->text()));
  }
  return NewVEKInterface(TextToInt(com_port_->Value(), 0), bus_address_->value());
}

std::string TunerPropertiesDialog::GetAddress() const {
  // With no page (index -1) there is no address, and an empty id never counts as taken.
  if (pages_->currentIndex() < 0) return {};
  return BuildInterface()->GetAddressId();
}

// Taken by another tuner: the edited tuner keeps its own address.
bool TunerPropertiesDialog::AddressTaken(const std::string& address) const {
  // Neither an empty address nor the id the dialog was filled with counts as taken: a tuner whose
  // address is left unchanged gives its own id, which equals current_id_, so OK stays enabled.
  return !address.empty() && address != current_id_ && FindElement(address, Tuners) != nullptr;
}

void TunerPropertiesDialog::CheckAddress() {
  const bool taken = AddressTaken(GetAddress());
  const bool bad_ip = pages_->currentIndex() == kPageSNMP && !IsUsableIpAddress(FromQ(ip_->text()));
  taken_->setVisible(taken);
  bad_ip_->setVisible(bad_ip);
  ok_->setEnabled(!taken && !bad_ip);
}

}  // namespace korvane
