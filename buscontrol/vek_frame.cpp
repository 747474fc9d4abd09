/*
 * Builds the address, data and reply frames and parses a received frame body. Each builder writes
 * its header, doubles every DLE in the payload or data, feeds VekChecksum the undoubled bytes and
 * ends with DLE ETX and the check values. ParseFrameBody undoes the doubling with a DleDecoder,
 * whose escape flag carries from byte to byte. It stops at the end mark and returns the two bytes
 * after it without checking them.
 */
#include "buscontrol/vek_frame.h"

#include "buscontrol/vek_checksum.h"

namespace korvane {

void AppendDoubled(Bytes& out, uint8_t byte) {
  out.push_back(byte);
  if (byte == vek::DLE) out.push_back(byte);
}

Bytes BuildAddressFrame(uint8_t family, uint8_t device_byte) {
  return {vek::DLE, vek::EOT, vek::DLE, vek::ENQ, family, device_byte};
}

namespace {

void AppendEnd(Bytes& out, const VekChecksum& check) {
  out.push_back(vek::DLE);
  out.push_back(vek::ETX);
  out.push_back(check.A());
  out.push_back(check.B());
}

}  // namespace

Bytes BuildDataFrame(std::string_view command, std::span<const uint8_t> payload) {
  Bytes frame{vek::DLE, vek::STX};
  frame.reserve(2 + command.size() + payload.size() * 2 + 4);
  VekChecksum check;
  for (char c : command) frame.push_back(static_cast<uint8_t>(c));  // ASCII, never doubled
  check.Add(command);
  // A payload byte 10 goes out as 10 10, but the checksum on the next line sees it once.
  for (uint8_t byte : payload) AppendDoubled(frame, byte);
  check.Add(payload);
  AppendEnd(frame, check);
  return frame;
}

Bytes BuildReplyFrame(uint8_t family, uint8_t device_byte, std::span<const uint8_t> data) {
  Bytes frame{vek::DLE, vek::STX, family, device_byte};
  frame.reserve(4 + data.size() * 2 + 4);
  VekChecksum check;
  for (uint8_t byte : data) AppendDoubled(frame, byte);
  check.Add(data);
  AppendEnd(frame, check);
  return frame;
}

DleDecoder::Result DleDecoder::Feed(uint8_t byte, uint8_t& data) {
  if (!escape_) {
    if (byte == vek::DLE) {
      escape_ = true;
      return Result::kNothing;
    }
    data = byte;
    return Result::kData;
  }
  // Any byte after a DLE ends the escape, so 10 10 10 03 gives the data byte 10 and then the end
  // mark.
  escape_ = false;
  if (byte == vek::ETX) return Result::kEnd;
  data = byte;
  return Result::kData;
}

ParseStatus ParseFrameBody(std::span<const uint8_t> in, size_t start, size_t max_data, FrameBody& body) {
  body.data.clear();
  DleDecoder decoder;
  size_t i = start;
  for (; i < in.size(); ++i) {
    uint8_t data = 0;
    DleDecoder::Result result = decoder.Feed(in[i], data);
    if (result == DleDecoder::Result::kEnd) break;
    if (result == DleDecoder::Result::kData) {
      if (body.data.size() >= max_data) return ParseStatus::kTooLong;
      body.data.push_back(data);
    }
  }
  // When kEnd fires, i is at the ETX byte: for 41 10 10 10 03 A B read from 0, i is 4, c1 and c2
  // are at 5 and 6, and end is 7. Running out of input leaves i at in.size(), which also gives
  // kNeedMore.
  if (i + 2 >= in.size()) return ParseStatus::kNeedMore;  // end mark or check bytes missing
  body.c1 = in[i + 1];
  body.c2 = in[i + 2];
  body.end = i + 3;
  return ParseStatus::kDone;
}

}  // namespace korvane
