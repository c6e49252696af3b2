// The error number an operation ends the program with.
#pragma once

#include <optional>

#include "src/runtime/fatal.h"

namespace klampakt_test {

/// The error number `operation` raises, or nullopt when it returns.
template <typename Operation>
std::optional<int> FatalNumber(Operation&& operation) {
  try {
    operation();
  } catch (const klampakt::FatalError& e) {
    return static_cast<int>(e.code);
  }
  return std::nullopt;
}

}  // namespace klampakt_test
