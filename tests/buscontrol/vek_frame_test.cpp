// Check values, frame building and DLE doubling.
#include <gtest/gtest.h>

#include "buscontrol/vek_checksum.h"
#include "buscontrol/vek_frame.h"

namespace korvane {
namespace {

// The expected table is rebuilt from eight single-bit rows: the row for each index must equal the
// XOR of the rows for its set bits. For example, index 0x03 gives {0x88^0x44, 0x10^0x08} = {0xCC,
// 0x18}.
TEST(VekChecksumTest, SingleBitRowsAndLinearity) {
  const ChecksumRow bits[8] = {{0x88, 0x10}, {0x44, 0x08}, {0x22, 0x04}, {0x11, 0x02},
                               {0x08, 0x81}, {0x84, 0x40}, {0x42, 0x20}, {0x21, 0x10}};
  // The XOR of no bits is zero, so row 0 must be all zero.
  EXPECT_EQ(ChecksumTable[0].t0, 0);
  EXPECT_EQ(ChecksumTable[0].t1, 0);
  for (int byte = 0; byte < 256; ++byte) {
    uint8_t t0 = 0, t1 = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (byte & (1 << bit)) {
        t0 ^= bits[bit].t0;
        t1 ^= bits[bit].t1;
      }
    }
    EXPECT_EQ(ChecksumTable[byte].t0, t0) << "row " << byte;
    EXPECT_EQ(ChecksumTable[byte].t1, t1) << "row " << byte;
  }
}

TEST(VekChecksumTest, SpotRowsOfTheTable) {
  struct Row { int index; uint8_t t0, t1; };
  // These rows also follow from the single-bit rows. For example, 0xFF XORs all eight rows into
  // {0x10, 0xEF}.
  for (Row row : {Row{0x03, 0xCC, 0x18}, Row{0x3F, 0x73, 0xDF}, Row{0x7E, 0xB9, 0xEF}, Row{0x9C, 0x1A, 0x97},
                  Row{0xC5, 0xC9, 0x24}, Row{0xFF, 0x10, 0xEF}}) {
    EXPECT_EQ(ChecksumTable[row.index].t0, row.t0) << row.index;
    EXPECT_EQ(ChecksumTable[row.index].t1, row.t1) << row.index;
  }
}

TEST(VekChecksumTest, WorkedExamples) {
  VekChecksum abc;
  abc.Add(std::string_view("abc"));
  EXPECT_EQ(abc.A(), 0x75);
  EXPECT_EQ(abc.B(), 0xD3);

  // The frame is 10 02, the command text as bytes, 10 03, then the two check values A and B.
  EXPECT_EQ(BuildDataFrame("LOG?", {}), (Bytes{0x10, 0x02, 0x4C, 0x4F, 0x47, 0x3F, 0x10, 0x03, 0xC3, 0x2B}));
}

TEST(VekFrameTest, PayloadDleIsDoubledAndCountedOnce) {
  Bytes payload{0x10};
  Bytes frame = BuildDataFrame("VEKPSR=", payload);
  VekChecksum check;
  check.Add(std::string_view("VEKPSR="));
  // The checksum covers the payload 0x10 once, even though the frame carries it twice.
  check.AddToChecksum(0x10);
  Bytes expected{0x10, 0x02, 'V', 'E', 'K', 'P', 'S', 'R', '=', 0x10, 0x10, 0x10, 0x03, check.A(), check.B()};
  EXPECT_EQ(frame, expected);
}

TEST(VekFrameTest, DoublingRoundTripsEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);

  Bytes data_frame = BuildDataFrame("", all);
  // 2 header bytes, plus 256 data bytes with one extra 0x10, plus 10 03 and the two check bytes.
  EXPECT_EQ(data_frame.size(), 2u + 257u + 4u);  // one extra byte for the doubled 10
  FrameBody body;
  // Parsing starts after the 10 02 header with a data limit of 1024, and it ends past the check
  // bytes.
  ASSERT_EQ(ParseFrameBody(data_frame, 2, 1024, body), ParseStatus::kDone);
  EXPECT_EQ(body.data, all);
  EXPECT_EQ(body.end, data_frame.size());
  VekChecksum check;
  check.Add(all);
  EXPECT_EQ(body.c1, check.A());
  EXPECT_EQ(body.c2, check.B());

  // The reply's two header bytes sit unescaped after 10 02, so parsing starts at offset 4.
  Bytes reply = BuildReplyFrame(0x1C, 0x11, all);
  EXPECT_EQ(reply[2], 0x1C);
  EXPECT_EQ(reply[3], 0x11);
  ASSERT_EQ(ParseFrameBody(reply, 4, 1024, body), ParseStatus::kDone);
  EXPECT_EQ(body.data, all);
}

TEST(VekFrameTest, DecoderTakesEscapedOtherBytesAsData) {
  DleDecoder decoder;
  uint8_t data = 0;
  // After a 0x10, any byte other than 0x03 comes out as data, even 0x02. A doubled 0x10 comes out
  // as one 0x10, and 10 03 ends the frame.
  EXPECT_EQ(decoder.Feed(0x10, data), DleDecoder::Result::kNothing);
  EXPECT_EQ(decoder.Feed(0x02, data), DleDecoder::Result::kData);
  EXPECT_EQ(data, 0x02);
  EXPECT_EQ(decoder.Feed(0x10, data), DleDecoder::Result::kNothing);
  EXPECT_EQ(decoder.Feed(0x10, data), DleDecoder::Result::kData);
  EXPECT_EQ(data, 0x10);
  EXPECT_EQ(decoder.Feed(0x10, data), DleDecoder::Result::kNothing);
  EXPECT_EQ(decoder.Feed(0x03, data), DleDecoder::Result::kEnd);
}

TEST(VekFrameTest, ParseWaitsForCheckBytesAndBoundsData) {
  Bytes frame = BuildDataFrame("LOG?", {});
  FrameBody body;
  // Every cut is incomplete, even one missing only the last check byte.
  for (size_t cut = 2; cut < frame.size(); ++cut) {
    Bytes part(frame.begin(), frame.begin() + static_cast<long>(cut));
    EXPECT_EQ(ParseFrameBody(part, 2, 1024, body), ParseStatus::kNeedMore) << cut;
  }
  Bytes long_frame = BuildDataFrame("", Bytes(100, 0x41));
  // 100 data bytes against a limit of 99 is refused rather than waited on.
  EXPECT_EQ(ParseFrameBody(long_frame, 2, 99, body), ParseStatus::kTooLong);
}

TEST(VekFrameTest, DeviceBytesAreNeverDoubled) {
  // The expected values fit twice the address kept to 8 bits, with a reply's byte one higher.
  EXPECT_EQ(CommandDeviceByte(8), 0x10);
  EXPECT_EQ(ReplyDeviceByte(8), 0x11);
  EXPECT_EQ(CommandDeviceByte(127), 0xFE);
  EXPECT_EQ(CommandDeviceByte(128), 0x00);  // kept to 8 bits
  // Neither 0x10 argument is doubled, so the frame stays six bytes.
  EXPECT_EQ(BuildAddressFrame(0x10, 0x10), (Bytes{0x10, 0x04, 0x10, 0x05, 0x10, 0x10}));
  Bytes reply = BuildReplyFrame(0x1C, 0x10, {});
  // The device byte 0x10 stands single right before the closing 10 03.
  EXPECT_EQ(reply, (Bytes{0x10, 0x02, 0x1C, 0x10, 0x10, 0x03, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace korvane
