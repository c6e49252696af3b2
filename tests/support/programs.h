// Running a built program for a test, its output collected.
#pragma once

#include <string>
#include <vector>

namespace klampakt_test {

struct Outcome {
  int status = -1;  ///< the exit status, -1 when killed by a signal
  std::string out;
  std::string err;
};

/// Runs `program` with `args` in the current folder and the environment
/// `env` (nothing else); collects its exit status and both streams.
Outcome RunBinary(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env);

}  // namespace klampakt_test
