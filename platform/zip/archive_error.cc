#include "platform/zip/archive_error.h"

namespace archive {

dos::Status ArchiveFault(ArchiveError kind, std::string message) {
  dos::Condition c = dos::Condition::kIoError;
  switch (kind) {
    case ArchiveError::kNotZip:
    case ArchiveError::kUnsupportedMethod:
      c = dos::Condition::kBadName;  // what DOS archivers answer for a file they cannot read as
                                     // theirs
      break;
    case ArchiveError::kDamaged:
    case ArchiveError::kCorruptData:
    case ArchiveError::kChanged: c = dos::Condition::kIoError; break;
  }
  return dos::Status::Error(c, std::move(message));
}

}  // namespace archive
