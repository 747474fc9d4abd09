/*
 * Holds the table of value numbers and answers lookups on it; each row gives a number's kind, bus
 * id, SNMP OID suffix and form, the type a write is held in, and its meaning. The rows are sorted
 * by number, which the binary search in FindValueNumber needs. NumberToBusId and NumberToOid fetch
 * a row through RowOf, which throws ModelError for any number the table lacks. NumberToOid joins
 * kSnmpBaseOid with the row's suffix and picks the read and write converters from the SNMP form.
 * FamilyOf and AudioChannelValue work from the number alone or from AudioChannelValues, not from
 * the table.
 */
#include "model/value_numbers.h"

#include <algorithm>

#include "model/model_error.h"

namespace korvane {

namespace {

using K = ValueKind;
using F = SnmpForm;
// Short names for the kind column of the table below.
constexpr K S = K::kSetting;
constexpr K M = K::kMeasurement;

// Number, kind, bus id, SNMP suffix, SNMP form, written as, meaning.
constexpr ValueNumberInfo kTable[] = {
    {0, M, 0, ".1.3.1.2.1", F::kFamilyCode, VT_EMPTY, "device type"},
    {1, S, 0, nullptr, F::kNone, VT_UI1, "display mode (live only)"},
    // Ferolo settings
    {257, S, 24, ".2.7.1", F::kText, VT_BSTR, "station name"},
    {258, S, 12, ".2.3.1", F::kText, VT_I2, "frequency (10 kHz)"},
    {259, S, 13, ".2.3.2", F::kText, VT_UI1, "antenna input"},
    {260, S, 16, ".2.4.1", F::kEnumeration, VT_UI1, "IF/MPX filter"},
    {261, S, 17, ".2.4.2", F::kText, VT_UI1, "stereo threshold"},
    {262, S, 22, ".2.6.2", F::kEnumeration, VT_BOOL, "test tone"},
    // Ferolo measurements
    {288, M, 19, ".3.6.2", F::kEnumeration, VT_EMPTY, "RDS TP"},
    {289, M, 20, ".3.6.3", F::kText, VT_EMPTY, "RDS PI"},
    {290, M, 24, ".3.6.7", F::kEnumeration, VT_EMPTY, "RDS PTY"},
    {291, M, 18, ".3.6.1", F::kEnumeration, VT_EMPTY, "RDS TA"},
    {292, M, 21, ".3.6.4", F::kEnumeration, VT_EMPTY, "RDS DI"},
    {293, M, 22, ".3.6.5", F::kText, VT_EMPTY, "RDS PS"},
    {294, M, 23, ".3.6.6", F::kEnumeration, VT_EMPTY, "RDS MS"},
    {295, M, 25, ".3.6.8", F::kText, VT_EMPTY, "RDS RT"},
    {296, M, 26, ".3.6.9", F::kText, VT_EMPTY, "RDS time"},
    {297, M, 27, ".3.6.10", F::kText, VT_EMPTY, "RDS date"},
    {298, M, 16, ".3.5.1", F::kText, VT_EMPTY, "audio level left"},
    {299, M, 17, ".3.5.2", F::kText, VT_EMPTY, "audio level right"},
    {300, M, 15, ".3.4.5", F::kText, VT_EMPTY, "deviation"},
    {301, M, 14, ".3.4.4", F::kText, VT_EMPTY, "(no accessor)"},
    {302, M, 10, ".3.3.2", F::kText, VT_EMPTY, "signal strength"},
    {303, M, 9, ".3.3.1", F::kEnumeration, VT_EMPTY, "pfc"},
    {304, M, 1, ".2.5.5", F::kText, VT_EMPTY, "(no accessor)"},
    // Dorvex settings
    {513, S, 35, nullptr, F::kNone, VT_BSTR, "station name"},
    {514, S, 12, nullptr, F::kNone, VT_UI1, "headphone output"},
    {515, S, 13, nullptr, F::kNone, VT_I4, "frequency"},
    {516, S, 14, nullptr, F::kNone, VT_I4, "LNB oscillator frequency"},
    {517, S, 15, nullptr, F::kNone, VT_UI1, "LNB"},
    {518, S, 16, nullptr, F::kNone, VT_UI1, "polarisation"},
    {519, S, 17, nullptr, F::kNone, VT_UI1, "demodulator mode"},
    {520, S, 18, nullptr, F::kNone, VT_I4, "demodulator rate"},
    {521, S, 19, nullptr, F::kNone, VT_UI1, "demodulator puncture rate"},
    {528, S, 20, nullptr, F::kNone, VT_UI1, "audio mode, channel 1"},
    {529, S, 21, nullptr, F::kNone, VT_UI1, "audio mode, channel 2"},
    {530, S, 22, nullptr, F::kNone, VT_UI1, "audio mode, channel 3"},
    {532, S, 23, nullptr, F::kNone, VT_I2, "audio level, channel 1"},
    {533, S, 24, nullptr, F::kNone, VT_I2, "audio level, channel 2"},
    {534, S, 25, nullptr, F::kNone, VT_I2, "audio level, channel 3"},
    {536, S, 26, nullptr, F::kNone, VT_UI1, "audio output, channel 1"},
    {537, S, 27, nullptr, F::kNone, VT_UI1, "audio output, channel 2"},
    {538, S, 28, nullptr, F::kNone, VT_UI1, "audio output, channel 3"},
    {540, S, 29, nullptr, F::kNone, VT_I2, "PID mode and PID, channel 1"},
    {541, S, 30, nullptr, F::kNone, VT_I2, "PID mode and PID, channel 2"},
    {542, S, 31, nullptr, F::kNone, VT_I2, "PID mode and PID, channel 3"},
    // Dorvex measurements
    {544, M, 9, nullptr, F::kNone, VT_EMPTY, "carrier to noise"},
    {545, M, 10, nullptr, F::kNone, VT_EMPTY, "bit error rate"},
    {546, M, 11, nullptr, F::kNone, VT_EMPTY, "transport stream rate"},
    {547, M, 21, nullptr, F::kNone, VT_EMPTY, "first service id"},
    {548, M, 22, nullptr, F::kNone, VT_EMPTY, "next service id"},
    {560, M, 12, nullptr, F::kNone, VT_EMPTY, "volume left, channel 1"},
    {561, M, 13, nullptr, F::kNone, VT_EMPTY, "volume left, channel 2"},
    {562, M, 14, nullptr, F::kNone, VT_EMPTY, "volume left, channel 3"},
    {564, M, 15, nullptr, F::kNone, VT_EMPTY, "volume right, channel 1"},
    {565, M, 16, nullptr, F::kNone, VT_EMPTY, "volume right, channel 2"},
    {566, M, 17, nullptr, F::kNone, VT_EMPTY, "volume right, channel 3"},
    {568, M, 18, nullptr, F::kNone, VT_EMPTY, "audio information, channel 1"},
    {569, M, 19, nullptr, F::kNone, VT_EMPTY, "audio information, channel 2"},
    {570, M, 20, nullptr, F::kNone, VT_EMPTY, "audio information, channel 3"},
};

// Shared by RowOf and NumberToOid. Because it is noreturn, both can carry on as if a usable row
// had been found.
[[noreturn]] void ThrowUndefined(int32_t number) {
  throw ModelError("Konstante nicht definiert (" + std::to_string(number) + ")");
}

// Turns a missing row into a ModelError, so callers get a reference and need no null check.
const ValueNumberInfo& RowOf(int32_t number) {
  const ValueNumberInfo* row = FindValueNumber(number);
  if (!row) ThrowUndefined(number);
  return *row;
}

}  // namespace

std::span<const ValueNumberInfo> ValueNumberTable() { return kTable; }

const ValueNumberInfo* FindValueNumber(int32_t number) {
  // lower_bound returns the first row whose number is not below the one asked; this holds only
  // while the rows stay in ascending order.
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), number,
                             [](const ValueNumberInfo& row, int32_t n) { return row.number < n; });
  // An absent number lands on the next higher row or on the end. For example, 263 lands on row
  // 288, which differs, so the result is null.
  if (it == std::end(kTable) || it->number != number) return nullptr;
  return &*it;
}

// Reads bits 8 to 15 without consulting the table, so it also answers for numbers that have no
// row: 258 gives 1, 515 gives 2, and 0 and 1 give 0.
ValueFamily FamilyOf(int32_t number) { return static_cast<ValueFamily>((number >> 8) & 0xFF); }

uint8_t NumberToBusId(int32_t number) { return RowOf(number).bus_id; }

SnmpMapping NumberToOid(int32_t number) {
  const ValueNumberInfo& row = RowOf(number);
  // Among rows with no SNMP form, the display-mode number gets a default mapping; every other such
  // number, including all the Dorvex ones, throws.
  if (row.snmp_form == SnmpForm::kNone) {
    if (number == value_number::kDisplayMode) return {};
    ThrowUndefined(number);
  }
  SnmpMapping mapping;
  mapping.oid = std::string(kSnmpBaseOid) + row.oid_suffix;
  // Scalar SNMP objects take the instance suffix ".0", so 258 gives kSnmpBaseOid + ".2.3.1.0". The
  // device type's OID is the base plus its suffix alone.
  if (number != value_number::kDeviceType) mapping.oid += ".0";
  switch (row.snmp_form) {
    // The program counts from 0 and the agent from 1, so IF/MPX filter value 0 is sent as "1", and
    // "1" reads back as 0.
    case SnmpForm::kEnumeration:
      mapping.read = &VarFromIndexText;
      mapping.write = &IndexTextFromVar;
      break;
    // Reads keep only the first kTunerTypeTextLength characters of the agent's text, and writes
    // send the text form unchanged.
    case SnmpForm::kFamilyCode:
      mapping.read = &VarFromText3;
      mapping.write = &TextFromVar;
      break;
    default:
      mapping.read = &VarFromText;
      mapping.write = &TextFromVar;
      break;
  }
  return mapping;
}

int32_t AudioChannelValue(int group, int channel) {
  // Groups run from 0 to kAudioInformation and channels from 1 to 3; anything outside gives -1.
  if (group < 0 || group > kAudioInformation || channel < 1 || channel > 3) return -1;
  // Each group has three slots, channel 1 first: group 0 uses indices 1 to 3, and group 2, channel
  // 3 is index 9.
  return AudioChannelValues[3 * group + channel];
}

}  // namespace korvane
