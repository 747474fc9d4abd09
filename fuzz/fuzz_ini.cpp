// Feeds any bytes to the ini reader and checks that what it read survives a
// write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto ini = korvane::IniFile::FromBytes(bytes);
  for (const std::string& section : ini->ReadSections()) {
    for (const std::string& key : ini->ReadSection(section)) {
      if (!ini->ValueExists(section, key)) std::abort();
      ini->ReadInteger(section, key, 0);
      ini->ReadFloat(section, key, 0);
      ini->ReadBool(section, key, false);
    }
  }
  const std::string written = ini->Serialize();
  if (korvane::IniFile::FromBytes(written)->Serialize() != written) std::abort();
  return 0;
}
