/*
 * Implements Variant, a value tagged with its type that keeps an integer, a real or a UTF-8 text
 * in one of three slots and leaves the other two at zero or empty. The factories fill the slot
 * that belongs to the tag, and each typed read calls Expect to check the tag before it returns
 * that slot. ChangeType first turns the source into a double through NumericValue, then builds the
 * target from it, checking the range when the target is an integer type. Text targets are
 * formatted straight from the stored slot, and Describe is what backs the stream operator.
 */
#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/cp1252.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

// Gives the name of a tag for messages; any value outside the listed tags comes out as "VT_?".
const char* TypeName(VarType type) {
  switch (type) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R8: return "VT_R8";
    case VT_DATE: return "VT_DATE";
    case VT_BSTR: return "VT_BSTR";
    case VT_BOOL: return "VT_BOOL";
    case VT_UI1: return "VT_UI1";
  }
  return "VT_?";
}

// Booleans count as integers because they are stored in integer_ as -1 or 0, so a true boolean
// reads as the number -1.
bool IsIntegerType(VarType type) {
  return type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_BOOL;
}

// Decimal text to a number: an integer, or a real with '.' as separator.
bool ParseNumber(std::string_view text, double& value) {
  // Blanks around the number are ignored; text that is empty once trimmed is no number.
  std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // from_chars does not take a leading '+', so it is skipped here and "+7" reads as 7.
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be used up: for "12abc" the parse stops at 'a', so ptr is not end and the
  // result is false.
  return ec == std::errc() && ptr == end;
}

std::string RealText(double value) {
  char text[32];
  // Up to 15 significant digits with no trailing zeros: 0.1 gives "0.1" and 1e20 gives "1e+20".
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

Variant Variant::Null() { return Variant(VT_NULL, 0, 0, {}); }
Variant Variant::UI1(uint8_t value) { return Variant(VT_UI1, value, 0, {}); }
Variant Variant::I2(int16_t value) { return Variant(VT_I2, value, 0, {}); }
Variant Variant::I4(int32_t value) { return Variant(VT_I4, value, 0, {}); }
Variant Variant::Bool(bool value) {
  // True is stored as VARIANT_TRUE (-1), so BoolRaw returns the automation value.
  return Variant(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE, 0, {});
}
Variant Variant::R8(double value) { return Variant(VT_R8, 0, value, {}); }
Variant Variant::Date(double day_count) { return Variant(VT_DATE, 0, day_count, {}); }
Variant Variant::Bstr(std::string utf8) { return Variant(VT_BSTR, 0, 0, std::move(utf8)); }
Variant Variant::FromCp1252(std::string_view bytes) { return Bstr(Cp1252ToUtf8(bytes)); }

void Variant::Expect(VarType type) const {
  if (type_ != type) {
    throw std::logic_error(std::string("variant holds ") + TypeName(type_) + ", not " +
                           TypeName(type));
  }
}

uint8_t Variant::UI1Value() const { Expect(VT_UI1); return static_cast<uint8_t>(integer_); }
int16_t Variant::I2Value() const { Expect(VT_I2); return static_cast<int16_t>(integer_); }
int32_t Variant::I4Value() const { Expect(VT_I4); return static_cast<int32_t>(integer_); }
bool Variant::BoolValue() const { Expect(VT_BOOL); return integer_ != 0; }
int16_t Variant::BoolRaw() const { Expect(VT_BOOL); return static_cast<int16_t>(integer_); }
const std::string& Variant::BstrValue() const { Expect(VT_BSTR); return text_; }
std::string Variant::ToCp1252() const { Expect(VT_BSTR); return Utf8ToCp1252(text_); }

double Variant::RealValue() const {
  // VT_DATE reads the same real slot; any other tag except VT_R8 throws inside Expect.
  if (type_ != VT_DATE) Expect(VT_R8);
  return real_;
}

// Returns false for VT_NULL and for text that is not a number; on a non-finite real, value is
// still written before false is returned.
bool Variant::NumericValue(double& value) const {
  if (type_ == VT_EMPTY) { value = 0; return true; }
  if (IsIntegerType(type_)) { value = static_cast<double>(integer_); return true; }
  if (type_ == VT_R8 || type_ == VT_DATE) { value = real_; return std::isfinite(real_); }
  if (type_ == VT_BSTR) {
    // Automation texts for booleans: "True" gives -1, so it converts to VT_I2 as -1 and to VT_BOOL
    // as true.
    if (EqualsIgnoreCase(Trim(text_), "true")) { value = -1; return true; }
    if (EqualsIgnoreCase(Trim(text_), "false")) { value = 0; return true; }
    // from_chars also reads "nan" and "inf", which no integer can take.
    return ParseNumber(text_, value) && std::isfinite(value);
  }
  return false;
}

HRESULT Variant::ChangeType(VarType target, Variant& out) const {
  // This check comes before the Null check, so Null to VT_NULL still succeeds as a copy.
  if (target == type_) { out = *this; return S_OK; }
  if (target == VT_EMPTY) { out = Variant(); return S_OK; }
  // Apart from the two cases above, Null converts to nothing.
  if (type_ == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (target == VT_BSTR) {
    // Empty becomes "", booleans become "True" or "False", integers become decimal text, and reals
    // and dates become RealText of the stored real.
    if (type_ == VT_EMPTY) out = Bstr("");
    else if (type_ == VT_BOOL) out = Bstr(integer_ != 0 ? "True" : "False");
    else if (IsIntegerType(type_)) out = Bstr(std::to_string(integer_));
    else out = Bstr(RealText(real_));
    return S_OK;
  }
  double value = 0;
  if (!NumericValue(value)) return DISP_E_TYPEMISMATCH;
  // Reals and dates take the number as it is: the text "2.5" becomes 2.5.
  if (target == VT_R8 || target == VT_DATE) { out = Variant(target, 0, value, {}); return S_OK; }
  // Any non-zero value is true before any rounding, so 0.4 becomes true.
  if (target == VT_BOOL) { out = Bool(value != 0); return S_OK; }
  // Reals round half to even, as the automation model does.
  double rounded = std::nearbyint(value);
  double low = 0, high = 0;
  switch (target) {
    case VT_UI1: low = 0; high = 255; break;
    case VT_I2: low = INT16_MIN; high = INT16_MAX; break;
    case VT_I4: low = INT32_MIN; high = INT32_MAX; break;
    // Targets such as VT_NULL, which have no range here, do not convert.
    default: return DISP_E_TYPEMISMATCH;
  }
  // For VT_UI1, 255.4 rounds to 255 and passes, while 255.5 rounds to 256 and overflows; -0.4
  // rounds to -0, which is not below 0, and stores 0.
  if (rounded < low || rounded > high) return DISP_E_OVERFLOW;
  out = Variant(target, static_cast<int64_t>(rounded), 0, {});
  return S_OK;
}

// All slots are compared, and this works because the factories zero the slots they do not use; a
// NaN real is never equal, not even to itself.
bool operator==(const Variant& a, const Variant& b) {
  return a.type_ == b.type_ && a.integer_ == b.integer_ && a.real_ == b.real_ &&
         a.text_ == b.text_;
}

std::string Variant::Describe() const {
  std::string text = TypeName(type_);
  // Booleans show their stored number, e.g. "VT_BOOL -1".
  if (IsIntegerType(type_)) text += " " + std::to_string(integer_);
  else if (type_ == VT_R8 || type_ == VT_DATE) text += " " + RealText(real_);
  else if (type_ == VT_BSTR) text += " \"" + text_ + "\"";
  return text;
}

std::ostream& operator<<(std::ostream& out, const Variant& value) {
  return out << value.Describe();
}

}  // namespace korvane
