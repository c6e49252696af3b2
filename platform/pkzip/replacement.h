// The new archive's file beside the old one, and the one step that puts it
// in the old one's place. Where the file system can, the file has no name
// until that step (O_TMPFILE), so a killed run leaves nothing behind; else
// it has a name of this run's own, made exclusively. A file this run did
// not make is never deleted or renamed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"

namespace archive {

class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Makes the file for the new archive at host path `target`, in its folder.
  dos::Status Make(const std::string& target);
  File& file() { return file_; }

  /// Gives the file (written, verified and synced) the archive's name, in
  /// one rename, only while the name still leads to the file that was read
  /// (`read`; nullptr when there was none) and the file is still the one
  /// written; otherwise both stay as they are and it fails. Runs as one step
  /// for the interruption cleanup, setting `*committed` once renamed.
  dos::Status Commit(const struct stat* read, bool* committed);

  /// Deletes the file's name, when it has one and it is still this file's.
  /// For the interruption cleanup, which holds its lock; Drop for the others.
  void Discard();
  /// Discard, as one step for the interruption cleanup.
  void Drop();

 private:
  // The steps of Commit: the archive's name still leads to the file read
  // (or, for a new archive, to nothing); then the file gets that name, by a
  // link when it has none yet, else by renaming its own name over it.
  dos::Status TargetAsRead(const struct stat* read) const;
  dos::Status LinkNew() const;
  dos::Status RenameOver(const struct stat* read);
  dos::Status Name();
  bool Named() const;

  std::string target_;
  File file_;
  bool unnamed_ = false;  // made with O_TMPFILE
  std::string temp_;      // its name, once it has one; guarded as the cleanup's state
  struct stat made_ {};   // the file as made
};

/// A name beside `archive` for its new version, ".NAME.pkzip-" and a part
/// unique to this run and call.
std::string TemporaryFor(const std::string& archive);

}  // namespace archive
