// How the program ends "from anywhere": a numbered fatal error raised at its
// site, or a plain program end. main() catches both (see driver).
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace klampakt {

/// The error numbers the system can raise, with their fixed messages.
enum class ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// The fixed message of an error number, e.g. "Illegal function call".
std::string_view ErrorMessage(ErrorCode code);

/// Two 16-bit numbers naming the failing place, shown as "1A2F:15EB".
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
};

/// Derives the fixed location pair of a raising site: a hash of its file name
/// (relative to the source tree, see cmake/klampakt_options.cmake) and its line.
Location LocationOf(const std::source_location& site);
/// The segment LocationOf gives every site in the file named `file_name`.
std::uint16_t SegmentOf(std::string_view file_name);

struct FatalError {
  ErrorCode code;
  Location location;
};

/// Thrown to end the program normally (end of a run, the quit key, *Break*).
struct ProgramEnd {};

/// Raises the fatal error `code` at the caller's site. Never returns.
[[noreturn]] void RaiseFatal(ErrorCode code,
                             std::source_location site = std::source_location::current());

}  // namespace klampakt
