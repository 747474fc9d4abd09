#pragma once
// The fixed identities of the VEK bus control module: class ids, program ids,
// type library and interface ids, version and status bits. Installed
// registry files and every program that creates the control rely on them.
#include <cstdint>

#include "platform/guid.h"

namespace korvane::vek_module {

inline const Guid kTypeLibId = Guid::FromString("{B9DF0AD3-D5E8-11D6-882D-0050FC262051}");
inline const Guid kDispatchIid = Guid::FromString("{B9DF0AD4-D5E8-11D6-882D-0050FC262051}");
inline const Guid kEventsIid = Guid::FromString("{B9DF0AD5-D5E8-11D6-882D-0050FC262051}");
inline const Guid kControlClsid = Guid::FromString("{3C8256E6-D509-11D6-882C-0050FC262051}");
inline const Guid kPropPageClsid = Guid::FromString("{B9DF0AD6-D5E8-11D6-882D-0050FC262051}");

inline constexpr const char* kControlProgId = "VEK.VEKCtrl.1";
inline constexpr const char* kPropPageProgId = "VEK.VEKPropPage.1";
inline constexpr const char* kControlTypeName = "VEK Control";          // string 1
inline constexpr const char* kPropPageTypeName = "VEK Property Page";   // string 2

inline constexpr const char* kTypeLibName = "VEKLib";
inline constexpr const char* kTypeLibHelpString = "VEK ActiveX Control module";
inline constexpr const char* kTypeLibHelpFile = "VEK.hlp";
inline constexpr const char* kTypeLibVersion = "1.0";
inline constexpr uint16_t kTypeLibVersionMajor = 1;
inline constexpr uint16_t kTypeLibVersionMinor = 0;
inline constexpr uint32_t kTypeLibLocale = 0x409;

inline constexpr const char* kDispatchName = "_DVEK";
inline constexpr const char* kDispatchHelpString = "Dispatch interface for VEK Control";
inline constexpr const char* kEventsName = "_DVEKEvents";
inline constexpr const char* kEventsHelpString = "Event interface for VEK Control";

inline constexpr const char* kThreadingModel = "Apartment";
inline constexpr int kToolboxBitmap = 1;

// Set client site first (0x20000), invisible at run time (0x400), inside-out
// activation (0x80), cannot link inside (0x10), recompose on resize (0x1).
inline constexpr uint32_t kMiscStatus = 0x20491;
// Property exchange version of the control's persistence.
inline constexpr uint32_t kPropertyExchangeVersion = 0x00010000;

// Versions of the library, recorded with its class in the registry file.
// The file version is also the shared-library version (libvek.so.<file
// version>): the build takes it from this line.
inline constexpr const char* kFileVersion = "0.0.1.1";
inline constexpr const char* kProductVersion = "0.0.1.0";

}  // namespace korvane::vek_module
