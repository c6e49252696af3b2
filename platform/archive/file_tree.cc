/*
 * Lists the regular files below a folder by walking it depth first, then sorts the whole list by
 * full name. The list holds views of names whose bytes FileNames copies into large blocks, so the
 * FileNames passed in must outlive the list.
 */
#include "platform/archive/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/archive/partial_name.h"
#include "platform/archive/work_record.h"
#include "platform/zip/host_file.h"

namespace archive {
namespace {

dos::Status Walk(const std::string& host, const std::string& prefix, std::vector<SourceFile>* files,
                 FileNames* kept, std::ostream& messages) {
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return dos::FromErrno(errno, host);
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(d)) {
    std::string n = ent->d_name;
    // The record folder is skipped only at the top, where prefix is empty; deeper down the same
    // name is listed.
    if (n != "." && n != ".." && !(prefix.empty() && n == kRecordFolder))
      names.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = host + "/" + n;
    std::string rel = prefix.empty() ? n : prefix + "/" + n;
    struct stat st;
    // lstat reports a link itself, so links reach the last branch and are not followed.
    if (::lstat(path.c_str(), &st) != 0) return dos::FromErrno(errno, path);
    if (S_ISDIR(st.st_mode)) {
      dos::Status s = Walk(path, rel, files, kept, messages);
      if (!s.ok()) return s;
    } else if (S_ISREG(st.st_mode) && IsPartialExtraction(n)) {
      // Left by a pkunzip that was killed mid-entry: no entry's content.
    } else if (S_ISREG(st.st_mode)) {
      files->push_back({.name = kept->Keep(rel),
                        .size = static_cast<std::uint64_t>(st.st_size),
                        .mtime = static_cast<std::int64_t>(st.st_mtime),
                        .mode = static_cast<std::uint16_t>(st.st_mode)});
    } else {
      messages << "pkzip: left out " << rel << ": not a regular file\n";
    }
  }
  return dos::Status::Ok();
}

constexpr std::size_t kNameBlock = 64 * 1024;

}  // namespace

const File* SourceFile::open_held() const {
  return held != nullptr && held->is_open() ? held : nullptr;
}

std::string_view FileNames::Keep(std::string_view name) {
  // With 6 bytes left, a 10-byte name starts a new block and the 6 stay unused; a name longer than
  // kNameBlock gets a block of its own size.
  if (room_ - used_ < name.size()) {
    room_ = std::max(kNameBlock, name.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::copy(name.begin(), name.end(), at);
  used_ += name.size();
  return {at, name.size()};
}

dos::Status ListFiles(const std::string& dir, std::vector<SourceFile>* files, FileNames* names,
                      std::ostream& messages) {
  files->clear();
  // Sorting each folder alone is not enough: the walk yields a/b before a.txt, but '.' sorts
  // before '/', so a.txt must come first. After an error the files found so far stay in the list.
  dos::Status s = Walk(dir, "", files, names, messages);
  // New entries go in byte order of their full names.
  std::sort(files->begin(), files->end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return s;
}

}  // namespace archive
