/*
 * A table of host errno values is run through dos::FromErrno, and each result is checked for its
 * DOS condition and, for failures, for a message that begins with the context string passed in.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace {

TEST(FromErrno, HostErrorsBecomeDosConditions) {
  using dos::Condition;
  // Several errno values may share one condition: ENOSPC and EDQUOT both become kDiskFull.
  struct Case {
    int err;
    Condition condition;
  } const kCases[] = {
      {0, Condition::kOk},
      {ENOENT, Condition::kFileNotFound},
      {ENOTDIR, Condition::kPathNotFound},
      {EACCES, Condition::kAccessDenied},
      {EPERM, Condition::kAccessDenied},
      {EISDIR, Condition::kAccessDenied},
      {EBADF, Condition::kAccessDenied},
      {ETXTBSY, Condition::kSharingViolation},
      {EAGAIN, Condition::kSharingViolation},
      {ENOSPC, Condition::kDiskFull},
      {EDQUOT, Condition::kDiskFull},
      {EROFS, Condition::kWriteProtected},
      {EMFILE, Condition::kTooManyFiles},
      {ENFILE, Condition::kTooManyFiles},
      {ENOMEDIUM, Condition::kDriveNotReady},
      {ENXIO, Condition::kUnknownUnit},
      {EMEDIUMTYPE, Condition::kUnknownMedia},
      {EEXIST, Condition::kExists},
      {ENOTEMPTY, Condition::kNotEmpty},
      {EIO, Condition::kIoError},
      {EINVAL, Condition::kIoError},
  };
  for (const Case& c : kCases) {
    dos::Status s = dos::FromErrno(c.err, "open X");
    EXPECT_EQ(s.condition(), c.condition) << "errno " << c.err;
    // Errno 0 is success, so its message is not checked. rfind from position 0 can match only at
    // the start, which makes this a prefix test.
    if (c.err != 0) {
      EXPECT_EQ(s.message().rfind("open X: ", 0), 0u) << s.message();
    }
  }
}

}  // namespace
