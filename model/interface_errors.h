#pragma once
// Device error codes that the tuner interfaces return. 0 is success; other
// positive codes are the bus control's own (see the bus control's error
// table). The codes from 900 on belong to this layer: they are returned
// before anything is sent.
#include <string>

namespace korvane {

enum InterfaceError : int {
  kErrSuccess = 0,
  kErrSnmpNoAnswer = 1,     // an SNMP request got no valid answer
  kErrUnreachable = 10,     // no ICMP echo reply, or no device answered on the bus
  // The interface's address is out of range (bus address outside 0..127, COM
  // port outside 1..255, SNMP host not a dotted-decimal IPv4 address, UDP
  // port outside 1..65535): nothing was sent.
  kErrInvalidAddress = 900,
  // This program describes tuner addresses only and cannot reach a tuner
  // (the operator client, or a server that registered no access factory).
  kErrNoAccess = 901,
  // The bus control of the interface's COM port cannot be created (the
  // library is not registered or cannot be loaded): nothing was sent. The
  // access layer logs why and the command that registers the control.
  kErrNoBusControl = 902,
  // The COM port of the bus cannot be opened: its device is missing or gone
  // (an adapter unplugged), or another program holds it. The access layer
  // logs the port, its device path and the reason.
  kErrPortUnavailable = 903,
};

// The text of a code of this layer; the empty text for every other code.
std::string InterfaceErrorText(int code);

// Whether `code` says that the tuner cannot be reached at all: no device
// answered, its bus control cannot be created, its bus port cannot be
// opened, or it has no interface.
bool IsUnreachableCode(int code);

}  // namespace korvane
