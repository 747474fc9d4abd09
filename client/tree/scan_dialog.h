#pragma once
// The address-range scan: the operator names a range of bus addresses on
// one COM port ("RS485") or of IPv4 addresses ("SNMP") in the dialog
// "Zu scannender Adressbereich", and the server probes it address by
// address ("scan tuner"). Every tuner it finds reaches every client as an
// "added" push; the client neither waits for the scan nor watches it.
//
// The dialog lets only a range through that the server can step from its
// first to its last address: the first address not above the last, IPv4
// groups of 0..255 (a larger group would name another address), no
// 0.0.0.0. A network range of more than 1,024 addresses, which takes the
// server one poll tick per address, is asked about. The dialog keeps what
// the operator last entered.
#include <QDialog>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace korvane {

class ClientContext;
class TComInterface;
class UserPrompts;
class ValueTextCombo;

// TFrmScanAddressRange.
class ScanDialog : public QDialog {
  Q_OBJECT

 public:
  enum Page { kPageVEK = 0, kPageSNMP = 1 };
  // Network ranges larger than this are asked about.
  static constexpr uint64_t kLargeRange = 1024;

  ScanDialog(UserPrompts& prompts, QWidget* parent = nullptr);

  // OK: closes only for a range that can be scanned (FormCloseQuery).
  void accept() override;

  // The first and the last address of the range as the active page gives
  // them; a network address has port 161 and the default communities.
  std::unique_ptr<TComInterface> FirstAddress() const;
  std::unique_ptr<TComInterface> LastAddress() const;
  // The message that refuses the range; empty when it can be scanned.
  QString RangeError() const;
  // How many addresses the range holds (0 for a refused range).
  uint64_t AddressCount() const;

 private:
  void BuildControls();
  QWidget* BuildVEKPage();
  QWidget* BuildSNMPPage();
  std::unique_ptr<TComInterface> AddressOf(bool first) const;
  // The IPv4 address of a masked edit as a number, when it is usable.
  static std::optional<uint32_t> IpOf(const QLineEdit& edit);

  UserPrompts& prompts_;
  QTabWidget* pages_ = nullptr;             // pcAddressRanges
  ValueTextCombo* com_port_ = nullptr;      // cbAddressVEKComPort
  QSpinBox* bus_from_ = nullptr;            // edAddressVEKAddressFrom / udAddressVEKAddressFrom
  QSpinBox* bus_to_ = nullptr;              // edAddressVEKAddressTo / udAddressVEKAddressTo
  QLineEdit* ip_from_ = nullptr;            // edAddressSNMPIPFrom
  QLineEdit* ip_to_ = nullptr;              // edAddressSNMPIPTo
  QPushButton* ok_ = nullptr;               // btOk
  QPushButton* cancel_ = nullptr;           // btCancel
};

// pmTunerFunctionScanClick: the dialog, the question about a scan that
// runs already ("scan running"), then "scan tuner" with the range. A
// refusal of the server shows in the status bar.
//
// The flow awaits the server (the window goes on; the operator sees a busy
// cursor). While it runs, a second start does nothing and the window's
// entries that start a scan (pmTunerFunctionScan) are off.
class AddressRangeScan : public QObject {
 public:
  AddressRangeScan(ClientContext& context, QWidget* window);

  // The flow; a caller may drop the task, it runs on by itself.
  QCoro::Task<> Run();
  bool Running() const { return running_; }

  // The dialog (made on first use, parent: the main window).
  ScanDialog& Dialog();
  // How the dialog is shown: modal to the window, true for OK. Tests fill
  // the dialog and answer in place of an operator.
  using DialogRunner = std::function<bool(ScanDialog&)>;
  void SetDialogRunner(DialogRunner runner) { run_dialog_ = std::move(runner); }

 private:
  class RunningScan;

  bool RunDialog();

  ClientContext& context_;
  QWidget* window_;
  ScanDialog* dialog_ = nullptr;
  DialogRunner run_dialog_;
  bool running_ = false;
};

}  // namespace korvane
