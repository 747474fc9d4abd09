// Feeds any bytes to the tolerant number readers and the mask reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/model_error.h"
#include "model/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TextToInt(text, 0);
  TextToFloat(text, static_cast<int32_t>(size % 12) - 1, 0);
  try {
    const uint16_t mask = BinToInt(text);
    if (text.size() <= 16 && BinToInt(IntToBin(mask, static_cast<int32_t>(text.size()))) != mask) std::abort();
  } catch (const ModelError&) {
    if (text.find_first_not_of("01") == std::string::npos) std::abort();  // a valid mask was refused
  }
  return 0;
}
