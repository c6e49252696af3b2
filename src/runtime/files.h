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

namespace klampakt {

enum class OpenMode { kInput, kOutput, kAppend, kRandom };

class File;

/// Opens `name`; the file stays registered (for CloseAll) until closed. The
/// File object itself stays valid for the whole run, so closing it again is
/// harmless. `record_length` is for random access (128 unless given).
File& OpenFile(std::string_view name, OpenMode mode, int record_length = 128,
               std::source_location site = std::source_location::current());

/// Closes every open file, writing out buffered output. A file whose
/// write-out fails is closed all the same; the first failure is raised once
/// every file is closed.
void CloseAll(std::source_location site = std::source_location::current());

/// Deletes every file matching `pattern` (wildcards allowed), in directory
/// order; 53 when none. Directories never match.
void DeleteFiles(std::string_view pattern,
                 std::source_location site = std::source_location::current());

class File : public TextSink {
 public:
  virtual ~File() = default;

  /// Writes out buffered output, releases the file. Closing twice does nothing.
  virtual void Close(std::source_location site = std::source_location::current()) = 0;
  /// Current size in bytes (64-bit); writes out buffered output first.
  virtual std::uint64_t Length(std::source_location site = std::source_location::current()) = 0;

  /// End-of-file test: no byte left, or the next byte is Ctrl-Z. Consumes nothing.
  virtual bool AtEnd(std::source_location site = std::source_location::current()) = 0;
  /// The next readable byte without consuming it, or -1 at the end of data.
  virtual int Peek(std::source_location site = std::source_location::current()) = 0;
  /// Consumes one byte; "Input past end of file" when none is left.
  virtual std::uint8_t ReadByte(std::source_location site = std::source_location::current()) = 0;

  /// Random access: record k (from 1) of record_length bytes; a shorter
  /// record is padded with blanks, and the part of a record beyond the end of
  /// the file reads as NUL bytes.
  virtual void PutRecord(std::uint64_t k, std::string_view bytes,
                         std::source_location site = std::source_location::current()) = 0;
  virtual std::string GetRecord(std::uint64_t k,
                                std::source_location site = std::source_location::current()) = 0;

  /// Printing by the file line rule (output and append files). Reading,
  /// printing or records in a file not opened for them, or closed, is the
  /// access error DOS gives a handle used against its access (75).
  LinePrinter& out() { return printer_; }

 protected:
  File() : printer_(*this) {}

 private:
  LinePrinter printer_;
};

}  // namespace klampakt
