/*
 * Creates the new archive's file next to its target and later puts it in the target's place. Make
 * opens the file, the caller fills it through file(), and Commit checks the target and then links
 * or renames; Drop or Discard removes a temporary name that is left. The identity kept in made_
 * shows whether that name still leads to this file. Changes to temp_ run under
 * InterruptionCleanup::Atomically, so the interruption handler sees the name and the file in step.
 */
#include "platform/pkzip/replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/archive/interruption.h"

namespace archive {
namespace {

constexpr int kTries = 100;

// Inode numbers are unique only within one file system, so the device must match too.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The archive as it was read: the same file, length and time to the nanosecond.
bool Unchanged(const struct stat& now, const struct stat& read) {
  return SameFile(now, read) && now.st_size == read.st_size &&
         now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

// Shared by the check before the commit and by a link or rename that finds the name taken, so both
// report the same condition.
dos::Status Changed() {
  return dos::Status::Error(dos::Condition::kAccessDenied,
                            "the archive was changed by another program meanwhile");
}

}  // namespace

dos::Status Replacement::Make(const std::string& target) {
  target_ = target;
  // The file must be on the target's file system, since neither a link nor a rename can cross to
  // another.
  std::string folder = ParentOf(target);
  // Linked in through /proc, so only where that is there to link through.
  if (::access("/proc/self/fd", X_OK) == 0) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file_ = File(fd);
      unnamed_ = true;
      ::fstat(fd, &made_);
      return dos::Status::Ok();
    }
    // These errors can mean that O_TMPFILE is not supported here, so a named file is tried
    // instead. Others end the attempt at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return dos::FromErrno(errno, folder);
  }
  for (int tries = 0; tries < kTries; ++tries) {
    std::string name = TemporaryFor(target);
    int fd = -1;
    // Creating the file and recording its name are one step; an interruption between them would
    // leave a file that Discard does not know of.
    InterruptionCleanup::Atomically([&] {
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0 && ::fstat(fd, &made_) == 0) temp_ = name;
    });
    if (fd >= 0) {
      file_ = File(fd);
      return dos::Status::Ok();
    }
    if (errno != EEXIST) return dos::FromErrno(errno, name);
  }
  return dos::FromErrno(EEXIST, target + " (temporary)");
}

bool Replacement::Named() const {
  struct stat now;
  // lstat looks at the name itself, so a symbolic link put there does not pass for the file it
  // points at.
  return !temp_.empty() && ::lstat(temp_.c_str(), &now) == 0 && SameFile(now, made_);
}

// Links the unnamed file in under a name of its own.
dos::Status Replacement::Name() {
  std::string fd_path = "/proc/self/fd/" + std::to_string(file_.fd());
  for (int tries = 0; tries < kTries; ++tries) {
    std::string name = TemporaryFor(target_);
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file instead of linking
    // the entry itself.
    if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      return dos::Status::Ok();
    }
    if (errno != EEXIST) return dos::FromErrno(errno, name);
  }
  return dos::FromErrno(EEXIST, target_ + " (temporary)");
}

dos::Status Replacement::Commit(const struct stat* read, bool* committed) {
  dos::Status s = dos::Status::Ok();
  InterruptionCleanup::Atomically([&] {
    s = TargetAsRead(read);
    if (!s.ok()) return;
    // A link cannot replace an existing name, so this short way serves only a new archive;
    // replacing an old one takes a temporary name and a rename.
    if (!read && unnamed_) {
      s = LinkNew();
      *committed = s.ok();
      return;
    }
    s = RenameOver(read);
    if (s.ok()) *committed = true;
  });
  return s;
}

dos::Status Replacement::TargetAsRead(const struct stat* read) const {
  struct stat now;
  bool there = ::stat(target_.c_str(), &now) == 0;
  if (!there && errno != ENOENT) return dos::FromErrno(errno, target_);
  // With `read`, a missing or altered target fails; without it, any file now at the name does.
  if (read ? !there || !Unchanged(now, *read) : there) return Changed();
  return dos::Status::Ok();
}

// A new archive: a link fails on a name made meanwhile.
dos::Status Replacement::LinkNew() const {
  std::string fd_path = "/proc/self/fd/" + std::to_string(file_.fd());
  if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return dos::Status::Ok();
  return errno == EEXIST ? Changed() : dos::FromErrno(errno, target_);
}

dos::Status Replacement::RenameOver(const struct stat* read) {
  dos::Status s = unnamed_ ? Name() : dos::Status::Ok();
  if (!s.ok()) return s;
  // Checked right before the rename, which would otherwise put another program's file in the
  // archive's place.
  if (!Named()) {
    temp_.clear();  // someone else's now: it stays
    return dos::Status::Error(dos::Condition::kAccessDenied,
                              "the new archive's temporary was replaced by another program");
  }
  int r = read ? ::rename(temp_.c_str(), target_.c_str())
               : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
  // A file system without the flag: the name was free a moment ago.
  if (r != 0 && !read && errno == EINVAL) r = ::rename(temp_.c_str(), target_.c_str());
  // On failure temp_ stays set, so a later Drop can still delete the temporary.
  if (r != 0) return !read && errno == EEXIST ? Changed() : dos::FromErrno(errno, "rename");
  temp_.clear();
  return dos::Status::Ok();
}

void Replacement::Discard() {
  if (Named()) ::unlink(temp_.c_str());
  temp_.clear();
}

void Replacement::Drop() {
  InterruptionCleanup::Atomically([this] { Discard(); });
}

std::string TemporaryFor(const std::string& archive) {
  std::string dir = ParentOf(archive);
  auto slash = archive.find_last_of('/');
  std::string base = archive.substr(slash == std::string::npos ? 0 : slash + 1);
  // A host name may use all 255 bytes; the temporary must still fit.
  constexpr std::size_t kKeep = 200;
  if (base.size() > kKeep) base.resize(kKeep);
  std::uint64_t unique = 0;
  // GRND_NONBLOCK fails rather than waits when the random pool is not ready. The counter then
  // tells calls apart and the process id tells running processes apart.
  if (::getrandom(&unique, sizeof unique, GRND_NONBLOCK) != sizeof unique) {
    static std::uint64_t serial = 0;
    unique = ++serial;
  }
  // The tail is at most 7 + 10 + 1 + 16 = 34 characters; with the leading dot and 200 kept bytes
  // the name reaches 235, within 255.
  char tail[48];
  std::snprintf(tail, sizeof tail, ".pkzip-%d-%016llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(unique));
  return dir + "/." + base + tail;
}

}  // namespace archive
