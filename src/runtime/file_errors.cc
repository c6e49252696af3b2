#include "src/runtime/file_errors.h"

#include <optional>

namespace klampakt {

namespace {

using dos::Condition;

// What DOS's critical-error mechanism reports for a disk condition, the same
// in every operation; only a failed write of data is a write fault.
std::optional<ErrorCode> CriticalError(Condition condition, bool writing) {
  switch (condition) {
    case Condition::kWriteProtected: return ErrorCode::kPermissionDenied;
    case Condition::kDriveNotReady: return ErrorCode::kDiskNotReady;
    case Condition::kUnknownUnit: return ErrorCode::kDeviceUnavailable;
    case Condition::kUnknownMedia: return ErrorCode::kDiskMediaError;
    case Condition::kIoError: return writing ? ErrorCode::kDeviceFault : ErrorCode::kDeviceIoError;
    default: return std::nullopt;
  }
}

// The host refused the access itself (not the medium, not the name).
bool AccessRefused(Condition condition) {
  return condition == Condition::kAccessDenied || condition == Condition::kSharingViolation;
}

}  // namespace

ErrorCode OpenErrorCode(OpenMode mode, OpenStage stage, Condition condition) {
  if (condition == Condition::kBadName) return ErrorCode::kBadFileName;
  if (condition == Condition::kPathNotFound) return ErrorCode::kPathNotFound;
  if (auto critical = CriticalError(condition, false)) return *critical;
  ErrorCode other =
      mode == OpenMode::kOutput ? ErrorCode::kTooManyFiles : ErrorCode::kPathFileAccessError;
  switch (stage) {
    case OpenStage::kCreate:
      // A host that cannot make the entry has, to DOS, no free directory entry.
      if (condition == Condition::kTooManyFiles || condition == Condition::kDiskFull) {
        return ErrorCode::kTooManyFiles;
      }
      if (AccessRefused(condition)) return ErrorCode::kPathFileAccessError;
      if (condition == Condition::kFileNotFound) return ErrorCode::kFileNotFound;
      return other;
    case OpenStage::kOpen:
      if (condition == Condition::kSharingViolation) return ErrorCode::kPermissionDenied;
      if (condition == Condition::kAccessDenied) return ErrorCode::kPathFileAccessError;
      return mode == OpenMode::kInput ? ErrorCode::kFileNotFound : other;
  }
  return other;
}

ErrorCode TransferErrorCode(bool writing, Condition condition) {
  if (writing && condition == Condition::kDiskFull) return ErrorCode::kDiskFull;
  if (auto critical = CriticalError(condition, writing)) return *critical;
  if (condition == Condition::kSharingViolation) return ErrorCode::kPermissionDenied;
  return ErrorCode::kPathFileAccessError;
}

ErrorCode DeleteErrorCode(Condition condition) {
  if (condition == Condition::kBadName) return ErrorCode::kBadFileName;
  if (auto critical = CriticalError(condition, false)) return *critical;
  if (condition == Condition::kAccessDenied) return ErrorCode::kPathFileAccessError;
  return ErrorCode::kFileNotFound;
}

}  // namespace klampakt
