// The program's files in a test: a scratch folder made current, with every
// file the test left open closed before the folder goes.
#pragma once

#include <gtest/gtest.h>

#include "src/runtime/fatal.h"
#include "src/runtime/files.h"
#include "tests/support/scratch_dir.h"

namespace klampakt_test {

class ScopedWorkDir : public ScopedTempDir {
 public:
  ~ScopedWorkDir() {
    try {
      klampakt::CloseAll();
    } catch (const klampakt::FatalError&) {
      // A write-out the test made fail on purpose.
    }
  }
};

/// A test of the program's files, in a scratch folder of its own (`tmp_`).
class FilesTest : public ::testing::Test {
 protected:
  ScopedWorkDir tmp_;
};

}  // namespace klampakt_test
