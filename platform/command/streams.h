// The three standard streams a command runs with, after its redirections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command/command_line.h"

namespace command {

/// File descriptors a command reads from and writes to.
struct Streams {
  int in = 0;
  int out = 1;
  int err = 2;
};

/// Writes all of `text` to `fd`; a closed or full stream loses the rest, as
/// a DOS program's output to a full disk does.
void WriteText(int fd, std::string_view text);

/// Writes a DOS message line: `text` and CR LF.
void WriteLine(int fd, std::string_view text);

/// The streams of one command with its redirections opened; closes what it
/// opened when it goes.
class RedirectedStreams {
 public:
  RedirectedStreams() = default;
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;
  ~RedirectedStreams();

  /// Opens each redirection over `base`, later ones replacing earlier ones:
  /// ">" creates or empties, ">>" appends from a final Ctrl-Z, "<" reads.
  /// False with the DOS message in `err` when a target cannot be opened.
  bool Open(const std::vector<Redirection>& redirections, const Streams& base, std::string* err);

  const Streams& streams() const { return streams_; }

 private:
  Streams streams_;
  std::vector<int> opened_;
};

}  // namespace command
