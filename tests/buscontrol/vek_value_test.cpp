// Value records: building, reading, limits.
#include <gtest/gtest.h>

#include "buscontrol/vek_value.h"

namespace korvane {
namespace {

// A record is a type byte, a length byte, two zero bytes, then the value. Shorts and longs are
// written big-endian. A short carries length 4 and two zero bytes after its two value bytes. Text
// is stored in code page 1252 with a closing 00 that the length counts.
TEST(VekValueTest, RecordsOfEveryType) {
  struct Case {
    VekValue value;
    Bytes record;
  };
  const Case cases[] = {
      {VekValue(true), {1, 1, 0, 0, 1}},
      {VekValue(false), {1, 1, 0, 0, 0}},
      {VekValue(uint8_t{0x10}), {2, 1, 0, 0, 0x10}},
      {VekValue(int16_t{1}), {3, 4, 0, 0, 0x00, 0x01, 0, 0}},
      {VekValue(int16_t{-2}), {3, 4, 0, 0, 0xFF, 0xFE, 0, 0}},
      {VekValue(int32_t{0x01020304}), {4, 4, 0, 0, 1, 2, 3, 4}},
      {VekValue(int32_t{-1}), {4, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {VekValue(std::string("AB")), {5, 3, 0, 0, 'A', 'B', 0}},
      {VekValue(std::string("")), {5, 1, 0, 0, 0}},
      {VekValue(std::string("\xC3\x9C")), {5, 2, 0, 0, 0xDC, 0}},  // Ü in 1252
  };
  for (const Case& c : cases) {
    Bytes record;
    ASSERT_TRUE(EncodeValueRecord(c.value, record));
    EXPECT_EQ(record, c.record);
    DecodedRecord decoded;
    ASSERT_TRUE(DecodeValueRecord(record, decoded));
    EXPECT_EQ(decoded.value, c.value);
  }
}

// The length byte counts 1252 characters plus the closing 00: 200 characters give 201, the most
// accepted.
TEST(VekValueTest, TextLimitCountsCp1252Characters) {
  Bytes record;
  std::string umlauts;
  for (int i = 0; i < 200; ++i) umlauts += "\xC3\xA4";  // 200 x ä: 400 bytes UTF-8, 200 in 1252
  ASSERT_TRUE(EncodeValueRecord(VekValue(umlauts), record));
  EXPECT_EQ(record[1], 201);
  EXPECT_EQ(record.size(), 4u + 201u);
  // A refused value leaves the output record exactly as it was.
  EXPECT_FALSE(EncodeValueRecord(VekValue(umlauts + "a"), record));
  EXPECT_EQ(record.size(), 4u + 201u);  // untouched
}

TEST(VekValueTest, RefusesWhatTheBusCannotCarry) {
  Bytes record;
  // An empty value has no type to write, and a text holding 00 could not end at its NUL, so both
  // are refused.
  EXPECT_FALSE(EncodeValueRecord(VekValue(), record));
  EXPECT_FALSE(EncodeValueRecord(VekValue(std::string("A\0B", 3)), record));
  EXPECT_TRUE(record.empty());
}

TEST(VekValueTest, ShortOrUnknownRecordsAreRefused) {
  // Decoding needs the four-byte header plus the value bytes its type requires, and a known type
  // byte.
  const Bytes bad[] = {
      {},
      {1, 1, 0},
      {1, 1, 0, 0},               // boolean without its byte
      {2, 1, 0, 0},
      {3, 4, 0, 0, 0x01},         // short needs two bytes
      {4, 4, 0, 0, 1, 2, 3},      // long needs four
      {0, 2, 0, 0, 0},            // device error needs two
      {7, 1, 0, 0, 0},            // unknown type
      {0xFF, 1, 0, 0, 0},
  };
  for (const Bytes& record : bad) {
    DecodedRecord decoded;
    EXPECT_FALSE(DecodeValueRecord(record, decoded)) << testing::PrintToString(record);
  }
}

TEST(VekValueTest, TextEndsAtNulOrAtTheEndOfTheRecord) {
  DecodedRecord decoded;
  // Text ends at the first 00 or at the record's end, whichever comes first. The length byte is
  // not used to cut it.
  ASSERT_TRUE(DecodeValueRecord(Bytes{5, 9, 0, 0, 'A', 'B', 0, 'C'}, decoded));
  EXPECT_EQ(decoded.value, VekValue(std::string("AB")));
  ASSERT_TRUE(DecodeValueRecord(Bytes{5, 9, 0, 0, 'A', 'B'}, decoded));  // no 00, length byte wrong
  EXPECT_EQ(decoded.value, VekValue(std::string("AB")));
  // Type 6 keeps its bytes raw in 1252 rather than converting them.
  ASSERT_TRUE(DecodeValueRecord(Bytes{6, 3, 0, 0, 0xE4, 'x', 0}, decoded));
  EXPECT_EQ(decoded.type, VekRecordType::kPartialText);
  EXPECT_EQ(decoded.text_1252, "\xE4x");
}

TEST(VekValueTest, DeviceErrorRecordIsSignExtended) {
  DecodedRecord decoded;
  ASSERT_TRUE(DecodeValueRecord(EncodeErrorRecord(220), decoded));
  EXPECT_EQ(decoded.type, VekRecordType::kDeviceError);
  EXPECT_EQ(decoded.device_error, 220);
  // The two error bytes are read as a signed big-endian value, so FF FE gives -2.
  ASSERT_TRUE(DecodeValueRecord(Bytes{0, 2, 0, 0, 0xFF, 0xFE}, decoded));
  EXPECT_EQ(decoded.device_error, -2);
}

}  // namespace
}  // namespace korvane
