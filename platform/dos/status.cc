/*
 * Turns a host errno into a DOS condition plus a message made of the caller's context and the
 * host's error text. Several errno values share one condition, so the exact cause survives only in
 * the message.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"

namespace dos {

namespace {

Condition ConditionOf(int err) {
  switch (err) {
    case 0: return Condition::kOk;
    // Also what the host reports when a folder on the way is missing, so that case too comes out
    // as kFileNotFound.
    case ENOENT: return Condition::kFileNotFound;
    case ENOTDIR:
    case ELOOP: return Condition::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:  // a handle used against the access it was opened with
      return Condition::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:  // on a regular file only a lock says this
      return Condition::kSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Condition::kDiskFull;
    case EROFS: return Condition::kWriteProtected;
    case EMFILE:
    case ENFILE: return Condition::kTooManyFiles;
    case ENAMETOOLONG: return Condition::kBadName;
    case ENOMEDIUM: return Condition::kDriveNotReady;
    case ENXIO:
    case ENODEV: return Condition::kUnknownUnit;
    case EMEDIUMTYPE: return Condition::kUnknownMedia;
    case EEXIST: return Condition::kExists;
    case ENOTEMPTY: return Condition::kNotEmpty;
    // Any value not listed, such as EIO or EINVAL, still becomes an error, never OK.
    default: return Condition::kIoError;
  }
}

}  // namespace

Status FromErrno(int err, std::string_view context) {
  Condition c = ConditionOf(err);
  if (c == Condition::kOk) return Status::Ok();
  std::string message(context);
  message += ": ";
  message += std::strerror(err);
  return Status::Error(c, std::move(message));
}

}  // namespace dos
