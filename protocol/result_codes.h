#pragma once
// The result codes of the command service and their texts. A reply line
// starts with its code; a code of 400 and above carries its text in the
// item "Error" (ErrorText). The bare lines of the service itself (the
// greeting, "200 OK", "401 unknown command") are a code and a text.
#include <string>
#include <string_view>

namespace korvane {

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

// The "Error" text of a code; "unknown error" for every code without one.
std::string ErrorText(int code);

// "<code> <text>", e.g. "200 OK".
std::string CodeLine(int code, std::string_view text);
// "100 hallo client!": the first line every client reads.
std::string GreetingLine();
// "200 OK": the reply of "ping" and "quit".
std::string OkLine();
// "401 unknown command": the reply to a line that names no command.
std::string UnknownCommandLine();

}  // namespace korvane
