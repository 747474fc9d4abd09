/*
 * A dialog asks for the address range to scan, on one of two pages: RS485 bus addresses on a COM
 * port, or an IPv4 range for SNMP. Its accept checks the range on the page shown, warns and stays
 * open on an error, and asks before a range above kLargeRange. AddressRangeScan runs the flow. It
 * makes the dialog on first use and keeps it, shows it while pushes are held, and asks the server
 * whether a scan already runs, letting the operator keep that scan. It then sends the first and
 * last interfaces' properties under their prefixes as one scan request and shows the outcome as a
 * message. RunningScan keeps a second flow from starting and turns the window's scan entries off
 * until the flow ends.
 */
#include "client/tree/scan_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

#include "client/core/client_context.h"
#include "client/core/display_helpers.h"
#include "client/core/server_link.h"
#include "client/core/setting_entries.h"
#include "client/core/user_prompts.h"
#include "client/widgets/flow_guards.h"
#include "client/widgets/value_text_combo.h"
#include "model/snmp_interface.h"
#include "model/text_helpers.h"
#include "model/vek_interface.h"
#include "platform/ipv4_address.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

constexpr int kMinBusAddress = 1, kMaxBusAddress = 126;
// In a Qt input mask '0' allows a digit but does not require one, and ';_' shows blanks as '_', so
// an octet may be typed short; IpOf checks and normalises the text.
const char* const kIpMask = "000.000.000.000;_";
const char* const kNoIp = "000.000.000.000";
// The entries that start a scan (the tuner tree's popup).
const char* const kScanEntry = "pmTunerFunctionScan";

}  // namespace

ScanDialog::ScanDialog(UserPrompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
  setObjectName("FrmScanAddressRange");
  setWindowTitle(QStringLiteral("Zu scannender Adressbereich"));
  BuildControls();
}

// ---- building ----

void ScanDialog::BuildControls() {
  pages_ = new QTabWidget;
  pages_->setObjectName("pcAddressRanges");
  pages_->setDocumentMode(true);
  pages_->addTab(BuildVEKPage(), QStringLiteral("RS485"));
  pages_->addTab(BuildSNMPPage(), QStringLiteral("SNMP"));
  // The tab order must match kPageVEK and kPageSNMP, which RangeError, AddressCount and AddressOf
  // compare with currentIndex.
  pages_->setCurrentIndex(kPageVEK);

  auto* buttons = new QDialogButtonBox;
  ok_ = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok_->setObjectName("btOk");
  ok_->setDefault(true);
  cancel_ = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName("btCancel");
  // This goes to the overridden accept, so the range checks run before the dialog closes; Cancel
  // closes it without checks.
  connect(buttons, &QDialogButtonBox::accepted, this, &ScanDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
  // The dialog takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* ScanDialog::BuildVEKPage() {
  auto* page = new QWidget;
  page->setObjectName("tsVEKRange");
  com_port_ = new ValueTextCombo;
  com_port_->setObjectName("cbAddressVEKComPort");
  com_port_->SetEntries(ComPortEntries());
  com_port_->setCurrentIndex(0);
  auto spin = [](const char* name, int value) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(kMinBusAddress, kMaxBusAddress);
    box->setValue(value);
    return box;
  };
  // The defaults span the whole bus, 1 to 126.
  bus_from_ = spin("edAddressVEKAddressFrom", kMinBusAddress);
  bus_to_ = spin("edAddressVEKAddressTo", kMaxBusAddress);

  auto* range = new QHBoxLayout;
  range->addWidget(bus_from_);
  range->addWidget(new QLabel(QStringLiteral("bis")));
  range->addWidget(bus_to_);
  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("Schnittstelle"), com_port_);
  form->addRow(QStringLiteral("Adresse von"), range);
  return page;
}

QWidget* ScanDialog::BuildSNMPPage() {
  auto* page = new QWidget;
  page->setObjectName("tsSNMPRange");
  auto ip_edit = [](const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setInputMask(QString::fromLatin1(kIpMask));
    edit->setText(QString::fromLatin1(kNoIp));
    return edit;
  };
  ip_from_ = ip_edit("edAddressSNMPIPFrom");
  ip_to_ = ip_edit("edAddressSNMPIPTo");
  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("Von"), ip_from_);
  form->addRow(QStringLiteral("Bis"), ip_to_);
  return page;
}

// ---- the range ----

std::optional<uint32_t> ScanDialog::IpOf(const QLineEdit& edit) {
  // An address counts only if it passes IsUsableIpAddress and parses after normalising. It is
  // returned in host order so that comparison and subtraction are numeric.
  const std::string text = edit.text().toStdString();
  if (!IsUsableIpAddress(text)) return std::nullopt;
  const std::optional<IPv4Octets> octets = ParseIPv4(NormalizeIpAddress(text));
  if (!octets) return std::nullopt;
  return IPv4ToHostOrder(*octets);
}

QString ScanDialog::RangeError() const {
  const QString reversed = QStringLiteral("Die Von-Adresse ist größer als die Bis-Adresse!");
  // Only the page shown is checked; the other page's values are ignored.
  if (pages_->currentIndex() == kPageSNMP) {
    const std::optional<uint32_t> from = IpOf(*ip_from_);
    const std::optional<uint32_t> to = IpOf(*ip_to_);
    if (!from) return QStringLiteral("Die Von-Adresse ist keine gültige IP-Adresse!");
    if (!to) return QStringLiteral("Die Bis-Adresse ist keine gültige IP-Adresse!");
    return *from <= *to ? QString() : reversed;
  }
  return bus_from_->value() <= bus_to_->value() ? QString() : reversed;
}

uint64_t ScanDialog::AddressCount() const {
  if (!RangeError().isEmpty()) return 0;
  if (pages_->currentIndex() == kPageSNMP) return uint64_t{*IpOf(*ip_to_)} - *IpOf(*ip_from_) + 1;
  // For bus addresses 1 to 126 this gives 126.
  return static_cast<uint64_t>(bus_to_->value() - bus_from_->value() + 1);
}

void ScanDialog::accept() {
  const QString error = RangeError();
  if (!error.isEmpty()) {
    prompts_.Warn(error);
    return;  // the dialog stays open
  }
  const uint64_t count = AddressCount();
  // Any answer but yes keeps the dialog open, so the operator can narrow the range.
  if (count > kLargeRange &&
      prompts_.AskYesNo(QStringLiteral("Der Bereich umfasst %1 Adressen; der Server prüft eine Adresse pro "
                                       "Abfragetakt.\nSoll dieser Bereich wirklich gescannt werden?")
                            .arg(count)) != PromptAnswer::kYes) {
    return;
  }
  QDialog::accept();
}

std::unique_ptr<TComInterface> ScanDialog::AddressOf(bool first) const {
  if (pages_->currentIndex() == kPageSNMP) {
    const QLineEdit& edit = first ? *ip_from_ : *ip_to_;
    return std::make_unique<TSNMPInterface>(NormalizeIpAddress(edit.text().toStdString()),
                                            TSNMPInterface::kDefaultPort, TSNMPInterface::kDefaultReadCommunity,
                                            TSNMPInterface::kDefaultWriteCommunity);
  }
  // The port text becomes a number, with TVEKInterface::kMinComPort as TextToInt's fallback.
  return std::make_unique<TVEKInterface>(TextToInt(com_port_->Value(), TVEKInterface::kMinComPort),
                                         (first ? bus_from_ : bus_to_)->value());
}

std::unique_ptr<TComInterface> ScanDialog::FirstAddress() const { return AddressOf(true); }
std::unique_ptr<TComInterface> ScanDialog::LastAddress() const { return AddressOf(false); }

// ---- the scan ----

// While the flow runs: no second one starts and the window's scan entries
// are off. Lives in the flow's frame, which may outlast the window.
class AddressRangeScan::RunningScan {
 public:
  // The entries are found by object name and held as QPointers, so an entry destroyed during the
  // flow is skipped when they are turned back on.
  explicit RunningScan(AddressRangeScan& scan) : scan_(&scan) {
    scan.running_ = true;
    if (scan.window_) {
      for (QAction* entry : scan.window_->findChildren<QAction*>(kScanEntry)) entries_.emplace_back(entry);
    }
    for (const QPointer<QAction>& entry : entries_) entry->setEnabled(false);
  }
  ~RunningScan() {
    // The coroutine frame can outlive the AddressRangeScan; the QPointer keeps the destructor from
    // writing to a destroyed object.
    if (scan_) scan_->running_ = false;
    for (const QPointer<QAction>& entry : entries_) {
      if (entry) entry->setEnabled(true);
    }
  }
  RunningScan(const RunningScan&) = delete;
  RunningScan& operator=(const RunningScan&) = delete;

 private:
  QPointer<AddressRangeScan> scan_;
  std::vector<QPointer<QAction>> entries_;
};

AddressRangeScan::AddressRangeScan(ClientContext& context, QWidget* window) : context_(context), window_(window) {}

ScanDialog& AddressRangeScan::Dialog() {
  if (!dialog_) dialog_ = new ScanDialog(context_.prompts, window_);
  return *dialog_;
}

bool AddressRangeScan::RunDialog() {
  ScanDialog& dialog = Dialog();
  // Pushes are held only for the dialog's run and are released when RunDialog returns.
  auto hold = context_.link.HoldPushes();
  // When run_dialog_ is set, it replaces the modal loop and its result is taken as accepted or
  // not.
  if (run_dialog_) return run_dialog_(dialog);
  dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec() == QDialog::Accepted;
}

QCoro::Task<> AddressRangeScan::Run() {
  // A second start while the flow runs returns at once, before the dialog is shown.
  if (running_) co_return;
  const RunningScan running(*this);
  if (!RunDialog()) co_return;
  // The range as the operator gave it.
  const std::unique_ptr<TComInterface> first = Dialog().FirstAddress();
  const std::unique_ptr<TComInterface> last = Dialog().LastAddress();
  ItemList request;
  first->AddPropertyList(request, vocab::kScanFromPrefix);
  last->AddPropertyList(request, vocab::kScanToPrefix);
  const std::string range = "von " + first->GetAddressId() + " bis " + last->GetAddressId();

  // A scan that runs already ends when the server gets the new range: the
  // operator is asked first. No answer from the server: no scan.
  QPointer<AddressRangeScan> self(this);
  // After each await the scan object may be gone; self is checked before any member is touched.
  std::optional<ItemList> scanning;
  {
    // The busy cursor covers only the request, so it is restored before the question box opens.
    const BusyCursor busy;
    scanning = co_await context_.link.SendRequest(vocab::kCmdScanRunning, Pairs());
  }
  if (!self || !scanning) co_return;
  // A nonzero value means a scan is running; the new range would end it, so the operator must
  // agree.
  if (TextToInt(scanning->Value(vocab::kKeyValue), 0) != 0 &&
      context_.prompts.AskYesNo(QStringLiteral("Es läuft bereits ein anderer Scan.\n"
                                               "Soll der laufende Scan beendet werden?")) != PromptAnswer::kYes) {
    co_return;
  }

  std::optional<Reply> reply;
  {
    const BusyCursor busy;
    reply = co_await context_.link.Exchange(std::string(vocab::kCmdScanTuner), request);
  }
  if (!self) co_return;
  // A missing reply and a refused one both end up as the refusal message; only a successful reply
  // reports the scan as started.
  if (reply && reply->Succeeded()) {
    context_.show_message("Scan " + range + " gestartet");
  } else {
    context_.show_message("Scan abgelehnt: " + RefusalText(reply));
  }
}

}  // namespace korvane
