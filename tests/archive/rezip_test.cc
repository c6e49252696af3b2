/*
 * Runs the real pkunzip and pkzip on small archives and checks what pkzip does to the archive and
 * to the work folder under different switches. Most tests start from ArchiveAndExtract, which
 * leaves in.zip as the untouched reference, work.zip as the archive to rewrite and w/ as its
 * extracted files; the last one builds a new archive from loose files instead. Results are judged
 * through exit statuses, shell checks, file metadata and the layout read back by LayoutOf.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/zip/host_file.h"
#include "platform/zip/zip_layout.h"
#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

// An Info-ZIP archive of three files, extracted into w/.
void ArchiveAndExtract() {
  // Compressing with -1 leaves room for a stronger effort to gain, which the later check for a
  // smaller archive depends on.
  ASSERT_EQ(Sh("mkdir t && seq 1 20000 > t/a.txt && seq 5 30000 > t/b.txt && cp "
               "/usr/share/common-licenses/Apache-2.0 t/c && "
               "(cd t && zip -q -1 ../in.zip a.txt b.txt c) && cp in.zip work.zip"),
            0);
  ASSERT_EQ(Pkunzip("work.zip w"), 0);
}

archive::Layout LayoutOf(const std::string& path) {
  // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
  // read the layout is still returned, so callers assert the entry count before they index into
  // it.
  archive::File f;
  archive::Layout l;
  EXPECT_TRUE(archive::File::Open(path, O_RDONLY, &f).ok());
  EXPECT_TRUE(archive::ReadLayout(f, &l).ok());
  return l;
}

// Without -m pkzip takes the folder as it stands, as a plain zipper does.
TEST(Rezip, WithoutMoveChangedFilesReplaceTheirEntryAndNewFilesAreAdded) {
  ScopedTempDir dir;
  ArchiveAndExtract();
  ASSERT_EQ(Sh("echo changed > w/b.txt && mkdir w/new && seq 1 100 > w/new/caf\xc3\xa9.txt && "
               "touch -d '2010-06-07 08:09:10' w/new/caf\xc3\xa9.txt"),
            0);
  ASSERT_EQ(Pkzip("-ex work.zip w\\*.*"), 0);
  EXPECT_EQ(Sh("unzip -tqq work.zip && test \"$(unzip -p work.zip b.txt)\" = changed && "
               "seq 1 100 > expect && unzip -p work.zip 'new/caf\xc3\xa9.txt' | cmp -s - expect"),
            0);
  archive::Layout l = LayoutOf("work.zip");
  ASSERT_EQ(l.entries.size(), 4u);
  EXPECT_EQ(l.entries[1].name(), "b.txt");  // in its old place
  EXPECT_EQ(l.entries[3].name(), "new/caf\xc3\xa9.txt");
  EXPECT_TRUE(l.entries[3].utf8());
  EXPECT_FALSE(l.entries[0].utf8());
  // A DOS date packs years since 1980 from bit 9, the month from bit 5 and the day below: 30 << 9
  // | 6 << 5 | 7 = 15559.
  EXPECT_EQ(l.entries[3].dos_date(), ((2010 - 1980) << 9) | (6 << 5) | 7);
  EXPECT_EQ(Sh("test -f w/b.txt && test -f w/a.txt"), 0) << "without -m the files stay";
}

TEST(Rezip, KeepsTimeModeAndLinkOnlyAsAsked) {
  ScopedTempDir dir;
  ArchiveAndExtract();
  // The date in 2000 lies far from the time of the run, so a rewrite that failed to restore it
  // cannot match by chance.
  ASSERT_EQ(Sh("mv work.zip real.zip && ln -s real.zip work.zip && chmod 640 real.zip && "
               "touch -d '2000-01-01' real.zip && cp -r w w2"),
            0);
  struct stat st, link, before;
  ASSERT_EQ(::stat("real.zip", &before), 0);
  ASSERT_EQ(Pkzip("-ex -k work.zip w\\*.*"), 0);
  // lstat looks at the link itself and stat at its target, so a rename over the link would show up
  // here.
  ASSERT_EQ(::lstat("work.zip", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat("real.zip", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtime, before.st_mtime);
  EXPECT_LT(st.st_size, FileSize("in.zip"));
  EXPECT_EQ(Sh("test -f w/a.txt"), 0) << "without -m the files stay";
  EXPECT_EQ(Compare("in.zip", "real.zip"), 0);

  // Without -k the archive takes the time of its rewrite; here nothing is
  // left to gain, so it is not rewritten at all and keeps its time.
  ASSERT_EQ(Pkzip("-ex work.zip w2\\*.*"), 0);
  struct stat again;
  ASSERT_EQ(::stat("real.zip", &again), 0);
  EXPECT_EQ(again.st_mtime, st.st_mtime);
}

TEST(Rezip, AnArchiveThatCannotBeRewrittenStaysAndOnlyHeldFilesGo) {
  struct Case {
    const char* name;
    const char* spoil;
  } cases[] = {
      {"read-only", "chmod 444 work.zip"},
      {"not a ZIP", "echo junk > work.zip && cp work.zip in.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    ArchiveAndExtract();
    // The copy is taken after the spoiling, so the comparison below is with the archive as pkzip
    // finds it. The folder was extracted earlier, from the good archive, in both cases.
    ASSERT_EQ(Sh(std::string(c.spoil) +
                 " && cp work.zip before.zip && echo changed > w/b.txt && echo new > w/n"),
              0);
    EXPECT_NE(Pkzip("-ex -k -m work.zip w\\*.*"), 0);
    EXPECT_EQ(Sh("cmp -s before.zip work.zip"), 0);
    // The read-only archive still proves that it holds a.txt, so that file goes and test -e yields
    // 1; junk proves nothing, so it stays and yields 0.
    bool readable = std::string(c.name) == "read-only";
    // Files the archive holds unchanged are gone; the rest stay.
    EXPECT_EQ(Sh("test -e w/a.txt"), readable ? 1 : 0);
    EXPECT_EQ(Sh("test -e w/b.txt && test -e w/n"), 0);
    EXPECT_EQ(Sh("test -z \"$(ls -A | grep pkzip)\""), 0) << "temporary left behind";
  }
}

TEST(Rezip, NewArchiveAtEachEffort) {
  const char* efforts[] = {"-ex", "-en", "-ef", "-es", "-e0"};
  for (const char* effort : efforts) {
    SCOPED_TRACE(effort);
    ScopedTempDir dir;
    ASSERT_EQ(Sh("mkdir w && seq 1 50000 > w/n && cp /usr/share/common-licenses/Apache-2.0 w/s && "
                 ": > w/zero"),
              0);
    ASSERT_EQ(Pkzip(std::string(effort) + " -r new.zip w\\*.*"), 0);  // -r: noted, ignored
    EXPECT_EQ(Sh("unzip -tqq new.zip"), 0);
    archive::Layout l = LayoutOf("new.zip");
    // The entries are expected in the order n, s, zero, so index 2 below is the empty file, stored
    // at every effort.
    ASSERT_EQ(l.entries.size(), 3u);
    bool store = std::string(effort) == "-e0";
    EXPECT_EQ(l.entries[0].method(), store ? archive::kStored : archive::kDeflated);
    EXPECT_EQ(l.entries[2].method(), archive::kStored);  // an empty file
  }
}

}  // namespace
}  // namespace klampakt_test
