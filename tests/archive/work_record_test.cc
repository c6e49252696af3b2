/*
 * Checks the record that lets an unfinished extraction be picked up or cleaned away, by writing
 * it, reading it back and clearing it. Most tests hold a descriptor for a scratch folder, call
 * Create with the archive's identity, add lines through RecordWriter, then compare what ReadRecord
 * returns. The parsing test feeds text straight to ParseRecord, where a bad line costs only itself
 * but a missing archive line or a broken size bound costs the whole record. The last test stands
 * apart and covers the one-line summary of entries that were left alone.
 */
#include "platform/archive/work_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/archive/kept_summary.h"
#include "tests/support/archivers.h"

namespace archive {
namespace {

TEST(WorkRecord, NamesOfAnyBytesComeBackAsWritten) {
  klampakt_test::ScopedTempDir dir;
  int root = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  // The path holds a space and a literal %20: unless the percent sign is escaped too, both would
  // read back as a space. The -5 checks that a negative number survives.
  ArchiveIdentity id{"/a b/%20.zip", 123, -5, 0xdeadbeef};
  // Space and newline separate words and lines in the record, so they must be escaped in a name,
  // and the literal %41 must not come back as the letter A.
  const std::string odd = "sub dir/new\nline %41 caf\xc3\xa9.txt";
  RecordWriter w;
  ASSERT_TRUE(w.Create(root, id).ok());
  ASSERT_TRUE(w.Lines(RecordWriter::FolderLine("sub dir")).ok());
  ASSERT_TRUE(w.Partial("sub dir/.pkunzip-part-1-0").ok());
  Digest digest;
  digest.fill(0xa5);
  ASSERT_TRUE(
      w.Complete(odd, {.size = 7, .crc = 0x0badf00d, .digest = digest, .device = 1, .inode = 2})
          .ok());
  // The same name again: the later one counts.
  ASSERT_TRUE(
      w.Complete(odd, {.size = 8, .crc = 1, .digest = digest, .device = 3, .inode = 4}).ok());
  WorkRecord r;
  ASSERT_TRUE(ReadRecord(root, &r));
  EXPECT_EQ(r.archive, id);
  EXPECT_EQ(r.folders, std::vector<std::string>{"sub dir"});
  // The two numbers of .pkunzip-part-1-0 come back packed into one 64-bit value under their
  // folder, the first in the high half: 1 and 0 give 1 << 32.
  EXPECT_EQ(r.partials, (std::vector<PartialFiles>{{"sub dir", {std::uint64_t{1} << 32}}}));
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.NameOf(r.files[0]), odd);
  EXPECT_EQ(r.files[0].size, 8u);
  EXPECT_EQ(r.files[0].crc, 1u);
  EXPECT_EQ(r.files[0].digest, digest);
  EXPECT_EQ(r.files[0].device, 3u);
  EXPECT_EQ(r.files[0].inode, 4u);
  // The partial file was only recorded, never made on disk, so clearing has to get past a missing
  // file. The listing after it includes dot names, so the record's own folder must be gone as
  // well.
  ClearRecord(root, r);
  EXPECT_FALSE(ReadRecord(root, &r));
  EXPECT_EQ(klampakt_test::Sh("test -z \"$(ls -A)\""), 0);
  ::close(root);
}

// Unfinished files go by their recorded names, one by one or, where a
// folder had many, through one listing of it: either way a file of a name
// like theirs that the record does not give stays.
TEST(WorkRecord, ClearingTakesOnlyTheRecordedUnfinishedFiles) {
  for (int recorded : {3, 40}) {
    SCOPED_TRACE(recorded);
    klampakt_test::ScopedTempDir dir;
    int root = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    RecordWriter w;
    ASSERT_TRUE(w.Create(root, {"/x.zip", 1, 2, 3}).ok());
    ASSERT_EQ(klampakt_test::Sh("mkdir d"), 0);
    for (int i = 0; i < recorded; ++i)
      ASSERT_TRUE(w.Partial("d/.pkunzip-part-7-" + std::to_string(i)).ok());
    // Left by a kill: the first and the last recorded; the rest were renamed.
    const std::string left =
        "d/.pkunzip-part-7-0 d/.pkunzip-part-7-" + std::to_string(recorded - 1);
    // None of these is recorded: 99 is past the last number, 07 equals 7 only as a number, 8
    // differs in the first number, and 1x has a tail after a recorded name.
    const std::string stays =
        "d/.pkunzip-part-7-99 d/.pkunzip-part-07-1 d/.pkunzip-part-8-1 d/.pkunzip-part-7-1x";
    // With 3 recorded, only 0 and 2 are made here; 1 is in the record with no file behind it.
    ASSERT_EQ(klampakt_test::Sh("touch " + left + " " + stays), 0);
    WorkRecord r;
    ASSERT_TRUE(ReadRecord(root, &r));
    ClearRecord(root, r);
    EXPECT_EQ(klampakt_test::Sh("! ls " + left + " 2>/dev/null && ls " + stays + " >/dev/null"), 0);
    ::close(root);
  }
}

// A record longer than one piece of reading: lines that span two pieces
// come back whole.
TEST(WorkRecord, ALongRecordIsReadWhole) {
  klampakt_test::ScopedTempDir dir;
  int root = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  RecordWriter w;
  ASSERT_TRUE(w.Create(root, {"/x.zip", 1, 2, 3}).ok());
  Digest digest;
  digest.fill(0xcc);
  // Each line carries a 32-digit digest besides its name, so 3000 of them come to well over 100
  // KB. The inode repeats the index in the name, so a line lost, doubled or joined to its
  // neighbour shows up below.
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(
        w.Complete("folder/file " + std::to_string(i), {.size = 5,
                                                        .crc = 6,
                                                        .digest = digest,
                                                        .device = 7,
                                                        .inode = static_cast<std::uint64_t>(i)})
            .ok());
  WorkRecord r;
  ASSERT_TRUE(ReadRecord(root, &r));
  ASSERT_EQ(r.files.size(), 3000u);
  for (std::size_t i = 0; i < 3000; ++i) {
    EXPECT_EQ(r.NameOf(r.files[i]), "folder/file " + std::to_string(i));
    EXPECT_EQ(r.files[i].inode, static_cast<std::uint64_t>(i));
  }
  ::close(root);
}

TEST(WorkRecord, ALineCutShortByAFullDiskIsTakenBack) {
  klampakt_test::ScopedTempDir dir;
  if (klampakt_test::Sh("mkdir small && mount -t tmpfs -o size=64k tmpfs small 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Locals are destroyed in reverse order: w goes first, then this, then dir, so the unmount comes
  // before the scratch folder is dropped. The descriptor is closed before that, since an open one
  // would keep the mount busy.
  struct Unmount {
    ~Unmount() { klampakt_test::Sh("umount small"); }
  } unmount;
  int root = ::open("small", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  RecordWriter w;
  ASSERT_TRUE(w.Create(root, {"/x.zip", 1, 2, 3}).ok());
  // The record is created before the disk is filled, so it already has a block whose free end can
  // take some lines. The dd command ends with an error once no space is left, hence the closing
  // true.
  ASSERT_EQ(klampakt_test::Sh("dd if=/dev/zero of=small/fill bs=4k 2>/dev/null; true"), 0);
  std::vector<std::string> written;
  dos::Status s;
  // Lines fill the record's last block; the one that runs past it is cut.
  for (int i = 0;
       (s = w.Lines(RecordWriter::FolderLine(std::string(40, 'f') + std::to_string(i)))).ok(); ++i)
    written.push_back(std::string(40, 'f') + std::to_string(i));
  EXPECT_EQ(s.condition(), dos::Condition::kDiskFull);
  ASSERT_EQ(klampakt_test::Sh("rm small/fill"), 0);
  // With room again, this line must start where the last whole line ended. If the cut piece had
  // stayed, it would run together with this one and neither would read back right.
  ASSERT_TRUE(w.Lines(RecordWriter::FolderLine("after")).ok());
  written.push_back("after");
  WorkRecord r;
  ASSERT_TRUE(ReadRecord(root, &r));
  EXPECT_EQ(r.folders, written);
  ::close(root);
}

TEST(WorkRecord, LinesThatDoNotParseOrLeaveTheFolderAreIgnored) {
  const std::string archive_line = "archive 1 2 ff /x.zip\n";
  // Stops before the name so that each case can add its own. It gives size 3, CRC a in hex and a
  // digest of 32 lowercase hex digits, then the numbers 8 and 9.
  const std::string f = "file 3 a " + std::string(32, 'b') + " 8 9 ";
  // The line bound does not count the newline: kMaxRecordLine x's are one more ignored line, while
  // one x more refuses everything. The unterminated case goes over because its file prefix counts
  // too.
  struct Case {
    std::string text;
    bool parses;
    std::size_t files;
  } cases[] = {
      {archive_line + f + "ok\n", true, 1},
      {f + "ok\n", false, 0},                   // no archive line
      {archive_line + f + "../up\n", true, 0},  // climbs out
      {archive_line + f + "/abs\n", true, 0},
      {archive_line + f + ".pkunzip/extracted\n", true, 0},  // the record's own folder
      {archive_line + f + "dir/\n", true, 0},                // a folder is no file
      {archive_line + "file 3 zz " + std::string(32, 'b') + " 8 9 ok\n", true, 0},  // CRC not hex
      {archive_line + "file -3 a " + std::string(32, 'b') + " 8 9 ok\n", true, 0},
      {archive_line + "file 3 a " + std::string(31, 'b') + " 8 9 ok\n", true, 0},  // digest short
      {archive_line + "file 3 a " + std::string(32, 'B') + " 8 9 ok\n", true, 0},
      {archive_line + "file 3 a " + std::string(32, 'b') + " 8 -9 ok\n", true, 0},
      {archive_line + "file 3 a ok\n", true, 0},  // size and CRC alone prove nothing
      {archive_line + f + "ok%4\n", true, 0},     // escape cut short
      {archive_line + f + "o k\n", true, 0},      // one word too many
      {archive_line + f + "ok", true, 0},         // last line cut by a kill
      {"archive 1 2 ff\n", false, 0},
      {archive_line + "whatever\n\nfile 3 a ok\n" + f + "ok\n", true, 1},
      // Beyond the bounds the whole record is garbage.
      {archive_line + f + "ok\n" + std::string(kMaxRecordLine + 1, 'x') + "\n", false, 0},
      {archive_line + f + std::string(kMaxRecordLine, 'x'), false, 0},
      {archive_line + f + "ok\n" + std::string(kMaxRecordLine, 'x') + "\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    WorkRecord r;
    EXPECT_EQ(ParseRecord(c.text, &r), c.parses);
    // Also checked when parsing fails: a refused record must leave no files behind, even if a good
    // line came before the bad one.
    EXPECT_EQ(r.files.size(), c.files);
  }
  WorkRecord r;
  std::string lines = archive_line + f + "ok\n";
  // The third argument bounds the whole text: a record of exactly that length is accepted, one
  // byte over is refused.
  EXPECT_TRUE(ParseRecord(lines, &r, lines.size()));
  EXPECT_FALSE(ParseRecord(lines, &r, lines.size() - 1));
}

TEST(KeptSummary, OneLineGroupedByReason) {
  struct Case {
    std::vector<std::string> reasons;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"encrypted"}, "1 entry kept as it is: encrypted"},
      {{"encrypted", "encrypted", "encrypted"}, "3 entries kept as they are: encrypted"},
      {{"device", "symbolic link", "device"},
       "3 entries kept as they are: 2 device, 1 symbolic link"},
  };
  // Counts per reason appear only when reasons differ: device, symbolic link, device gives 2 and 1
  // after the total of 3. With nothing added the line is empty.
  for (const Case& c : cases) {
    KeptSummary kept;
    for (const std::string& r : c.reasons) kept.Add(r);
    EXPECT_EQ(kept.Line(), c.line);
  }
}

}  // namespace
}  // namespace archive
