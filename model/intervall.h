#pragma once
// TIntervall: the repetition rule of a booking (once, daily, weekly,
// monthly; limited by the booking's end date or unlimited) with its daily,
// weekly and monthly parts. Each part carries its own lock; IntervallRule is
// a plain copy of all of it for the schedule computation and the texts.
#include <cstdint>

#include "model/thread_save.h"

namespace korvane {

enum IntervallType : int32_t { kOnce = 0, kDaily = 1, kWeekly = 2, kMonthly = 3 };
enum MonthlyType : int32_t { kDayOfMonth = 0, kNthWeekday = 1 };

constexpr uint16_t kAllWeekdays = 0x7F;   // bit 0 Monday .. bit 6 Sunday
constexpr uint16_t kAllMonths = 0xFFF;    // bit 0 January .. bit 11 December

// A copy of a whole rule. Its defaults are those of a new booking.
struct IntervallRule {
  int32_t type = kOnce;
  bool unlimited = false;
  int32_t every_day = 1;
  int32_t every_week = 1;
  uint16_t wdays = kAllWeekdays;
  int32_t monthly_type = kDayOfMonth;
  int32_t day = 1;
  int32_t which_week = 1;   // 1..4 the n-th, 0 or below the last one
  int32_t wday = 1;         // 1 Monday .. 7 Sunday
  uint16_t months = kAllMonths;

  bool operator==(const IntervallRule&) const = default;
};

// Every n-th day, counted from the booking's start date.
class TIntervallDaily : public TThreadSave {
 public:
  int32_t GetEveryDay() const;
  void SetEveryDay(int32_t value);

 private:
  int32_t every_day_ = 0;
};

// Every n-th week, counted from the week of the start date, on the
// weekdays of a mask.
class TIntervallWeekly : public TThreadSave {
 public:
  int32_t GetEveryWeek() const;
  void SetEveryWeek(int32_t value);
  uint16_t GetWDays() const;
  void SetWDays(uint16_t value);

 private:
  int32_t every_week_ = 0;
  uint16_t wdays_ = 0;
};

// On a day of the month or on the n-th weekday of the month, in the months
// of a mask.
class TIntervallMonthly : public TThreadSave {
 public:
  enum Index { kType = 0, kDay = 1, kWhichWeek = 2, kWDay = 3 };

  int32_t GetInt(int index) const;  // another index reads 0
  void SetInt(int index, int32_t value);  // another index writes nothing
  uint16_t GetMonths() const;
  void SetMonths(uint16_t value);

 private:
  int32_t type_ = 0, day_ = 0, which_week_ = 0, wday_ = 0;
  uint16_t months_ = 0;
};

// The rule itself; the three parts exist whatever its type.
class TIntervall : public TThreadSave {
 public:
  int32_t GetType() const;
  void SetType(int32_t value);
  bool GetUnlimited() const;
  void SetUnlimited(bool value);

  TIntervallDaily& Daily() { return daily_; }
  TIntervallWeekly& Weekly() { return weekly_; }
  TIntervallMonthly& Monthly() { return monthly_; }
  const TIntervallDaily& Daily() const { return daily_; }
  const TIntervallWeekly& Weekly() const { return weekly_; }
  const TIntervallMonthly& Monthly() const { return monthly_; }

  IntervallRule Rule() const;
  void SetRule(const IntervallRule& rule);

 private:
  int32_t type_ = 0;
  bool unlimited_ = false;
  TIntervallDaily daily_;
  TIntervallWeekly weekly_;
  TIntervallMonthly monthly_;
};

}  // namespace korvane
