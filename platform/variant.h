#pragma once
// Variant: the tagged value that travels through the automation layer (the
// arguments and results of dispatch calls, the values of tuner settings).
// Texts (VT_BSTR) are UTF-8 inside; where they cross a byte boundary they go
// through the Windows-1252 codec (FromCp1252 / ToCp1252).
// Booleans are automation booleans: true is all bits set (-1), false 0.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/hresult.h"

namespace korvane {

// Type tags, numbered as in the automation model. Only the tags with a
// factory below are ever held by a Variant.
enum VarType : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI1 = 17,
};

inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

class Variant {
 public:
  Variant() = default;  // VT_EMPTY

  static Variant Null();
  static Variant UI1(uint8_t value);
  static Variant I2(int16_t value);
  static Variant I4(int32_t value);
  static Variant Bool(bool value);
  static Variant R8(double value);
  static Variant Date(double day_count);
  static Variant Bstr(std::string utf8);
  // A text received as 1252 bytes.
  static Variant FromCp1252(std::string_view bytes);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VT_EMPTY; }

  // Typed reads. Each requires the matching tag and throws
  // std::logic_error otherwise (a programming error, not bad input).
  uint8_t UI1Value() const;
  int16_t I2Value() const;
  int32_t I4Value() const;
  bool BoolValue() const;            // any non-zero automation boolean is true
  int16_t BoolRaw() const;           // VARIANT_TRUE or VARIANT_FALSE
  double RealValue() const;          // VT_R8 and VT_DATE
  const std::string& BstrValue() const;
  // The text as 1252 bytes (a character 1252 cannot hold becomes '?').
  std::string ToCp1252() const;

  // Converts to another tag the way an automation call coerces an argument:
  // between the integer types, booleans and reals with a range check
  // (DISP_E_OVERFLOW), from a decimal text, and to a text. Empty converts to
  // 0 / false / "". Anything else gives DISP_E_TYPEMISMATCH and leaves `out`
  // unchanged.
  HRESULT ChangeType(VarType target, Variant& out) const;

  // Same tag and same value.
  friend bool operator==(const Variant& a, const Variant& b);

  // "VT_I2 300", "VT_BSTR \"abc\"", ... for messages and test output.
  std::string Describe() const;

 private:
  Variant(VarType type, int64_t integer, double real, std::string text)
      : type_(type), integer_(integer), real_(real), text_(std::move(text)) {}
  void Expect(VarType type) const;
  bool NumericValue(double& value) const;

  VarType type_ = VT_EMPTY;
  int64_t integer_ = 0;  // VT_UI1, VT_I2, VT_I4, VT_BOOL
  double real_ = 0;      // VT_R8, VT_DATE
  std::string text_;     // VT_BSTR (UTF-8)
};

std::ostream& operator<<(std::ostream& out, const Variant& value);

}  // namespace korvane
