/*
 * Runs the framed VEK transactions over one CSerialPort, reading answer bytes from its receive
 * buffer with the first-byte and next-byte time-outs. Transact and TransactQuery check the port is
 * open and hand the device byte to Command (address frame, address acknowledge, data frame, data
 * acknowledge); TransactQuery then sends the reply-phase address frame, receives and checks the
 * reply frame, acknowledges it and waits for end of transfer. Every step returns false through
 * Fail, which stores the code in m_nError for GetErrorCode, so the first deviation stops the rest
 * of the sequence.
 */
#include "buscontrol/bus_protocol.h"

#include "buscontrol/vek_checksum.h"
#include "buscontrol/vek_error.h"

namespace korvane {

// A success leaves m_nError as it was; only a failure replaces it with the port's open error.
bool CBusProtocol::OpenPort(int16_t port) {
  if (port_.OpenComm(port)) return true;
  return Fail(port_.GetOpenError());
}

bool CBusProtocol::ClosePort() {
  if (port_.Disconnect()) return true;
  return Fail(port_.GetOpenError());
}

void CBusProtocol::SetTimeouts(int first_byte_ms, int next_byte_ms) {
  first_byte_ms_ = first_byte_ms;
  next_byte_ms_ = next_byte_ms;
}

bool CBusProtocol::Transact(uint8_t family, int address, std::string_view command,
                            std::span<const uint8_t> payload) {
  // A failed write in Send closes the port, so a later transaction on the same object ends here
  // with kVekNoPortOpen until the port is opened again.
  if (!port_.IsOpen()) return Fail(kVekNoPortOpen);
  return Command(family, CommandDeviceByte(address), command, payload);
}

bool CBusProtocol::TransactQuery(uint8_t family, int address, std::string_view command,
                                 std::span<const uint8_t> payload, Bytes& reply) {
  // Cleared first so that a failure at any later step leaves the caller an empty reply.
  reply.clear();
  if (!port_.IsOpen()) return Fail(kVekNoPortOpen);
  if (!Command(family, CommandDeviceByte(address), command, payload)) return false;
  uint8_t reply_device = ReplyDeviceByte(address);
  // No acknowledge for this address frame: the device answers with its reply.
  if (!SendAddressFrame(family, reply_device)) return false;
  Bytes data;
  if (!ReceiveReplyFrame(family, reply_device, data)) return false;
  // Discards anything left after the reply frame so that ExpectEndOfTransfer reads only the
  // device's answer to our acknowledge.
  port_.DrainPipe();
  // An empty reply is acknowledged with DLE EOT, a reply with data with DLE DC2.
  if (!Send(data.empty() ? Bytes{vek::DLE, vek::EOT} : Bytes{vek::DLE, vek::DC2})) return false;
  if (!ExpectEndOfTransfer()) return false;
  // The data is handed over only after the end of transfer arrived, so a late failure still leaves
  // `reply` empty.
  reply = std::move(data);
  return true;
}

bool CBusProtocol::Command(uint8_t family, uint8_t device, std::string_view command,
                           std::span<const uint8_t> payload) {
  Bytes frame = BuildDataFrame(command, payload);
  // Checked before the address frame goes out, so an oversized payload fails without touching the
  // bus.
  if (frame.size() > vek::kMaxDataFrame) return Fail(kVekInvalidValue);  // nothing sent
  if (!SendAddressFrame(family, device)) return false;
  if (!ExpectAddressAck(family, device)) return false;
  port_.DrainPipe();
  if (!Send(frame)) return false;
  return ExpectDataAck(family, device);
}

bool CBusProtocol::Send(const Bytes& frame) {
  // A failed write closes the port; the frame then counts as unanswered.
  if (!port_.WriterGeneric(frame.data(), frame.size())) return Fail(kVekNoAnswer);
  return true;
}

bool CBusProtocol::SendAddressFrame(uint8_t family, uint8_t device) {
  port_.DrainPipe();
  return Send(BuildAddressFrame(family, device));
}

// First byte waits first_byte_ms_, every later one next_byte_ms_. Example for an address
// acknowledge: DLE, then DC1 (BUSY gives kVekDeviceBusy, anything else kVekBadAnswer), then the
// echoed family and device; both echoes are read before either is compared, and a mismatch gives
// kVekWrongDevice.
bool CBusProtocol::ExpectAck(uint8_t second, uint8_t refusal, int refusal_code, uint8_t family, uint8_t device) {
  uint8_t byte = 0;
  if (!ReadFirstByte(byte)) return Fail(kVekNoAnswer);
  if (byte != vek::DLE) return Fail(kVekBadAnswer);
  if (!ReadNextByte(byte)) return Fail(kVekNoAnswer);
  if (byte == refusal) return Fail(refusal_code);
  if (byte != second) return Fail(kVekBadAnswer);
  uint8_t echo_family = 0, echo_device = 0;
  if (!ReadNextByte(echo_family) || !ReadNextByte(echo_device)) return Fail(kVekNoAnswer);
  if (echo_family != family || echo_device != device) return Fail(kVekWrongDevice);
  return true;
}

bool CBusProtocol::ExpectAddressAck(uint8_t family, uint8_t device) {
  return ExpectAck(vek::DC1, vek::BUSY, kVekDeviceBusy, family, device);
}

bool CBusProtocol::ExpectDataAck(uint8_t family, uint8_t device) {
  return ExpectAck(vek::DC2, vek::NAK, kVekFrameRefused, family, device);
}

// The echoed family and device are only compared after the whole frame and both checksum bytes are
// read, so a wrong-device failure still consumes the complete frame.
bool CBusProtocol::ReceiveReplyFrame(uint8_t family, uint8_t device, Bytes& reply) {
  uint8_t byte = 0;
  if (!ReadFirstByte(byte)) return Fail(kVekNoAnswer);
  if (byte != vek::DLE) return Fail(kVekBadAnswer);
  if (!ReadNextByte(byte)) return Fail(kVekNoAnswer);
  if (byte == vek::BUSY) return Fail(kVekDeviceBusy);
  if (byte != vek::STX) return Fail(kVekBadAnswer);
  uint8_t echo_family = 0, echo_device = 0;
  if (!ReadNextByte(echo_family) || !ReadNextByte(echo_device)) return Fail(kVekNoAnswer);

  DleDecoder decoder;
  for (;;) {
    if (!ReadNextByte(byte)) return Fail(kVekNoAnswer);
    uint8_t data = 0;
    // Only kData adds a byte and kEnd ends the loop; any other result from the decoder adds
    // nothing.
    DleDecoder::Result result = decoder.Feed(byte, data);
    if (result == DleDecoder::Result::kEnd) break;
    if (result == DleDecoder::Result::kData) {
      // A babbling device or line noise must not keep us (and the port's
      // lock) here for ever.
      if (reply.size() >= vek::kMaxReplyData) {
        reply.clear();
        return Fail(kVekBadAnswer);
      }
      reply.push_back(data);
    }
  }
  uint8_t c1 = 0, c2 = 0;
  if (!ReadNextByte(c1) || !ReadNextByte(c2)) return Fail(kVekNoAnswer);
  if (echo_family != family || echo_device != device) return Fail(kVekWrongDevice);
  // The checksum runs over the decoded data bytes, not over the escaped bytes as they came off the
  // line.
  VekChecksum check;
  check.Add(reply);
  if (c1 != check.A()) {  // devices rely on C2 not being compared
    reply.clear();
    return Fail(kVekCorruptedData);
  }
  return true;
}

// Expects exactly DLE EOT; any other byte pair is kVekBadAnswer.
bool CBusProtocol::ExpectEndOfTransfer() {
  uint8_t byte = 0;
  if (!ReadFirstByte(byte)) return Fail(kVekNoAnswer);
  if (byte != vek::DLE) return Fail(kVekBadAnswer);
  if (!ReadNextByte(byte)) return Fail(kVekNoAnswer);
  if (byte != vek::EOT) return Fail(kVekBadAnswer);
  return true;
}

}  // namespace korvane
