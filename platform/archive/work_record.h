// What pkunzip put into a work folder, and from which archive. pkunzip writes
// the record as it goes (every line before the file or folder it names
// exists), so even a killed run leaves a record of all it made. pkzip -m puts
// back only the files so recorded for the very archive it rewrites, and then
// clears the record: the files that are still as extracted (the same file,
// by device and inode, with the same content, by digest), the unfinished
// ones, the folders pkunzip made and the record itself. Anything else in the
// folder was never the archivers' and is neither taken nor deleted.
//
// The record lies in a hidden folder of the work folder, since the program's
// start-up emptying deletes only the files lying directly in it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/content_digest.h"
#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"
#include "platform/zip/zip_layout.h"

namespace archive {

/// The folder (inside the work folder) that holds the record.
inline constexpr char kRecordFolder[] = ".pkunzip";

/// Which archive a record was made from: the same path, length, time and
/// central directory mean the archive has not changed since.
struct ArchiveIdentity {
  std::string path;  ///< canonical host path
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint32_t directory_crc = 0;  ///< CRC-32 of the central directory and end records
  bool operator==(const ArchiveIdentity&) const = default;
};

/// The identity of the archive open as `file` at host path `path`.
dos::Status IdentityOf(const std::string& path, const File& file, const Layout& layout,
                       ArchiveIdentity* out);

/// A file pkunzip extracted: its entry's size and CRC-32, the digest of what
/// it wrote (content_digest.h) and the file it wrote it to. Its name lies in
/// its record's one block of names (WorkRecord::NameOf), not in a block of
/// its own for each of a hundred thousand files.
struct RecordedFile {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t name_length = 0;  ///< of its name, at name_at in WorkRecord::names
  std::uint64_t name_at = 0;
  Digest digest{};  ///< 32 hex digits in the record
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// The files pkunzip began in one folder under a temporary name, by their
/// numbers (PartialName): eight bytes each rather than a name.
struct PartialFiles {
  std::string folder;  ///< relative, "/" between parts; empty for the work folder itself
  std::vector<std::uint64_t> ids;
  bool operator==(const PartialFiles&) const = default;
};

struct WorkRecord {
  ArchiveIdentity archive;
  std::vector<std::string> folders;    ///< made by pkunzip, parents first
  std::vector<PartialFiles> partials;  ///< one a folder, in the order first named
  std::vector<RecordedFile> files;     ///< complete; a later line for a name wins
  std::vector<char> names;             ///< the files' names end to end; never moves with the record

  /// A file's name: relative, "/" between parts.
  std::string_view NameOf(const RecordedFile& f) const {
    return {names.data() + f.name_at, f.name_length};
  }
};

/// A record line longer than this is no line of ours (a name escaped whole,
/// as long as a host path may be, fits three times over).
inline constexpr std::size_t kMaxRecordLine = 64 * 1024;

/// Parses a record's text. Lines that do not parse, or name a path that could
/// leave the folder, are ignored; false when the text has no archive line,
/// has a line over kMaxRecordLine or is longer than `limit`.
bool ParseRecord(std::string_view text, WorkRecord* out,
                 std::uint64_t limit = std::uint64_t{64} << 20);

/// Reads the record in the work folder open as `root`, in pieces; false when
/// there is none, or when it is not a file pkunzip could have written: a
/// link, a file of several names, lines or a length beyond the bounds (a
/// length a record of the archive it names could have, or 64 MiB when that
/// archive is gone). Such a record is garbage, for RecordWriter to replace.
bool ReadRecord(int root, WorkRecord* out);

/// Appends to the record of one extraction, line by line.
class RecordWriter {
 public:
  /// Starts a new record for `archive` in the work folder open as `root`.
  dos::Status Create(int root, const ArchiveIdentity& archive);
  /// The line of a folder about to be made, newline and all, for Lines.
  static std::string FolderLine(const std::string& name);
  dos::Status Partial(const std::string& name);
  /// `file` complete under `name` (its own name fields are not used).
  dos::Status Complete(std::string_view name, const RecordedFile& file);
  /// Complete's line, newline and all, for Lines.
  static std::string CompleteLine(std::string_view name, const RecordedFile& file);
  /// Appends whole lines, each ending in a newline, in one write; none of
  /// them when the disk is full.
  dos::Status Lines(const std::string& text);

 private:
  dos::Status Line(const std::string& line) { return Lines(line + "\n"); }
  File file_;
  std::uint64_t written_ = 0;  ///< bytes of whole lines
};

/// Clears `record` from the work folder open as `root`: deletes the
/// unfinished files, the recorded files that are still as extracted
/// (OpenAsExtracted), the recorded folders once empty, and the record itself.
/// `held`, when given, has for each of the record's files (in its order)
/// the file when the caller holds it open since OpenAsExtracted found it
/// there: it is read again through that, and closed once done with.
void ClearRecord(int root, const WorkRecord& record, std::vector<File>* held = nullptr);

/// The folders below a work folder, opened as OpenBelow opens them and kept
/// open for the next file of the same folder.
class FoldersBelow {
 public:
  explicit FoldersBelow(int root) : root_(root) {}
  /// Folder `name` (relative; empty for the work folder itself), not to be
  /// closed by the caller; -1 when it is not there.
  int Open(const std::string& name);

 private:
  int root_;
  OpenFolders open_;
};

/// Opens recorded file `f`, named `name`, below the work folder when it is
/// still the very file pkunzip wrote (device, inode, size) with the content
/// it wrote (digest), giving its stat and CRC-32; an unopened File otherwise.
File OpenAsExtracted(FoldersBelow* folders, std::string_view name, const RecordedFile& f,
                     struct stat* st, std::uint32_t* crc);

/// Opens recorded file `f` as OpenAsExtracted does, but checks only that it
/// is the very file pkunzip wrote (device, inode, size), reading nothing:
/// its content is for StillAsExtracted to check before it is used.
File OpenAsRecorded(FoldersBelow* folders, std::string_view name, const RecordedFile& f,
                    struct stat* st);

/// Whether `file`, open as recorded file `f`, still is the file pkunzip
/// wrote (size taken afresh) with the content it wrote (digest, CRC-32).
bool StillAsExtracted(const File& file, const RecordedFile& f);

/// Opens folder `name` (relative, "/" between parts) below `root` without
/// following a symbolic link; -1 when it is not there.
int OpenBelow(int root, std::string_view name);

}  // namespace archive
