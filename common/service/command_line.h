#pragma once
// The one line format of the command service, written and read by both
// programs: items "key=value" in double quotes separated by one blank.
#include <memory>
#include <string>
#include <string_view>

#include "platform/item_list.h"

namespace korvane {

// Result codes of the command service.
enum ResultCode : int {
  kCodeGreeting = 100,
  kCodeOk = 200,
  kCodeNotification = 300,
  kCodeUnknownError = 400,
  kCodeUnknownCommand = 401,
  kCodeChanged = 403,
  kCodeNotFound = 404,
  kCodeSetFailed = 405,
  kCodeReadFailed = 406,
  kCodePresetInUse = 407,
  kCodeTunerInUse = 408,
  kCodeNoSuchTuner = 409,
  kCodeSystemSetFailed = 410,
  kCodeWrongTunerType = 411,
  kCodeWrongAudioChannel = 412,
};

// Longest line a reader accepts (without line end).
constexpr size_t kMaxLineLength = 64 * 1024;

std::string ErrorText(int code);

std::string QuoteItem(std::string_view item);
std::string ListToLine(const ItemList* list);
inline std::string ListToLine(const ItemList& list) { return ListToLine(&list); }
// Takes the first token off `line` (both in/out).
void CutToken(std::string& line, char separator, std::string& token);
ItemList LineToList(std::string_view line);
std::string ValueDef(const ItemList& list, std::string_view key, std::string_view default_value);

}  // namespace korvane
