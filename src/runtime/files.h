// The program's files: open by DOS name in the modes input, output, append
// and random access, with DOS's behaviour for missing and existing files;
// buffered writing (512 bytes) through the file line rule; byte reading where
// a Ctrl-Z ends the data; length, close, close all, delete with wildcards.
// Every failure is a fatal error numbered by the operation and mode. Each
// operation takes the system's call site for the error's location and is a
// step boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "src/runtime/line_printer.h"
#include "src/runtime/open_mode.h"

namespace klampakt {

class File;

/// Opens `name`; the file stays open (and CloseAll closes it) until closed,
/// whether a handle to it is kept or not. `record_length` is for random
/// access (128 unless given).
File OpenFile(std::string_view name, OpenMode mode, int record_length = 128,
              std::source_location site = std::source_location::current());

/// Closes every open file, writing out buffered output. A file whose
/// write-out fails is closed all the same; the first failure is raised once
/// every file is closed.
void CloseAll(std::source_location site = std::source_location::current());

/// Deletes every file matching `pattern` (wildcards allowed), in directory
/// order; 53 when none. Directories never match.
void DeleteFiles(std::string_view pattern,
                 std::source_location site = std::source_location::current());

class OpenedFile;  // the open file itself, in files.cc

/// A handle to an opened file; its copies are handles to the same file. A
/// handle stays usable after its file is closed: closing again is harmless,
/// anything else is refused as DOS refuses a closed handle. The file's state
/// goes with its last handle once it is closed, so a run that opens a file
/// per archive keeps no more than it has open.
class File {
 public:
  /// Writes out buffered output, releases the file. Closing twice does nothing.
  void Close(std::source_location site = std::source_location::current());
  /// Current size in bytes (64-bit); writes out buffered output first.
  std::uint64_t Length(std::source_location site = std::source_location::current());

  /// End-of-file test: no byte left, or the next byte is Ctrl-Z. Consumes nothing.
  bool AtEnd(std::source_location site = std::source_location::current());
  /// The next readable byte without consuming it, or -1 at the end of data.
  int Peek(std::source_location site = std::source_location::current());
  /// Consumes one byte; "Input past end of file" when none is left.
  std::uint8_t ReadByte(std::source_location site = std::source_location::current());

  /// Random access: record k (from 1) of record_length bytes; a shorter
  /// record is padded with blanks, and the part of a record beyond the end of
  /// the file reads as NUL bytes.
  void PutRecord(std::uint64_t k, std::string_view bytes,
                 std::source_location site = std::source_location::current());
  std::string GetRecord(std::uint64_t k,
                        std::source_location site = std::source_location::current());

  /// Printing by the file line rule (output and append files). Reading,
  /// printing or records in a file not opened for them, or closed, is the
  /// access error DOS gives a handle used against its access (75).
  LinePrinter& out();
  /// Puts raw bytes into the output buffer, as printing does underneath.
  void WriteBytes(std::string_view bytes, const std::source_location& site);

 private:
  friend File OpenFile(std::string_view, OpenMode, int, std::source_location);
  explicit File(std::shared_ptr<OpenedFile> file) : file_(std::move(file)) {}

  std::shared_ptr<OpenedFile> file_;
};

}  // namespace klampakt
