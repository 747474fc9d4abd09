#pragma once
// TfrmTunerProperties ("Tunereinstellungen"): edits a tuner's name,
// comment, blocked flag, satellite variant and address: a bus address (COM
// port and device address, page "RS485") or a network address (IP, UDP
// port and the two communities, page "SNMP").
//
// The address a tuner gets is its id (vek_<port>_<address>, snmp_<ip>), so
// the dialog refuses an address another tuner already has ("Adresse bereits
// vergeben!", OK disabled); the tuner being edited keeps its own. An IP
// address must have four groups of 0..255 and must not be 0.0.0.0, or OK
// stays disabled: a wrapped group would silently name another device.
//
// One dialog lives as long as the program; controls that a fill leaves
// alone keep their values from the last use.
#include <QDialog>

#include <memory>
#include <string>

#include "model/tuner.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace korvane {

class TComInterface;
class ValueTextCombo;

class TunerPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  enum Page { kPageVEK = 0, kPageSNMP = 1 };

  explicit TunerPropertiesDialog(QWidget* parent = nullptr);

  // Fills the dialog from a tuner (a new one has an empty Id and no
  // interface). FCurrentId := its Id.
  void Fill(const TBaseTuner& tuner);
  // Name, Comment, Blocked, the address (a new interface; the Id becomes
  // its address id) and, for a satellite tuner, the sub type.
  void ApplyTo(TBaseTuner& tuner) const;

  // The address id the dialog's address would give a tuner.
  std::string GetAddress() const;
  // Shows or hides the taken-address mark and enables OK.
  void CheckAddress();

  const std::string& CurrentId() const { return current_id_; }

 private:
  void BuildControls();
  QWidget* BuildVEKPage();
  QWidget* BuildSNMPPage();
  std::unique_ptr<TComInterface> BuildInterface() const;
  bool AddressTaken(const std::string& address) const;

  std::string current_id_;  // FCurrentId

  QLineEdit* name_ = nullptr;                 // edName
  QLineEdit* comment_ = nullptr;              // edComment
  QTabWidget* pages_ = nullptr;               // pcAddress
  ValueTextCombo* com_port_ = nullptr;        // cbAddressVEKComPort
  QSpinBox* bus_address_ = nullptr;           // edAddressVEKAddress / udAddressVEKAddress
  QLineEdit* ip_ = nullptr;                   // edAddressSNMPIP
  QSpinBox* snmp_port_ = nullptr;             // edAddressSNMPPort / udAddressSNMPPort
  QLineEdit* read_community_ = nullptr;       // edAddressSNMPReadCommunity
  QLineEdit* write_community_ = nullptr;      // edAddressSNMPWriteCommunity
  QCheckBox* blocked_ = nullptr;              // cbBlocked
  QCheckBox* dorvexa_ = nullptr;              // cbDorvexa
  QLabel* taken_ = nullptr;                   // lblError
  QLabel* bad_ip_ = nullptr;                  // lblIpError
  QPushButton* ok_ = nullptr;                 // btOK
  QPushButton* cancel_ = nullptr;             // btCancel
};

}  // namespace korvane
