#pragma once
// CBusProtocol: the framed transactions of the VEK protocol with one tuner
// on the bus behind a CSerialPort. The control is the master:
//  - command: address frame, address acknowledge, data frame, data
//    acknowledge;
//  - query: a command, then the address frame of the reply phase, the
//    device's reply frame, our acknowledge and the device's end of transfer.
// Nothing is retried; the first deviation ends the transaction with an error
// code (vek_error.h) in GetErrorCode(), and nothing more is sent. A success
// does not clear the code. Reply data is bounded (vek::kMaxReplyData).
//
// One caller at a time; different objects (ports) may run in parallel.
// The typed commands on top of it are CVekCommands (vek_commands.h).
#include <cstdint>
#include <span>
#include <string_view>

#include "buscontrol/serial_port.h"
#include "buscontrol/vek_frame.h"

namespace korvane {

class CBusProtocol {
 public:
  CBusProtocol() = default;
  virtual ~CBusProtocol() = default;
  CBusProtocol(const CBusProtocol&) = delete;
  CBusProtocol& operator=(const CBusProtocol&) = delete;

  // OpenComm of the port; on failure the error code is the open error (1..4).
  bool OpenPort(int16_t port);
  // Disconnect of the port; when none was open, false with the code of the
  // last failed open (0 when none failed).
  bool ClosePort();
  bool IsPortOpen() const { return port_.IsOpen(); }
  int GetErrorCode() const { return m_nError; }

  // A command transaction. `address` is the device address (0..127); the
  // device byte is (address * 2) mod 256.
  bool Transact(uint8_t family, int address, std::string_view command, std::span<const uint8_t> payload);
  // A query transaction; on success `reply` holds the reply's data bytes.
  bool TransactQuery(uint8_t family, int address, std::string_view command, std::span<const uint8_t> payload,
                     Bytes& reply);

  // Answer time-outs: first byte of an answer, every further byte. The bus
  // needs 500 and 100 ms; tests may shorten them.
  void SetTimeouts(int first_byte_ms, int next_byte_ms);

 protected:
  bool Fail(int code) {
    m_nError = code;
    return false;
  }
  int m_nError = 0;

 private:
  bool Command(uint8_t family, uint8_t device, std::string_view command, std::span<const uint8_t> payload);
  bool Send(const Bytes& frame);
  bool SendAddressFrame(uint8_t family, uint8_t device);
  bool ExpectAck(uint8_t second, uint8_t refusal, int refusal_code, uint8_t family, uint8_t device);
  bool ExpectAddressAck(uint8_t family, uint8_t device);
  bool ExpectDataAck(uint8_t family, uint8_t device);
  bool ReceiveReplyFrame(uint8_t family, uint8_t device, Bytes& reply);
  bool ExpectEndOfTransfer();
  bool ReadFirstByte(uint8_t& byte) { return port_.ReadPipeByte(byte, first_byte_ms_); }
  bool ReadNextByte(uint8_t& byte) { return port_.ReadPipeByte(byte, next_byte_ms_); }

  CSerialPort port_;
  int first_byte_ms_ = 500;
  int next_byte_ms_ = 100;
};

}  // namespace korvane
