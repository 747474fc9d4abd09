/*
 * Checks the default formats: decimal comma, day.month.year dates and 24-hour times, plus the
 * parsers that read them back. Output ignores the process C locale. Parsing takes either comma or
 * dot as the decimal separator, but nothing beyond plain decimal notation.
 */
#include "platform/format_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

const FormatSettings& fs = DefaultFormatSettings();

TEST(FormatSettings, FloatToTextIsShortestGermanText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {39815.5, "39815,5"}, {1.0, "1"}, {0.25, "0,25"}, {-2.5, "-2,5"}, {0.0, "0"}, {-0.0, "0"},
      {0.1, "0,1"}, {1e20, "100000000000000000000"}, {1e-7, "0,0000001"}, {123456789012345.0, "123456789012345"},
      {1.0 / 3.0, "0,333333333333333"}, {46005.291666666664, "46005,2916666667"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"}, {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.FloatToText(c.value), c.text) << c.value;
  FormatSettings dot;
  // The separator is set per instance, so changing it here leaves the shared default untouched.
  dot.decimal_separator = '.';
  EXPECT_EQ(dot.FloatToText(39815.5), "39815.5");
}

TEST(FormatSettings, FloatTextReadsBack) {
  for (double v : {39815.5, 0.1, 1e-9, 46005.291666666664, -1234.5678, 9.87654321e14}) {
    auto back = fs.ParseFloat(fs.FloatToText(v));
    ASSERT_TRUE(back) << v;
    // The allowed error is relative to the value, matching the 15-digit precision of the text.
    EXPECT_NEAR(*back, v, std::fabs(v) * 1e-14) << v;
  }
}

TEST(FormatSettings, ParseFloatAcceptsBothSeparatorsAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"12,5", 12.5}, {"12.5", 12.5}, {" -3 ", -3}, {",5", 0.5}, {"5,", 5}, {"-,5", -0.5},
      {"1e3", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {",", std::nullopt},
      {"1,2,3", std::nullopt}, {"1.2,3", std::nullopt}, {"+5", std::nullopt}, {"--5", std::nullopt},
      {"12 5", std::nullopt}, {"0x10", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {std::string(400, '9'), std::nullopt},  // beyond double
  };
  for (const auto& c : cases) EXPECT_EQ(fs.ParseFloat(c.text), c.value) << c.text;
}

TEST(FormatSettings, ProcessLocaleIsIgnored) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // Falls back to C.UTF-8 when a German locale is not installed. The checks use EXPECT, so the
  // saved locale is restored even when they fail.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "C.UTF-8");
  EXPECT_EQ(fs.FloatToText(2.5), "2,5");
  EXPECT_EQ(fs.ParseFloat("2.5"), 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatSettings, DatesAndTimesAsText) {
  const double value = *TryEncodeDate(2026, 12, 24) + *TryEncodeTime(7, 5, 0);
  EXPECT_EQ(fs.DateToText(value), "24.12.2026");
  EXPECT_EQ(fs.TimeToText(value), "07:05:00");
  EXPECT_EQ(fs.DateTimeToText(value), "24.12.2026 07:05:00");
  EXPECT_EQ(fs.DateToText(0), "30.12.1899");
}

TEST(FormatSettings, ParseDate) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"24.12.2026", TryEncodeDate(2026, 12, 24)}, {"1.2.2026", TryEncodeDate(2026, 2, 1)},
      {" 01.02.2026 ", TryEncodeDate(2026, 2, 1)}, {"1.2.26", TryEncodeDate(2026, 2, 1)},
      {"1.2.49", TryEncodeDate(2049, 2, 1)},        {"1.2.50", TryEncodeDate(1950, 2, 1)},
      {"29.2.2023", std::nullopt}, {"31.4.2026", std::nullopt}, {"1.13.2026", std::nullopt},
      {"0.1.2026", std::nullopt},  {"1.1.226", std::nullopt},   {"1.1.20266", std::nullopt},
      {"001.1.2026", std::nullopt}, {"1/1/2026", std::nullopt}, {"", std::nullopt},
      {"24.12.2026x", std::nullopt}, {"24.12.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.ParseDate(c.text), c.value) << c.text;
}

TEST(FormatSettings, ParseTimeAndDateTime) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"07:05:00", TryEncodeTime(7, 5, 0)}, {"7:5", TryEncodeTime(7, 5, 0)}, {"23:59:59", TryEncodeTime(23, 59, 59)},
      {"24:00", std::nullopt}, {"12:60", std::nullopt}, {"12", std::nullopt}, {"12:", std::nullopt},
      {"12:00:", std::nullopt}, {"1:2:3:4", std::nullopt}, {"-1:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.ParseTime(c.text), c.value) << c.text;
  const double christmas = *TryEncodeDate(2026, 12, 24);
  // The time part is optional, but an invalid one fails the whole text. A value with whole seconds
  // survives formatting and parsing exactly.
  EXPECT_EQ(fs.ParseDateTime("24.12.2026 07:05:00"), christmas + *TryEncodeTime(7, 5, 0));
  EXPECT_EQ(fs.ParseDateTime("24.12.2026"), christmas);
  EXPECT_EQ(fs.ParseDateTime("24.12.2026 7:61"), std::nullopt);
  const double value = christmas + *TryEncodeTime(13, 14, 15);
  EXPECT_EQ(fs.ParseDateTime(fs.DateTimeToText(value)), value);
}

}  // namespace
}  // namespace korvane
