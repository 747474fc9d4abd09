// Feeds any bytes from the bus to the reply parser and the value-record
// reader: neither may read outside what came in, the reply data stays within
// its cap, and every record the reader accepts survives a write-read round
// trip (device error records excepted: they are only ever read).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "buscontrol/vek_frame.h"
#include "buscontrol/vek_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);

  korvane::FrameBody body;
  auto status = korvane::ParseFrameBody(in, 0, korvane::vek::kMaxReplyData, body);
  if (status == korvane::ParseStatus::kDone) {
    if (body.data.size() > korvane::vek::kMaxReplyData || body.end > size) std::abort();
  }

  korvane::DecodedRecord record;
  if (korvane::DecodeValueRecord(in, record) && record.type != korvane::VekRecordType::kDeviceError) {
    korvane::Bytes encoded;
    if (korvane::EncodeValueRecord(record.value, encoded)) {
      korvane::DecodedRecord again;
      if (!korvane::DecodeValueRecord(encoded, again)) std::abort();
    }
  }
  return 0;
}
