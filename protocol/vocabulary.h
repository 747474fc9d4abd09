#pragma once
// The words of the command service, spelled once: command words, request
// and reply keys, push names, object and type words, the greeting and the
// server settings' names. Server, operator program, tools and tests use
// these names; no other file spells a protocol word.
#include <string>
#include <string_view>

namespace korvane::vocab {

// ---- greeting and the component's own answers ----
inline constexpr std::string_view kGreeting = "hallo client!";
inline constexpr std::string_view kOkText = "OK";
inline constexpr std::string_view kUnknownCommandText = "unknown command";  // a line that names no command
// The "Error" text of a 400 for a change that could not be stored because
// the server has no file descriptor left (in place of "unknown error").
inline constexpr std::string_view kOutOfDescriptorsText = "too many open files";

// ---- command words ----
inline constexpr std::string_view kCmdAdd = "add";
inline constexpr std::string_view kCmdDel = "del";
inline constexpr std::string_view kCmdWrite = "write";
inline constexpr std::string_view kCmdRead = "read";
inline constexpr std::string_view kCmdGetIds = "get ids";
inline constexpr std::string_view kCmdGetTimestamp = "get timestamp";
inline constexpr std::string_view kCmdGetConflicts = "get conflicts";
inline constexpr std::string_view kCmdPing = "ping";
inline constexpr std::string_view kCmdQuit = "quit";
inline constexpr std::string_view kCmdPollTuner = "poll tuner";
inline constexpr std::string_view kCmdScanTuner = "scan tuner";
inline constexpr std::string_view kCmdScanRunning = "scan running";
inline constexpr std::string_view kCmdGetFerolo = "get ferolo";
inline constexpr std::string_view kCmdSetFerolo = "set ferolo";
inline constexpr std::string_view kCmdRecallFerolo = "recall ferolo";
inline constexpr std::string_view kCmdGetDorvex = "get dorvex";
inline constexpr std::string_view kCmdSetDorvex = "set dorvex";
inline constexpr std::string_view kCmdSystemGet = "system get";
inline constexpr std::string_view kCmdSystemSet = "system set";

// ---- request and reply keys ----
inline constexpr std::string_view kKeyCommandId = "CommandID";
inline constexpr std::string_view kKeyCommand = "Command";  // the unknown property of a "get" refused with 401
inline constexpr std::string_view kKeyAnswerId = "AnswerId";
inline constexpr std::string_view kKeyError = "Error";
inline constexpr std::string_view kKeyInfo = "Info";
inline constexpr std::string_view kKeyObject = "Object";
inline constexpr std::string_view kKeyObjectId = "ObjectId";
// The fields every element's property list carries (with LastChanged and
// Comment below); the other fields are named by the element classes.
inline constexpr std::string_view kKeyId = "Id";
inline constexpr std::string_view kKeyName = "Name";
inline constexpr std::string_view kKeyType = "Type";
inline constexpr std::string_view kKeyLastChanged = "LastChanged";
inline constexpr std::string_view kKeyCount = "Count";
inline constexpr std::string_view kKeyIdPrefix = "ID";              // ID1, ID2, ... of "get ids"
inline constexpr std::string_view kKeyConflictPrefix = "Conflict";  // Conflict1, ...
inline constexpr std::string_view kKeyTunerId = "TunerId";
inline constexpr std::string_view kKeyPresetId = "PresetId";
inline constexpr std::string_view kKeyBookingId = "BookingId";
inline constexpr std::string_view kKeyProperty = "Property";
inline constexpr std::string_view kKeyValue = "Value";
inline constexpr std::string_view kKeyChannel = "Channel";
inline constexpr std::string_view kKeyForce = "Force";
// "get ferolo" of "rds": the oldest RDS groups (seconds) the client accepts.
inline constexpr std::string_view kKeyPartAge = "partage";
inline constexpr std::string_view kKeyFullAge = "fullage";
// The two sides of a level pair ("audio level", "audio volume").
inline constexpr std::string_view kKeyLeft = "left";
inline constexpr std::string_view kKeyRight = "right";
inline constexpr std::string_view kKeyState = "State";
inline constexpr std::string_view kKeyComment = "Comment";
inline constexpr std::string_view kKeyFeroloError = "FeroloError";
inline constexpr std::string_view kKeyDorvexError = "DorvexError";
// scan tuner: the range's kind and its two ends; each end carries the
// interface's own address keys after the prefix ("FromComPort", "ToHost").
inline constexpr std::string_view kKeyFromComType = "FromComType";
inline constexpr std::string_view kKeyToComType = "ToComType";
inline constexpr std::string_view kScanFromPrefix = "From";
inline constexpr std::string_view kScanToPrefix = "To";

// "ID<i>" and "Conflict<i>".
inline std::string IdKey(int i) { return std::string(kKeyIdPrefix) + std::to_string(i); }
inline std::string ConflictKey(int i) { return std::string(kKeyConflictPrefix) + std::to_string(i); }

// ---- object words (values of Object) ----
inline constexpr std::string_view kObjectTuner = "tuner";
inline constexpr std::string_view kObjectPreset = "preset";
inline constexpr std::string_view kObjectBooking = "booking";
inline constexpr std::string_view kObjectTunerState = "tuner state";  // live values

// The TunerId of an alert booking: no tuner, the clients show the alert.
inline constexpr std::string_view kAlertTunerId = "schupo";

// ---- type words (values of Type) ----
inline constexpr std::string_view kTypeFerolo = "ferolo";
inline constexpr std::string_view kTypeDorvex = "dorvex";

// ---- push names (values of Info) ----
inline constexpr std::string_view kPushAdded = "added";
inline constexpr std::string_view kPushChanged = "changed";
inline constexpr std::string_view kPushDeleted = "deleted";
inline constexpr std::string_view kPushConflicts = "conflicts";
inline constexpr std::string_view kPushTunerState = "tunerstate";
inline constexpr std::string_view kPushBookingState = "bookingstate";
inline constexpr std::string_view kPushSchupo = "schupo";
inline constexpr std::string_view kPushRecalled = "recalled";
inline constexpr std::string_view kPushErrorStartBooking = "error start booking";
inline constexpr std::string_view kPushErrorPrepareBooking = "error prepare booking";

// ---- server settings (Property of system get / system set) ----
inline constexpr std::string_view kSystemPrepareTime = "prepare time";
inline constexpr std::string_view kSystemTcpPort = "tcp port";
inline constexpr std::string_view kSystemPollDelay = "poll delay";
inline constexpr std::string_view kSystemTunerDataCachingTime = "tuner data caching time";
inline constexpr std::string_view kSystemSnmpTimeout = "snmp timeout";

// ---- interface kinds (ComType) ----
inline constexpr std::string_view kKeyComType = "ComType";
inline constexpr std::string_view kComTypeVek = "vek";
inline constexpr std::string_view kComTypeSnmp = "snmp";

}  // namespace korvane::vocab
