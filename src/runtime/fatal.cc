/*
 * Turns an error code and its raising site into a thrown FatalError, and supplies the message
 * texts. The site is reduced to two 16-bit numbers, a hash of the file name and the line, so a
 * place keeps its pair as long as its path and line stay unchanged.
 */
#include "src/runtime/fatal.h"

namespace klampakt {

std::string_view ErrorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::kIllegalFunctionCall: return "Illegal function call";
    case ErrorCode::kOverflow: return "Overflow";
    case ErrorCode::kOutOfMemory: return "Out of memory";
    case ErrorCode::kSubscriptOutOfRange: return "Subscript out of range";
    case ErrorCode::kOutOfStringSpace: return "Out of string space";
    case ErrorCode::kDeviceFault: return "Device fault";
    case ErrorCode::kFileNotFound: return "File not found";
    case ErrorCode::kDeviceIoError: return "Device I/O error";
    case ErrorCode::kDiskFull: return "Disk full";
    case ErrorCode::kInputPastEnd: return "Input past end of file";
    case ErrorCode::kBadFileName: return "Bad file name";
    case ErrorCode::kTooManyFiles: return "Too many files";
    case ErrorCode::kDeviceUnavailable: return "Device unavailable";
    case ErrorCode::kPermissionDenied: return "Permission denied";
    case ErrorCode::kDiskNotReady: return "Disk not ready";
    case ErrorCode::kDiskMediaError: return "Disk-media error";
    case ErrorCode::kPathFileAccessError: return "Path/File access error";
    case ErrorCode::kPathNotFound: return "Path not found";
  }
  return {};  // no other number is ever raised
}

std::uint16_t SegmentOf(std::string_view file_name) {
  // FNV-1a, folded to 16 bits.
  std::uint32_t hash = 2166136261u;
  for (char c : file_name) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed and change
    // the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Both halves count: 0x12345678 folds to 0x1234 ^ 0x5678 = 0x444C.
  return static_cast<std::uint16_t>((hash >> 16) ^ hash);
}

Location LocationOf(const std::source_location& site) {
  return Location{SegmentOf(site.file_name()), static_cast<std::uint16_t>(site.line())};
}

void RaiseFatal(ErrorCode code, std::source_location site) {
  throw FatalError{code, LocationOf(site)};
}

}  // namespace klampakt
