/*
 * Maps result codes to the "Error" texts that go with them, and builds the service's bare reply
 * lines as a code, one blank and a text taken from the vocabulary.
 */
#include "protocol/result_codes.h"

#include "protocol/vocabulary.h"

namespace korvane {

std::string ErrorText(int code) {
  switch (code) {
    case kCodeUnknownCommand: return "unknown command/subcommand";
    case kCodeChanged: return "element was changed by someone";
    case kCodeNotFound: return "element not found";
    case kCodeSetFailed: return "could not set value";
    case kCodePresetInUse: return "preset is part of booking";
    case kCodeTunerInUse: return "tuner is part of booking";
    case kCodeNoSuchTuner: return "no such tuner";
    case kCodeSystemSetFailed: return "could not set given system setting";
    case kCodeWrongTunerType: return "wrong tuner type";
    case kCodeWrongAudioChannel: return "wrong audio channel";
    // Success and notification codes land here, as do kCodeUnknownError and kCodeReadFailed.
    default: return "unknown error";
  }
}

// For example, CodeLine(401, "unknown command") gives "401 unknown command".
std::string CodeLine(int code, std::string_view text) { return std::to_string(code) + " " + std::string(text); }

std::string GreetingLine() { return CodeLine(kCodeGreeting, vocab::kGreeting); }

std::string OkLine() { return CodeLine(kCodeOk, vocab::kOkText); }

std::string UnknownCommandLine() { return CodeLine(kCodeUnknownCommand, vocab::kUnknownCommandText); }

}  // namespace korvane
