// Host failures a real machine cannot be made to show on demand (a full
// disk, a lock, a failing device), injected under the program's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/runtime/files.h"
#include "tests/runtime/faulty_file_io.h"
#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/work_dir.h"

namespace {

using dos::Access;
using dos::Condition;
using klampakt::File;
using klampakt::OpenFile;
using klampakt::OpenMode;
using klampakt_test::FatalNumber;
using klampakt_test::ReadHostFile;
using klampakt_test::WriteHostFile;

class FileFaults : public klampakt_test::FilesTest {
 protected:
  // Faults set here stay in force until the test changes them, and write_sizes keeps growing for
  // the whole test. OpenFile and the other calls are never handed this object, so a test steers
  // them only by setting its fields beforehand.
  klampakt_test::FaultyFileIo io_;
};

// The number depends on the mode for one condition only: kExists gives 67 for output but 75 for
// append and random access. Every creation fails, so NEW.TXT is still absent when the next mode or
// case tries it.
TEST_F(FileFaults, CreateFailuresByMode) {
  struct Case {
    Condition condition;
    int output, append, random;
  } const kCases[] = {
      {Condition::kTooManyFiles, 67, 67, 67},   {Condition::kDiskFull, 67, 67, 67},
      {Condition::kAccessDenied, 75, 75, 75},   {Condition::kSharingViolation, 75, 75, 75},
      {Condition::kFileNotFound, 53, 53, 53},   {Condition::kExists, 67, 75, 75},
      {Condition::kWriteProtected, 70, 70, 70}, {Condition::kIoError, 57, 57, 57},
      {Condition::kDriveNotReady, 71, 71, 71},  {Condition::kUnknownUnit, 68, 68, 68},
      {Condition::kUnknownMedia, 72, 72, 72},
  };
  for (const Case& c : kCases) {
    io_.create_error = c.condition;
    SCOPED_TRACE(static_cast<int>(c.condition));
    EXPECT_EQ(FatalNumber([] { OpenFile("NEW.TXT", OpenMode::kOutput); }), c.output);
    EXPECT_EQ(FatalNumber([] { OpenFile("NEW.TXT", OpenMode::kAppend); }), c.append);
    EXPECT_EQ(FatalNumber([] { OpenFile("NEW.TXT", OpenMode::kRandom); }), c.random);
  }
}

// An existing file maps some conditions differently from a new one: a sharing violation is 70 here
// but 75 on creation. Too many files and file not found each give 53, 67 or 75 by mode.
TEST_F(FileFaults, RefusalsOfAnExistingFileByMode) {
  WriteHostFile(tmp_ / "OLD.TXT", "old");
  struct Case {
    Condition condition;
    int input, output, append, random;
  } const kCases[] = {
      {Condition::kAccessDenied, 75, 75, 75, 75},   {Condition::kSharingViolation, 70, 70, 70, 70},
      {Condition::kTooManyFiles, 53, 67, 75, 75},   {Condition::kFileNotFound, 53, 67, 75, 75},
      {Condition::kWriteProtected, 70, 70, 70, 70}, {Condition::kIoError, 57, 57, 57, 57},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.condition));
    // All three kinds of access are denied together, so a mode that would settle for narrower
    // access finds none left and has to report the refusal. The assignment replaces the denials of
    // the previous case.
    io_.open_denials = {{Access::kRead, c.condition},
                        {Access::kWrite, c.condition},
                        {Access::kReadWrite, c.condition}};
    EXPECT_EQ(FatalNumber([] { OpenFile("OLD.TXT", OpenMode::kInput); }), c.input);
    EXPECT_EQ(FatalNumber([] { OpenFile("OLD.TXT", OpenMode::kOutput); }), c.output);
    EXPECT_EQ(FatalNumber([] { OpenFile("OLD.TXT", OpenMode::kAppend); }), c.append);
    EXPECT_EQ(FatalNumber([] { OpenFile("OLD.TXT", OpenMode::kRandom); }), c.random);
  }
  // Output mode discards old content, so this proves that a refused open leaves the file uncut.
  EXPECT_EQ(ReadHostFile(tmp_ / "OLD.TXT"), "old");
}

TEST_F(FileFaults, RandomAccessSettlesForWriteOnlyAndAppendDoesNot) {
  WriteHostFile(tmp_ / "OLD.TXT", "old");
  // Write access is the only kind left. Random access falls back to it, while append reports the
  // denial as 75.
  io_.open_denials = {{Access::kReadWrite, Condition::kAccessDenied},
                      {Access::kRead, Condition::kAccessDenied}};
  // With records of 3 bytes, record 2 starts at byte (2 - 1) * 3 = 3, just behind the 3 bytes of
  // "old", which gives "oldnew".
  File f = OpenFile("OLD.TXT", OpenMode::kRandom, 3);
  f.PutRecord(2, "new");
  EXPECT_EQ(FatalNumber([&] { f.GetRecord(1); }), 75);  // a write-only handle
  f.Close();
  EXPECT_EQ(ReadHostFile(tmp_ / "OLD.TXT"), "oldnew");
  EXPECT_EQ(FatalNumber([] { OpenFile("OLD.TXT", OpenMode::kAppend); }), 75);
}

// The size of an archive on a read-only mount is measured, not fatal.
TEST_F(FileFaults, RandomAccessOnAReadOnlyMediumSettlesForReading) {
  WriteHostFile(tmp_ / "OLD.ZIP", "archive");
  // Only read access is left, which is enough for Length. Append has no use for a read-only handle
  // and raises 70 below.
  io_.open_denials = {{Access::kReadWrite, Condition::kWriteProtected},
                      {Access::kWrite, Condition::kWriteProtected}};
  File f = OpenFile("OLD.ZIP", OpenMode::kRandom);
  EXPECT_EQ(f.Length(), 7u);
  f.Close();
  EXPECT_EQ(FatalNumber([] { OpenFile("OLD.ZIP", OpenMode::kAppend); }), 70);
}

TEST_F(FileFaults, PartialWriteIsDiskFullAndClosesTheFileAtOnce) {
  // The first buffer takes 512 of the 700 bytes and leaves 188, so the second one is cut short
  // after 188 bytes and raises 61. A full buffer goes out inside WriteBytes itself, which is why
  // the error shows there and not at Close.
  io_.disk_room = 700;
  File f = OpenFile("COMPARE.TXT", OpenMode::kOutput);
  f.WriteBytes(std::string(512, 'a'), {});
  EXPECT_EQ(FatalNumber([&] { f.WriteBytes(std::string(512, 'b'), {}); }), 61);
  // The log holds the sizes asked for, not the sizes that fitted: the second entry is 512 although
  // 188 bytes were stored.
  EXPECT_EQ(io_.write_sizes, (std::vector<std::size_t>{512, 512}));
  // Closed at once: no second attempt, neither by Close nor by CloseAll.
  f.Close();
  klampakt::CloseAll();
  EXPECT_EQ(io_.write_sizes.size(), 2u);
  EXPECT_EQ(ReadHostFile(tmp_ / "COMPARE.TXT"), std::string(512, 'a') + std::string(188, 'b'));
}

TEST_F(FileFaults, FullDiskAtCloseAndOnARecord) {
  io_.disk_room = 0;
  File f = OpenFile("A.TXT", OpenMode::kAppend);
  // One byte only fills part of the buffer, so the full disk goes unnoticed until Close writes it
  // out.
  f.WriteBytes("x", {});
  EXPECT_EQ(FatalNumber([&] { f.Close(); }), 61);
  File r = OpenFile("R.DAT", OpenMode::kRandom, 4);
  // Records are not held back like sequential output: the failure comes from PutRecord itself, and
  // it closes the file.
  EXPECT_EQ(FatalNumber([&] { r.PutRecord(1, "abcd"); }), 61);
  EXPECT_EQ(FatalNumber([&] { r.Length(); }), 75);  // already closed
  // An outright refusal, unlike the short write that disk_room causes, leads to the same 61.
  io_.write_error = Condition::kDiskFull;
  File g = OpenFile("B.TXT", OpenMode::kOutput);
  g.WriteBytes("y", {});
  // Length writes out the buffered "y" before it measures, so it can fail with a write error.
  EXPECT_EQ(FatalNumber([&] { g.Length(); }), 61);
}

// Writing and reading share their numbers except for kIoError, which is 25 on a write and 57 on a
// read.
TEST_F(FileFaults, RefusedWritesAndReads) {
  struct Case {
    Condition condition;
    int write, read;
  } const kCases[] = {
      {Condition::kAccessDenied, 75, 75},   {Condition::kSharingViolation, 70, 70},
      {Condition::kWriteProtected, 70, 70}, {Condition::kIoError, 25, 57},
      {Condition::kDriveNotReady, 71, 71},  {Condition::kUnknownUnit, 68, 68},
      {Condition::kUnknownMedia, 72, 72},
  };
  WriteHostFile(tmp_ / "IN.TXT", "data");
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.condition));
    io_.write_error = c.condition;
    File out = OpenFile("OUT.TXT", OpenMode::kOutput);
    out.WriteBytes("x", {});
    EXPECT_EQ(FatalNumber([&] { out.Close(); }), c.write);
    klampakt::CloseAll();  // the refused bytes are not written again
    // The write fault is lifted before the reading half, and the read fault at the end of the
    // loop, so that each half sees one fault alone.
    io_.write_error.reset();

    io_.read_error = c.condition;
    File in = OpenFile("IN.TXT", OpenMode::kInput);
    // Opening succeeds under the read fault; the first read happens when AtEnd has to look for a
    // byte.
    EXPECT_EQ(FatalNumber([&] { in.AtEnd(); }), c.read);
    in.Close();
    io_.read_error.reset();
  }
  // One attempt per case, seven in all. A retry by CloseAll would add entries.
  EXPECT_EQ(io_.write_sizes.size(), std::size(kCases));
}

TEST_F(FileFaults, CloseAllClosesEveryFileAndRaisesTheFirstFailure) {
  File a = OpenFile("A.TXT", OpenMode::kOutput);
  File b = OpenFile("B.TXT", OpenMode::kOutput);
  a.WriteBytes("a", {});
  b.WriteBytes("b", {});
  // The room is taken away only after both files hold a buffered byte, so both write-outs fail
  // inside CloseAll. Two logged attempts show that it went on to the second file before raising
  // 61.
  io_.disk_room = 0;
  EXPECT_EQ(FatalNumber([] { klampakt::CloseAll(); }), 61);
  EXPECT_EQ(io_.write_sizes.size(), 2u);
  EXPECT_EQ(FatalNumber([&] { b.Length(); }), 75);  // closed although its write-out failed
}

// A sharing violation counts as 53 here, the same as no matching file, although opening an
// existing file reports it as 70.
TEST_F(FileFaults, DeleteRefusals) {
  struct Case {
    Condition condition;
    int error;
  } const kCases[] = {
      {Condition::kAccessDenied, 75}, {Condition::kSharingViolation, 53},
      {Condition::kFileNotFound, 53}, {Condition::kWriteProtected, 70},
      {Condition::kIoError, 57},
  };
  WriteHostFile(tmp_ / "a.tmp", "");
  for (const Case& c : kCases) {
    io_.remove_error = c.condition;
    EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("*.TMP"); }), c.error);
  }
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "a.tmp"));
}

}  // namespace
