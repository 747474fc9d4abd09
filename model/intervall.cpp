/*
 * Getters and setters for the repetition rule and its three parts, each under its own object's
 * lock: reads take a read guard and writes take a write guard. Rule and SetRule copy every field
 * between a TIntervall and a plain IntervallRule while holding the outer lock, and take each
 * part's lock in turn inside it. The lock order is therefore rule, then part.
 */
#include "model/intervall.h"

namespace korvane {

int32_t TIntervallDaily::GetEveryDay() const {
  ReadGuard guard(Sync());
  return every_day_;
}

void TIntervallDaily::SetEveryDay(int32_t value) {
  WriteGuard guard(Sync());
  every_day_ = value;
}

int32_t TIntervallWeekly::GetEveryWeek() const {
  ReadGuard guard(Sync());
  return every_week_;
}

void TIntervallWeekly::SetEveryWeek(int32_t value) {
  WriteGuard guard(Sync());
  every_week_ = value;
}

uint16_t TIntervallWeekly::GetWDays() const {
  ReadGuard guard(Sync());
  return wdays_;
}

void TIntervallWeekly::SetWDays(uint16_t value) {
  WriteGuard guard(Sync());
  wdays_ = value;
}

int32_t TIntervallMonthly::GetInt(int index) const {
  ReadGuard guard(Sync());
  switch (index) {
    case kType: return type_;
    case kDay: return day_;
    case kWhichWeek: return which_week_;
    case kWDay: return wday_;
    default: return 0;
  }
}

void TIntervallMonthly::SetInt(int index, int32_t value) {
  WriteGuard guard(Sync());
  switch (index) {
    case kType: type_ = value; break;
    case kDay: day_ = value; break;
    case kWhichWeek: which_week_ = value; break;
    case kWDay: wday_ = value; break;
    default: break;
  }
}

uint16_t TIntervallMonthly::GetMonths() const {
  ReadGuard guard(Sync());
  return months_;
}

void TIntervallMonthly::SetMonths(uint16_t value) {
  WriteGuard guard(Sync());
  months_ = value;
}

int32_t TIntervall::GetType() const {
  ReadGuard guard(Sync());
  return type_;
}

// No range check is made: any int32 is stored, including values outside kOnce..kMonthly.
void TIntervall::SetType(int32_t value) {
  WriteGuard guard(Sync());
  type_ = value;
}

bool TIntervall::GetUnlimited() const {
  ReadGuard guard(Sync());
  return unlimited_;
}

void TIntervall::SetUnlimited(bool value) {
  WriteGuard guard(Sync());
  unlimited_ = value;
}

// The rule's own lock is held throughout, so a SetRule on another thread is
// seen either whole or not at all (the parts are only written by SetRule
// under the same lock, or directly through their own setters).
IntervallRule TIntervall::Rule() const {
  ReadGuard guard(Sync());
  // This starts from IntervallRule's defaults, but every field is overwritten below. A fresh
  // TIntervall therefore reads back the parts' zero defaults (every_day 0, wdays 0), not those of
  // a new booking, until SetRule runs.
  IntervallRule rule;
  rule.type = type_;
  rule.unlimited = unlimited_;
  rule.every_day = daily_.GetEveryDay();
  rule.every_week = weekly_.GetEveryWeek();
  rule.wdays = weekly_.GetWDays();
  // monthly_type is the part's kDayOfMonth/kNthWeekday choice. It is separate from type_, which
  // holds kOnce..kMonthly.
  rule.monthly_type = monthly_.GetInt(TIntervallMonthly::kType);
  rule.day = monthly_.GetInt(TIntervallMonthly::kDay);
  rule.which_week = monthly_.GetInt(TIntervallMonthly::kWhichWeek);
  rule.wday = monthly_.GetInt(TIntervallMonthly::kWDay);
  rule.months = monthly_.GetMonths();
  return rule;
}

void TIntervall::SetRule(const IntervallRule& rule) {
  // The write guard is held across all part setters, so a concurrent Rule on this object sees none
  // or all of the fields written here.
  WriteGuard guard(Sync());
  type_ = rule.type;
  unlimited_ = rule.unlimited;
  daily_.SetEveryDay(rule.every_day);
  weekly_.SetEveryWeek(rule.every_week);
  weekly_.SetWDays(rule.wdays);
  monthly_.SetInt(TIntervallMonthly::kType, rule.monthly_type);
  monthly_.SetInt(TIntervallMonthly::kDay, rule.day);
  monthly_.SetInt(TIntervallMonthly::kWhichWeek, rule.which_week);
  monthly_.SetInt(TIntervallMonthly::kWDay, rule.wday);
  monthly_.SetMonths(rule.months);
}

}  // namespace korvane
