/*
 * Opens the targets of a command's redirections as host descriptors and writes text to
 * descriptors. Each opened descriptor replaces the input or output of the base streams and is
 * closed with the object, so that object must outlive the command using them.
 */
#include "platform/command/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace command {
namespace {

constexpr char kCtrlZ = 26;

// DOS appends after the text of a file, and its text ends at a final Ctrl-Z.
bool DropFinalCtrlZ(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  // A pipe or device has no end to inspect, and an empty file no last byte.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return true;
  char last = 0;
  if (pread(fd, &last, 1, st.st_size - 1) != 1) return false;
  // A 10-byte file ending in Ctrl-Z is cut to 9, so the next append lands where the mark was.
  return last != kCtrlZ || ftruncate(fd, st.st_size - 1) == 0;
}

int OpenTarget(const Redirection& r) {
  if (IsNullDevice(r.target)) {
    return open("/dev/null",
                (r.kind == Redirection::Kind::kInput ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  }
  dos::Resolved where;
  if (!dos::ResolveName(r.target, dos::Wildcards::kRefuse, &where).ok() ||
      (where.exists && where.directory)) {
    return -1;
  }
  switch (r.kind) {
    case Redirection::Kind::kInput:
      return where.exists ? open(where.host_path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    case Redirection::Kind::kOutput:
      return open(where.host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case Redirection::Kind::kAppend: {
      // Read access is there for DropFinalCtrlZ, which has to look at the last byte.
      int fd = open(where.host_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd >= 0 && !DropFinalCtrlZ(fd)) {
        close(fd);
        return -1;
      }
      return fd;
    }
  }
  return -1;
}

}  // namespace

void WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text; the loop goes on with the remainder.
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteLine(int fd, std::string_view text) { WriteText(fd, std::string(text) + "\r\n"); }

RedirectedStreams::~RedirectedStreams() {
  // Only descriptors from Open are closed; those of `base` belong to the caller.
  for (int fd : opened_) close(fd);
}

bool RedirectedStreams::Open(const std::vector<Redirection>& redirections, const Streams& base,
                             std::string* err) {
  streams_ = base;
  for (const Redirection& r : redirections) {
    int fd = OpenTarget(r);
    if (fd < 0) {
      *err = r.kind == Redirection::Kind::kInput ? "File not found" : "File creation error";
      return false;
    }
    // Recorded at once, so the destructor closes it even if a later redirection fails. With ">a
    // >b" both files are created or emptied, but only b gets the output.
    opened_.push_back(fd);
    (r.kind == Redirection::Kind::kInput ? streams_.in : streams_.out) = fd;
  }
  return true;
}

}  // namespace command
