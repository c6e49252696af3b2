#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

TEST(Extract, HostileEntriesAreSkippedAndNothingLeavesTheFolder) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("mkdir -p root/w root/outside"), 0);
  MakeFixture("hostile", "root/in.zip");
  // A link already in the folder is not followed either.
  ASSERT_EQ(Sh("ln -s ../outside root/w/link"), 0);
  EXPECT_EQ(Sh(Tool("pkunzip") + " root/in.zip root/w 2>err"), 1);
  // One line for all seventeen, grouped by reason, on the progress screen.
  EXPECT_EQ(ReadHostFile("err").find("pkunzip: 17 entries kept as they are: "), 0u)
      << ReadHostFile("err");
  EXPECT_EQ(Sh("test $(wc -l < err) -eq 1"), 0) << ReadHostFile("err");
  EXPECT_EQ(Sh("cd root && test \"$(find . -path ./w/.pkunzip -prune -o -type f -print | sort | tr "
               "'\\n' ' ')\" = "
               "'./in.zip ./w/deflated.txt ./w/ok.txt '"),
            0);
  EXPECT_EQ(Sh("test -z \"$(ls -A root/outside)\""), 0);
  // The entry named like the record did not replace it.
  EXPECT_EQ(
      Sh("grep -q '^archive [0-9]* [0-9]* [0-9a-f]* .*/root/in.zip$' root/w/.pkunzip/extracted"),
      0);
}

TEST(Extract, MatchesInfoZipUnzipOnContentAndTimes) {
  ScopedTempDir dir;
  ASSERT_EQ(
      Sh("mkdir -p t/a/b && seq 1 9999 > t/a/b/n.txt && cp /usr/share/common-licenses/Apache-2.0 "
         "t/s && "
         "touch -d '2001-02-03 04:05:06 UTC' t/s t/a/b/n.txt && (cd t && zip -q -r ../in.zip .)"),
      0);
  ASSERT_EQ(Pkunzip("IN.ZIP ours"), 0);
  ASSERT_EQ(Sh("unzip -qq in.zip -d theirs"), 0);
  EXPECT_EQ(Sh("diff -r -x .pkunzip ours theirs"), 0);
  struct stat st;
  ASSERT_EQ(::stat("ours/s", &st), 0);
  EXPECT_EQ(st.st_mtime, 981173106);  // from the extended timestamp, in UTC
}

// Decoding buffers are kept from one entry to the next: entries that grow,
// shrink and change method in turn come out exactly, none with bytes of
// the one before.
TEST(Extract, EntriesOfEverySizeInTurnComeOutExactly) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("mkdir t && cd t && head -c 700000 /dev/urandom > big && seq 1 200000 > text && "
               ": > empty && printf x > one && printf 'short\n' > short && "
               "head -c 262145 /dev/urandom > chunk1 && printf ab > two && "
               "zip -q ../in.zip big empty text one && zip -q -0 ../in.zip short chunk1 && "
               "zip -q -Z bzip2 ../in.zip two && seq 5 > last && zip -q ../in.zip last"),
            0);
  ASSERT_EQ(Pkunzip("in.zip ours"), 0);
  EXPECT_EQ(Sh("diff -r -x .pkunzip ours t"), 0);
}

// A small entry is decoded in one call and a large one step by step: each
// damage is told by the same reason either way, and nothing of a damaged
// entry is left behind.
TEST(Extract, DamagedStreamsAreKeptForTheSameReasonWhateverTheirSize) {
  ScopedTempDir dir;
  MakeFixture("damaged_streams", "in.zip");
  ASSERT_EQ(Sh("mkdir w"), 0);
  EXPECT_EQ(Sh(Tool("pkunzip") + " in.zip w 2>err"), 1);
  EXPECT_EQ(ReadHostFile("err"),
            "pkunzip: 10 entries kept as they are: 2 CRC-32 mismatch, 2 data longer than its "
            "recorded size, 2 data shorter than its recorded size, 2 truncated data, 2 invalid "
            "Deflate data\n");
  EXPECT_EQ(Sh("test \"$(ls w | tr '\\n' ' ')\" = 'large_good.txt small_good.txt '"), 0);
  ASSERT_EQ(Sh("unzip -qq in.zip large_good.txt small_good.txt -d theirs"), 0);
  EXPECT_EQ(Sh("diff -r -x .pkunzip w theirs"), 0);
}

// Small files are named in batches after one write of their record lines:
// every file named has its line, with its inode, and a later entry of the
// same name still replaces the file of the earlier one.
TEST(Extract, EveryFileNamedIsRecordedWithItsInode) {
  const std::string check =
      "python3 -c \"import os,sys\n"
      "lines = [l.split() for l in open('w/.pkunzip/extracted') if l.startswith('file ')]\n"
      "rec = {l[6]: int(l[5]) for l in lines}\n"
      "on = {os.path.relpath(os.path.join(d, f), 'w'): os.stat(os.path.join(d, f)).st_ino\n"
      "      for d, _, fs in os.walk('w') if '.pkunzip' not in d for f in fs}\n"
      "sys.exit(rec != on or len(on) != int(sys.argv[1]))\" ";
  const std::pair<const char*, int> cases[] = {{"many", 1500}, {"same_names", 4}};
  for (const auto& [fixture, files] : cases) {
    SCOPED_TRACE(fixture);
    ScopedTempDir dir;
    MakeFixture(fixture, "in.zip");
    ASSERT_EQ(Pkunzip("in.zip w"), 0);
    EXPECT_EQ(Sh(check + std::to_string(files)), 0);
  }
  ScopedTempDir dir;
  MakeFixture("same_names", "in.zip");
  ASSERT_EQ(Pkunzip("in.zip w"), 0);
  EXPECT_EQ(ReadHostFile("w/a.txt"), "second\n");
}

TEST(Extract, AFileInTheWayStaysAndSoDoesItsEntry) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("mkdir -p t/d w/d && echo new > t/f && echo two > t/d/g && (cd t && zip -q "
               "../in.zip f d/g) && "
               "cp in.zip before.zip && echo users-own > w/f"),
            0);
  ASSERT_EQ(Pkunzip("in.zip w"), 1);
  EXPECT_EQ(ReadHostFile("w/f"), "users-own\n");
  EXPECT_EQ(ReadHostFile("w/d/g"), "two\n");
  ASSERT_EQ(Pkzip("-ex -k -m in.zip w\\*.*"), 0);
  EXPECT_EQ(Sh("cmp -s in.zip before.zip"), 0);
  EXPECT_EQ(ReadHostFile("w/f"), "users-own\n");
  // The folder was there before pkunzip, so it stays; the record goes.
  EXPECT_EQ(Sh("test \"$(cd w && find . | sort | tr '\\n' ' ')\" = '. ./d ./f '"), 0);
}

TEST(Extract, NamesTheHostCannotHoldAreKeptForOneReason) {
  ScopedTempDir dir;
  MakeFixture("long_path", "in.zip");
  EXPECT_EQ(Sh(Tool("pkunzip") + " in.zip w 2>err"), 1);
  EXPECT_EQ(ReadHostFile("err"),
            "pkunzip: 2 entries kept as they are: name too long for this host\n");
}

TEST(Extract, UnreadableArchivesExitWithTwo) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("echo not a zip > plain.zip && seq 1 999 > n && zip -q good.zip n && "
               "head -c $(( $(stat -c %s good.zip) - 30 )) good.zip > cut.zip && : > empty.zip"),
            0);
  for (const char* name : {"plain.zip", "cut.zip", "empty.zip", "missing.zip"})
    EXPECT_EQ(Pkunzip(std::string(name) + " w"), 2) << name;
}

TEST(Extract, AnEntryTooLargeForTheDiskIsSkippedAndTheRestFollow) {
  ScopedTempDir dir;
  if (Sh("mkdir small && mount -t tmpfs -o size=2m tmpfs small 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  MakeFixture("huge", "in.zip");
  Sh("cp in.zip before.zip");
  int unzipped = Pkunzip("in.zip small");
  std::string files =
      ReadHostFile("small/a.txt").substr(0, 5) + ReadHostFile("small/z.txt").substr(0, 5);
  bool huge = FileSize("small/huge.bin") >= 0;
  int zipped = Pkzip("-ex -k -m in.zip small\\*.*");
  bool empty = Sh("rmdir small/* 2>/dev/null; test -z \"$(ls -A small)\"") == 0;
  Sh("umount small");
  EXPECT_EQ(unzipped, 1);
  EXPECT_EQ(files, "line line ");
  EXPECT_FALSE(huge) << "the entry that did not fit was written";
  EXPECT_EQ(zipped, 0);
  EXPECT_TRUE(empty);
  EXPECT_EQ(Compare("before.zip", "in.zip"), 0);
}

// 300 names for one stream of 10 MiB: refused before anything is written,
// with pkzip's reason, and the archive left as it is.
TEST(Extract, AnArchiveOfOverlappingEntriesWritesNothing) {
  ScopedTempDir dir;
  if (Sh("mkdir small && mount -t tmpfs -o size=32m tmpfs small 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  MakeFixture("bomb", "bomb.zip");
  Sh("cp bomb.zip before.zip");
  int unzipped = Sh(Tool("pkunzip") + " bomb.zip small 2>unzip.err");
  Sh("find small -mindepth 1 > written");
  int zipped = Sh(Tool("pkzip") + " -ex -k -m bomb.zip 'small\\*.*' 2>zip.err");
  Sh("umount small");
  EXPECT_EQ(unzipped, 2);
  EXPECT_EQ(ReadHostFile("written"), "") << "written on the disk";
  EXPECT_EQ(Sh("grep -qx 'pkunzip: /.*/bomb.zip: entries overlap' unzip.err"), 0)
      << ReadHostFile("unzip.err");
  EXPECT_EQ(zipped, 1);
  EXPECT_EQ(Sh("grep -qx 'pkzip: /.*/bomb.zip: entries overlap; archive left unchanged' zip.err"),
            0)
      << ReadHostFile("zip.err");
  EXPECT_EQ(Sh("cmp -s bomb.zip before.zip"), 0);
}

}  // namespace
}  // namespace klampakt_test
