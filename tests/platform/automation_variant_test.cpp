/*
 * Checks the automation value types: Guid parsing and formatting, Variant construction and typed
 * access, Variant text conversion to and from code page 1252, ChangeType coercion, and
 * DispatchArgs argument reading. Variants are compared by type tag and value throughout, and
 * reading one with the wrong tag throws std::logic_error.
 */
#include <gtest/gtest.h>

#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/variant.h"

namespace korvane {
namespace {

// Parsing accepts lower-case hex, but ToString prints upper case. data4[0] is 0x88 from the 882C
// group, and data4[7] is 0x51, the last byte of the final group.
TEST(AutomationGuidTest, TextFormRoundTripsAndIsUpperCase) {
  Guid guid = Guid::FromString("{3c8256e6-d509-11d6-882c-0050fc262051}");
  EXPECT_EQ(guid.data1, 0x3C8256E6u);
  EXPECT_EQ(guid.data2, 0xD509);
  EXPECT_EQ(guid.data3, 0x11D6);
  EXPECT_EQ(guid.data4[0], 0x88);
  EXPECT_EQ(guid.data4[7], 0x51);
  EXPECT_EQ(guid.ToString(), "{3C8256E6-D509-11D6-882C-0050FC262051}");
  EXPECT_EQ(Guid::Parse(guid.ToString()), guid);
  EXPECT_TRUE(Guid{}.IsNull());
  EXPECT_EQ(Guid{}.ToString(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(AutomationGuidTest, MalformedTextsAreRefused) {
  // Each text breaks exactly one rule: empty, no braces, a last group one digit short or one too
  // long, a wrong separator, a non-hex digit, or round brackets. Parse signals failure with an
  // empty optional, while FromString throws.
  for (const char* text : {"", "3C8256E6-D509-11D6-882C-0050FC262051",
                           "{3C8256E6-D509-11D6-882C-0050FC26205}",
                           "{3C8256E6-D509-11D6-882C-0050FC2620511}",
                           "{3C8256E6+D509-11D6-882C-0050FC262051}",
                           "{3C8256E6-D509-11D6-882C-0050FC26205G}",
                           "(3C8256E6-D509-11D6-882C-0050FC262051)"}) {
    EXPECT_FALSE(Guid::Parse(text).has_value()) << text;
  }
  EXPECT_THROW(Guid::FromString("nonsense"), std::invalid_argument);
}

TEST(AutomationVariantTest, TypedValuesAndAutomationBooleans) {
  EXPECT_TRUE(Variant().IsEmpty());
  // An automation true is stored as -1, with all bits set, not as 1; BoolRaw exposes that raw
  // value.
  EXPECT_EQ(Variant::Bool(true).BoolRaw(), -1);
  EXPECT_EQ(Variant::Bool(false).BoolRaw(), 0);
  EXPECT_EQ(Variant::UI1(200).UI1Value(), 200);
  EXPECT_EQ(Variant::I2(-5).I2Value(), -5);
  EXPECT_EQ(Variant::I4(70000).I4Value(), 70000);
  // Equality compares the type tag as well as the value, so the same number held as I2 and as I4
  // differs.
  EXPECT_NE(Variant::I2(1), Variant::I4(1));
  // Reading with the wrong tag is a programming error.
  EXPECT_THROW(Variant::I2(1).I4Value(), std::logic_error);
  EXPECT_THROW(Variant().BstrValue(), std::logic_error);
}

TEST(AutomationVariantTest, TextsCrossTheByteBoundaryAs1252) {
  Variant text = Variant::Bstr("Zürich €5");
  // The source literal is UTF-8: ü becomes 0xFC and € becomes 0x80 in 1252. The expected string is
  // split after \x80 so that 5 is not read as part of the hex escape.
  EXPECT_EQ(text.ToCp1252(), "Z\xFCrich \x80" "5");
  EXPECT_EQ(Variant::FromCp1252("Z\xFCrich \x80" "5"), text);
  // A character 1252 cannot hold becomes '?'.
  EXPECT_EQ(Variant::Bstr("\xE2\x86\x92").ToCp1252(), "?");
}

// One coercion: the source value, the target type, the expected HRESULT, and the result expected
// on S_OK, which is ignored otherwise.
struct ChangeCase {
  Variant from;
  VarType to;
  HRESULT hr;
  Variant expected;
};

TEST(AutomationVariantTest, ChangeTypeCoercesLikeAnAutomationCall) {
  // Narrowing is range-checked: 300 fits I2, but 70000 is above 32767 and -1 is below 0 for UI1.
  // Doubles round half to even, so 2.5 gives 2 and 3.5 gives 4. Strings are trimmed, parsed and
  // then range-checked; empty, NaN and infinity texts are type mismatches. Empty converts to zero
  // but Null does not.
  const ChangeCase cases[] = {
      {Variant::I4(300), VT_I2, S_OK, Variant::I2(300)},
      {Variant::I4(70000), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant::I2(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {Variant::UI1(255), VT_I4, S_OK, Variant::I4(255)},
      {Variant::Bool(true), VT_I2, S_OK, Variant::I2(-1)},
      {Variant::I4(7), VT_BOOL, S_OK, Variant::Bool(true)},
      {Variant::R8(2.5), VT_I2, S_OK, Variant::I2(2)},   // half to even
      {Variant::R8(3.5), VT_I2, S_OK, Variant::I2(4)},
      {Variant::Bstr(" 12 "), VT_I2, S_OK, Variant::I2(12)},
      {Variant::Bstr("-40000"), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant::Bstr("abc"), VT_I2, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr("nan"), VT_I2, DISP_E_TYPEMISMATCH, {}},   // not a number to round
      {Variant::Bstr("-NaN"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr("inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {Variant::Null(), VT_I2, DISP_E_TYPEMISMATCH, {}},
      {Variant(), VT_I2, S_OK, Variant::I2(0)},
      {Variant::I2(-7), VT_BSTR, S_OK, Variant::Bstr("-7")},
      {Variant::Bool(false), VT_BSTR, S_OK, Variant::Bstr("False")},
      {Variant::I2(3), VT_R8, S_OK, Variant::R8(3)},
  };
  for (const ChangeCase& c : cases) {
    // Every case presets out to I4(12345), so a failed conversion that wrote anything at all would
    // show.
    Variant out = Variant::I4(12345);
    EXPECT_EQ(c.from.ChangeType(c.to, out), c.hr) << c.from << " -> " << c.to;
    if (c.hr == S_OK) EXPECT_EQ(out, c.expected) << c.from;
    else EXPECT_EQ(out, Variant::I4(12345)) << "left unchanged on failure: " << c.from;
  }
}

TEST(AutomationDispatchArgsTest, CountAndFirstConversionFailureAreReported) {
  const Variant args[] = {Variant::I2(28), Variant::Bstr("x"), Variant::I4(70000)};
  DispatchArgs reader(args);
  // ExpectCount requires the exact count, not a minimum.
  EXPECT_EQ(reader.ExpectCount(3), S_OK);
  EXPECT_EQ(reader.ExpectCount(2), DISP_E_BADPARAMCOUNT);
  int16_t value = 0;
  EXPECT_TRUE(reader.GetI2(0, value));
  EXPECT_EQ(value, 28);
  EXPECT_FALSE(reader.GetI2(1, value));
  // 70000 does not fit I2 (an overflow), but Error still reports the string's type mismatch
  // because only the first failure is kept.
  EXPECT_FALSE(reader.GetI2(2, value));
  EXPECT_EQ(reader.Error(), DISP_E_TYPEMISMATCH);  // the first failure is kept
  int32_t wide = 0;
  EXPECT_TRUE(reader.GetI4(2, wide));
  EXPECT_EQ(wide, 70000);
  EXPECT_FALSE(reader.GetI4(3, wide));  // past the end
}

}  // namespace
}  // namespace korvane
