/*
 * Drives the file functions against real files in a temporary directory, then reads the host's
 * bytes back to see what arrived. Sequential output is buffered and reaches the host when 512
 * bytes are full, when Length is asked or at closing, so most content checks come after Close or
 * CloseAll. Failures are compared as error numbers through FatalNumber, and a pending quit request
 * ends an operation with ProgramEnd instead. Names are given to the program in one letter case and
 * to the host in another on purpose, because lookup has to ignore case.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console/events.h"
#include "src/runtime/files.h"
#include "tests/runtime/faulty_file_io.h"
#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/work_dir.h"

namespace {

using klampakt::File;
using klampakt::OpenFile;
using klampakt::OpenMode;
using klampakt_test::FatalNumber;
using klampakt_test::ReadHostFile;
using klampakt_test::WriteHostFile;

class Files : public klampakt_test::FilesTest {
 protected:
  // The name is used exactly as spelled, with no case folding, so checks made through this path
  // show the letter case that really is on disk.
  std::string Host(const char* name) { return tmp_ / name; }
};

// What stands at data.txt before the open. kReadOnly is the same file as kExisting with its write
// permission removed.
enum class Fixture { kMissing, kExisting, kDirectory, kReadOnly };

TEST_F(Files, OpenModeTable) {
  struct Case {
    OpenMode mode;
    Fixture fixture;
    // Empty when the open and the close must both succeed.
    std::optional<int> error;
    // Null skips the check, as for a directory, which has no content to read. "<missing>" is what
    // ReadHostFile gives for a file that does not exist, so a failed input open is also shown not
    // to create one.
    const char* content_after_close;  // of the host file "data.txt"
  } const kCases[] = {
      {OpenMode::kInput, Fixture::kMissing, 53, "<missing>"},
      {OpenMode::kInput, Fixture::kExisting, std::nullopt, "old"},
      {OpenMode::kInput, Fixture::kDirectory, 75, nullptr},
      {OpenMode::kInput, Fixture::kReadOnly, std::nullopt, "old"},
      {OpenMode::kOutput, Fixture::kMissing, std::nullopt, ""},
      {OpenMode::kOutput, Fixture::kExisting, std::nullopt, ""},
      {OpenMode::kOutput, Fixture::kDirectory, 75, nullptr},
      {OpenMode::kOutput, Fixture::kReadOnly, 75, "old"},
      {OpenMode::kAppend, Fixture::kMissing, std::nullopt, ""},
      {OpenMode::kAppend, Fixture::kExisting, std::nullopt, "old"},
      {OpenMode::kAppend, Fixture::kDirectory, 75, nullptr},
      {OpenMode::kAppend, Fixture::kReadOnly, 75, "old"},
      {OpenMode::kRandom, Fixture::kMissing, std::nullopt, ""},
      {OpenMode::kRandom, Fixture::kExisting, std::nullopt, "old"},
      {OpenMode::kRandom, Fixture::kDirectory, 75, nullptr},
      // Denied read and write, random access still opens for reading.
      {OpenMode::kRandom, Fixture::kReadOnly, std::nullopt, "old"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " fixture "
                                    << static_cast<int>(c.fixture));
    // The previous case may have left a file, a read-only file or a directory, and remove_all
    // clears any of them.
    std::filesystem::remove_all(Host("data.txt"));
    if (c.fixture == Fixture::kDirectory) std::filesystem::create_directory(Host("data.txt"));
    if (c.fixture == Fixture::kExisting || c.fixture == Fixture::kReadOnly) {
      WriteHostFile(Host("data.txt"), "old");
    }
    // The permission goes last, since the content has to be written first.
    if (c.fixture == Fixture::kReadOnly) chmod(Host("data.txt").c_str(), 0444);
    // Nothing is written between open and close, yet output mode must still leave an existing file
    // empty, so the cut cannot depend on a buffer being written out.
    EXPECT_EQ(FatalNumber([&] { OpenFile("data.txt", c.mode).Close(); }), c.error);
    if (c.content_after_close) {
      EXPECT_EQ(ReadHostFile(Host("data.txt")), c.content_after_close);
    }
  }
}

// A name that breaks the rules is 64 and a directory or drive that is not there is 76, whatever
// the mode. ABCDEFGHI is refused for its ninth character before the dot.
TEST_F(Files, NameRefusalsAndMissingDirectories) {
  struct Case {
    const char* name;
    int error;
  } const kCases[] = {
      {"nodir\\a.txt", 76}, {"D:\\A.TXT", 76}, {"A+B.TXT", 64},       {"*.TXT", 64},
      {"A?.TXT", 64},       {"MY FILE", 64},   {"ABCDEFGHI.TXT", 64},
  };
  for (OpenMode mode :
       {OpenMode::kInput, OpenMode::kOutput, OpenMode::kAppend, OpenMode::kRandom}) {
    for (const Case& c : kCases) {
      EXPECT_EQ(FatalNumber([&] { OpenFile(c.name, mode); }), c.error) << c.name;
    }
  }
  // Output, append and random access create files, so a refused name must be caught before
  // anything reaches the disk.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path()));
}

TEST_F(Files, ErrorsCarryTheCallersLocation) {
  const std::source_location here = std::source_location::current();
  try {
    // The location is the last parameter, so the record length has to be spelled out to reach it.
    OpenFile("missing.txt", OpenMode::kInput, 128, here);
    FAIL();
  } catch (const klampakt::FatalError& e) {
    EXPECT_EQ(e.location.segment, klampakt::LocationOf(here).segment);
    EXPECT_EQ(e.location.offset, klampakt::LocationOf(here).offset);
  }
}

TEST_F(Files, CreationKeepsTheCallersLetterCaseAndFindsItInAnyCase) {
  // No handle is left after this statement, so only CloseAll can close the file and write out the
  // six buffered bytes.
  OpenFile("klampaKT.rpt", OpenMode::kOutput).WriteBytes("report", {});
  klampakt::CloseAll();
  EXPECT_EQ(ReadHostFile(Host("klampaKT.rpt")), "report");
  // Opening under another case must find the first file. A second file named KLAMPAKT.RPT would
  // mean that the lookup compared case.
  File again = OpenFile("KLAMPAKT.RPT", OpenMode::kAppend);
  again.WriteBytes("+", {});
  again.Close();
  EXPECT_EQ(ReadHostFile(Host("klampaKT.rpt")), "report+");
  EXPECT_FALSE(std::filesystem::exists(Host("KLAMPAKT.RPT")));
}

// Only the last 128 bytes are searched. A mark followed by 128 characters lies one byte too far
// back and stays, with the text added at the end; a mark after 127 characters is byte 128 and is
// overwritten.
TEST_F(Files, AppendStartsAtTheFirstCtrlZAmongTheLast128Bytes) {
  struct Case {
    std::string old_content;
    std::string after;
  } const kCases[] = {
      {"line\r\n\x1a", "line\r\nNEW"},
      {"a\x1a"
       "b\x1a"
       "cdef",
       "aNEWcdef"},  // nothing after the start is removed
      {"plain\r\n", "plain\r\nNEW"},
      {"\x1a" + std::string(128, 'x'), "\x1a" + std::string(128, 'x') + "NEW"},
      {std::string(127, 'x') + "\x1a", std::string(127, 'x') + "NEW"},
      {"", "NEW"},
  };
  // In the case with two marks the first one, at offset 1, decides. NEW covers offsets 1 to 3,
  // both marks and the b between them, and cdef stays behind it.
  for (const Case& c : kCases) {
    WriteHostFile(Host("COMPARE.TXT"), c.old_content);
    File f = OpenFile("compare.txt", OpenMode::kAppend);
    f.WriteBytes("NEW", {});
    f.Close();
    EXPECT_EQ(ReadHostFile(Host("COMPARE.TXT")), c.after);
  }
}

TEST_F(Files, OutputIsWrittenOutIn512ByteBuffersAndCutsTheOldContentThen) {
  // No fault is set; the object is here for its log of write sizes.
  klampakt_test::FaultyFileIo io;
  WriteHostFile(Host("out.txt"), "old content");
  File f = OpenFile("OUT.TXT", OpenMode::kOutput);
  // The open file already counts as empty while the host still holds the old text, as the check
  // after the next write shows.
  EXPECT_EQ(f.Length(), 0u);
  f.WriteBytes(std::string(511, 'a'), {});
  EXPECT_EQ(ReadHostFile(Host("out.txt")), "old content");
  // The b completes the first 512 bytes. Of the 600 that follow, 512 fill a second buffer and 88
  // wait, so the host has 1024 bytes at this point.
  f.WriteBytes("b" + std::string(600, 'c'), {});
  EXPECT_EQ(ReadHostFile(Host("out.txt")), std::string(511, 'a') + "b" + std::string(512, 'c'));
  EXPECT_EQ(f.Length(), 1112u);  // writes out what is buffered first
  f.WriteBytes("d", {});
  f.Close();
  // Two full buffers, the 88 bytes that Length pushed out, and the single d at Close.
  EXPECT_EQ(io.write_sizes, (std::vector<std::size_t>{512, 512, 88, 1}));
  EXPECT_EQ(ReadHostFile(Host("out.txt")),
            std::string(511, 'a') + "b" + std::string(600, 'c') + "d");
}

TEST_F(Files, PrintingFollowsTheFileLineRuleWithNoEndOfFileMark) {
  File f = OpenFile("COMPARE.TXT", OpenMode::kAppend);
  f.out().Print("C:\\ZIPS\\A.ZIP", klampakt::After::kNothing);
  f.out().Print(",", klampakt::After::kNothing);
  // A number brings its own blanks, one in the sign's place and one behind it, hence the space
  // after the comma and the one before the line end.
  f.out().PrintNumber(12345, klampakt::After::kEndOfLine);
  klampakt::CloseAll();
  EXPECT_EQ(ReadHostFile(Host("COMPARE.TXT")), "C:\\ZIPS\\A.ZIP, 12345 \r\n");
}

// The end is either the first Ctrl-Z or the real end of the file, and nothing behind the mark can
// be read. A zero byte is ordinary data.
TEST_F(Files, ReadingStopsAtCtrlZAndPastTheEndIsAnError) {
  std::string big(5000, 'x');
  struct Case {
    std::string content;
    std::string readable;
  } const kCases[] = {
      {"", ""},
      {"AB\r\n", "AB\r\n"},
      {"AB\x1a"
       "CD",
       "AB"},
      {"\x1a", ""},
      {std::string("A\0B", 3), std::string("A\0B", 3)},
      {big + "\x1a"
             "tail",
       big},  // past the first read-ahead
  };
  for (const Case& c : kCases) {
    WriteHostFile(Host("names.tmp"), c.content);
    File f = OpenFile("NAMES.TMP", OpenMode::kInput);
    std::string got;
    while (!f.AtEnd()) {
      // Peek gives the byte as an unsigned value and leaves it in place for ReadByte. That keeps
      // -1 free to mean the end, distinct from a zero byte.
      EXPECT_EQ(f.Peek(), static_cast<unsigned char>(c.readable[got.size()]));
      got += static_cast<char>(f.ReadByte());
    }
    EXPECT_EQ(got, c.readable);
    EXPECT_EQ(f.Peek(), -1);
    // The failed read leaves the file usable: AtEnd still answers and Close succeeds.
    EXPECT_EQ(FatalNumber([&] { f.ReadByte(); }), 62);
    EXPECT_TRUE(f.AtEnd());
    f.Close();
  }
}

// Record n covers the 12 bytes from (n - 1) * 12. Short text is padded with blanks and long text
// is cut to the record length.
TEST_F(Files, RandomAccessRecordsAndLength) {
  File f = OpenFile("names.srt", OpenMode::kRandom, 12);
  EXPECT_EQ(f.Length(), 0u);
  // Record 2 goes first, so it starts at byte 12 of an empty file; the gap before it is filled by
  // record 1 afterwards.
  f.PutRecord(2, "B.ZIP");
  f.PutRecord(1, "A-NAME-LONGER-THAN-12");
  EXPECT_EQ(f.GetRecord(1), "A-NAME-LONGE");
  EXPECT_EQ(f.GetRecord(2), "B.ZIP       ");
  // A record past the end reads as zero bytes, and reading it does not lengthen the file: 24 bytes
  // are two records.
  EXPECT_EQ(f.GetRecord(3), std::string(12, '\0'));
  EXPECT_EQ(f.Length(), 24u);
  // Records count from 1. The refusal leaves the file open and its content unchanged.
  EXPECT_EQ(FatalNumber([&] { f.PutRecord(0, "X"); }), 5);
  f.Close();
  EXPECT_EQ(ReadHostFile(Host("names.srt")), "A-NAME-LONGEB.ZIP       ");

  // An existing file is kept whole: records past the ones written stay.
  File g = OpenFile("NAMES.SRT", OpenMode::kRandom, 12);
  g.PutRecord(1, "C.ZIP");
  g.Close();
  EXPECT_EQ(ReadHostFile(Host("names.srt")), "C.ZIP       B.ZIP       ");
}

TEST_F(Files, LengthIsSixtyFourBit) {
  WriteHostFile(Host("BIG.ZIP"), "");
  // Stretches the file to 5 GiB and 7 bytes without writing the data. A length cut to 32 bits
  // would come out as 1073741831.
  ASSERT_EQ(truncate(Host("BIG.ZIP").c_str(), (5LL << 30) + 7), 0);
  File f = OpenFile("big.zip", OpenMode::kRandom);
  EXPECT_EQ(f.Length(), (5ULL << 30) + 7);
  f.Close();
}

TEST_F(Files, CloseTwiceAndCloseAllAreHarmless) {
  File a = OpenFile("A.TXT", OpenMode::kOutput);
  File b = OpenFile("B.TXT", OpenMode::kAppend);
  a.WriteBytes("a", {});
  b.WriteBytes("b", {});
  a.Close();
  a.Close();
  // Finds a closed already and b still open; the second call finds nothing to do.
  klampakt::CloseAll();
  klampakt::CloseAll();
  b.Close();
  EXPECT_EQ(ReadHostFile(Host("A.TXT")), "a");
  EXPECT_EQ(ReadHostFile(Host("B.TXT")), "b");
  // A closed file, or one opened for something else, refuses the operation.
  EXPECT_EQ(FatalNumber([&] { a.WriteBytes("x", {}); }), 75);
  File in = OpenFile("A.TXT", OpenMode::kInput);
  EXPECT_EQ(FatalNumber([&] { in.WriteBytes("x", {}); }), 75);
  EXPECT_EQ(FatalNumber([&] { in.PutRecord(1, "x"); }), 75);
  EXPECT_EQ(FatalNumber([&] { b.ReadByte(); }), 75);
}

TEST_F(Files, OperationsAreStepBoundariesButCloseAllIsNot) {
  File f = OpenFile("COMPARE.TXT", OpenMode::kOutput);
  f.WriteBytes("kept", {});
  console::PostEvent(console::kQuitRequested);
  // The request is noticed before the file is created, as the next check shows.
  EXPECT_THROW(OpenFile("NEW.TXT", OpenMode::kOutput), klampakt::ProgramEnd);
  EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
  // Program end closes the files while the quit key may be pressed again.
  console::PostEvent(console::kQuitRequested);
  klampakt::CloseAll();
  // The request is not part of the fixture, so one left pending could end a later test in the same
  // process.
  console::ClearEvent(console::kQuitRequested);
  EXPECT_EQ(ReadHostFile(Host("COMPARE.TXT")), "kept");
}

TEST_F(Files, DeleteWithWildcardsInDirectoryOrder) {
  for (const char* n : {"a.tmp", "B.TMP", "c.txt", "Long Name.tmp"}) WriteHostFile(Host(n), "");
  // Matches the pattern but must survive: wildcards delete files only.
  std::filesystem::create_directory(Host("dir.tmp"));
  klampakt::DeleteFiles("*.TMP");
  EXPECT_FALSE(std::filesystem::exists(Host("a.tmp")));
  EXPECT_FALSE(std::filesystem::exists(Host("B.TMP")));
  EXPECT_FALSE(std::filesystem::exists(Host("Long Name.tmp")));
  EXPECT_TRUE(std::filesystem::exists(Host("c.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(Host("dir.tmp")));

  // Only the directory matches now, which counts as no match at all.
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("*.tmp"); }), 53);
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("missing.txt"); }), 53);
  // A directory that is not there is 53 when deleting, where OpenFile gives 76.
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("nodir\\*.*"); }), 53);
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("dir.tmp"); }), 53);
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("a+b.*"); }), 64);
  klampakt::DeleteFiles("C.TXT");
  EXPECT_FALSE(std::filesystem::exists(Host("c.txt")));
}

// The files go in the order a, m, z. The failure at m.txt neither restores a.txt nor goes on to
// z.txt.
TEST_F(Files, DeleteStopsAtAReadOnlyFileAndKeepsWhatItDeleted) {
  for (const char* n : {"a.txt", "m.txt", "z.txt"}) WriteHostFile(Host(n), "");
  // POSIX lets a read-only file be removed when its directory is writable, so the refusal has to
  // come from a look at the file's own mode.
  chmod(Host("m.txt").c_str(), 0444);
  EXPECT_EQ(FatalNumber([] { klampakt::DeleteFiles("*.TXT"); }), 75);
  EXPECT_FALSE(std::filesystem::exists(Host("a.txt")));
  EXPECT_TRUE(std::filesystem::exists(Host("m.txt")));
  EXPECT_TRUE(std::filesystem::exists(Host("z.txt")));
}

}  // namespace
