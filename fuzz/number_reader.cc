// A number field's text to its value, and that value back to its text form,
// which must fit the 13 characters every number text is held in.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/runtime/fatal.h"
#include "src/runtime/field_reader.h"
#include "src/runtime/number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  klampakt::Number value;
  try {
    value = klampakt::NumberFromText(raw);
  } catch (const klampakt::FatalError& e) {
    if (e.code != klampakt::ErrorCode::kOverflow) std::abort();
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  if (klampakt::FormatNumber(value).size > 13) std::abort();
  return 0;
}
