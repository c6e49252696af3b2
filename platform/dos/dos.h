// DOS names over the host file system. One drive, C:, whose root is the
// host's "/" and whose current directory is the process's working directory.
// Names are canonicalised by the DOS rules, looked up one part at a time
// against each host entry's short (8.3) name, and host errors are mapped to
// DOS conditions in one place. Shared by the program and its companions.
//
// This header is the contract other folders code against; keep the names and
// meanings stable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

/// DOS conditions a file operation can end in.
enum class Condition {
  kOk,
  kBadName,  ///< refused by the file-name rules
  kFileNotFound,
  kPathNotFound,  ///< a directory part is missing, or another drive letter
  kAccessDenied,  ///< also a directory used as a file, a read-only file written
  kSharingViolation,
  kDiskFull,
  kWriteProtected,  ///< read-only file system
  kTooManyFiles,    ///< no free directory entry / no more handles
  kIoError,         ///< a disk error with no condition of its own (EIO and the rest)
  kDriveNotReady,   ///< no medium in the drive (ENOMEDIUM)
  kUnknownUnit,     ///< the device is not there (ENXIO, ENODEV)
  kUnknownMedia,    ///< a medium of a type the drive cannot read (EMEDIUMTYPE)
  kExists,          ///< the target of a create-only operation exists
  kNotEmpty,        ///< a directory to be removed holds entries
};

/// Cheap when OK; carries a condition and a message for the user otherwise.
class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(Condition c, std::string message) { return Status(c, std::move(message)); }
  bool ok() const { return condition_ == Condition::kOk; }
  Condition condition() const { return condition_; }
  const std::string& message() const { return message_; }

 private:
  Status(Condition c, std::string m) : condition_(c), message_(std::move(m)) {}
  Condition condition_ = Condition::kOk;
  std::string message_;
};

/// The one place where host errors become DOS conditions.
Status FromErrno(int err, std::string_view context);

// ---- Names --------------------------------------------------------------

enum class Wildcards : bool { kRefuse, kAllow };

/// A name after the DOS file-name rules.
struct DosName {
  std::string canonical;           ///< "C:\DIR\FILE.EXT", upper case; "C:\" for the root
  std::vector<std::string> parts;  ///< the canonical parts below the root, upper case
  std::string last_as_written;     ///< the last part in the caller's letter case (for creation)
};

/// Canonicalises `name`: drive and current directory in front, "\" and "/"
/// as separators, "." and ".." resolved, a-z upper-cased, refused characters,
/// two dots in a part, the ninth-character rule, extensions cut to 3,
/// trailing blanks of a part dropped, other blanks refused. kBadName or
/// kPathNotFound (another drive, or a relative name while the working
/// directory is gone) on refusal.
Status Canonicalize(std::string_view name, Wildcards wildcards, DosName* out);

/// The current directory of drive C: in short names, e.g. "C:\HOME\USER\DOWNLO~1".
std::string CurrentDirectory();

/// An absolute host path as DOS names it, e.g. "C:\HOME\ME\MYDOWN~1" for
/// "/home/me/My Downloads"; "" for a relative path.
std::string ShortPathOf(std::string_view host_path);

// ---- The host file system seen through short names ----------------------

/// One entry of a host directory as DOS sees it.
struct Entry {
  std::string host_name;   ///< the name on the host, byte for byte
  std::string short_name;  ///< "FOO.ZIP", "MYARCH~1.ZIP", "README"
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  ///< seconds since the epoch
  bool directory = false;
  bool read_only = false;
};

/// Lists a host directory in the byte order of its host names, with stable
/// short names assigned (own upper-case name when it is a valid 8.3 name not
/// taken by an earlier entry, else a numbered alias). "." and ".." come first
/// when `with_dots`, except in the root, which has neither (as on DOS).
Status ReadDirectory(const std::string& host_dir, bool with_dots, std::vector<Entry>* out);

/// Where a DOS name lands on the host.
struct Resolved {
  std::string host_path;    ///< full host path; a missing last part as the caller wrote it
  std::string host_parent;  ///< the host directory that holds it
  bool exists = false;
  bool directory = false;
};

/// Resolves a canonical name: every directory part must exist (kPathNotFound
/// otherwise); the last part may be missing. A host entry whose exact name
/// matches wins over a case-insensitive short-name match.
Status Resolve(const DosName& name, Resolved* out);

/// Canonicalise and resolve in one step.
Status ResolveName(std::string_view name, Wildcards wildcards, Resolved* out);

/// DOS wildcard match of a short name against a pattern, over the 8 + 3
/// fields: "*" fills the rest of its field with "?", "?" matches any
/// character including padding, a missing extension is blank.
bool MatchWildcard(std::string_view pattern, std::string_view short_name);

/// The entries of a pattern's directory that match its last part, in the
/// order the directory gives them; none is OK with `matches` empty. The
/// pattern may hold wildcards; a missing directory is kPathNotFound.
Status FindMatches(std::string_view pattern, bool with_dots, std::string* host_dir,
                   std::vector<Entry>* matches);

}  // namespace dos
