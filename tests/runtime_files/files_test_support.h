// What the tests of the program's files share: a temporary working
// directory with every file closed afterwards, and the error number an
// operation ends the program with.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "src/runtime/fatal.h"
#include "src/runtime/files.h"
#include "tests/dos/temp_dir.h"

namespace klampakt_test {

class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    try {
      klampakt::CloseAll();
    } catch (const klampakt::FatalError&) {
    }
  }
  ScopedTempDir tmp_;
};

/// The error number `operation` raises, or nullopt when it returns.
template <typename Operation>
std::optional<int> FatalNumber(Operation operation) {
  try {
    operation();
  } catch (const klampakt::FatalError& e) {
    return static_cast<int>(e.code);
  }
  return std::nullopt;
}

}  // namespace klampakt_test
