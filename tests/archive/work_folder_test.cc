// However the archivers' previous step ended, the next archive rezipped in
// the same work folder comes back holding exactly its own entries, and the
// folder is left as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

enum class Step { kBoth, kPkunzipOnly, kKillPkunzip, kKillPkzip };

struct Ending {
  const char* name;
  const char* fixture;  // fixtures.py kind for PREV.ZIP; "" for a good archive
  const char* before;   // shell run before the step
  const char* between;  // shell run between pkunzip and pkzip
  Step step;
  bool rewritten;         // PREV.ZIP was rewritten (whole); otherwise it stays byte for byte
  const char* stop = "";  // where pkzip is killed, for kKillPkzip
};

const char kGood[] =
    "mkdir -p p/deep/er && seq 1 600000 > p/big.txt && cp /usr/share/common-licenses/Apache-2.0 "
    "p/deep/er/s && "
    "(cd p && zip -q -r -1 ../PREV.ZIP .)";
const char kZip[] = "-ex -k -m PREV.ZIP W\\*.*";
// NEXT.ZIP, the archive that goes through the folder afterwards, and a copy.
const char kNext[] =
    "mkdir -p n/sub && seq 5 5000 > n/b.txt && echo hello > n/sub/c.txt && "
    "(cd n && zip -q -1 ../NEXT.ZIP b.txt sub/c.txt) && cp NEXT.ZIP NEXT.ORIG";

void RunStep(const Ending& e) {
  switch (e.step) {
    case Step::kBoth:
      Pkunzip("PREV.ZIP W");
      ASSERT_EQ(Sh(e.between), 0);
      Pkzip(kZip);
      break;
    case Step::kPkunzipOnly:  // the quit key between the two commands
      Pkunzip("PREV.ZIP W");
      break;
    case Step::kKillPkunzip:
      ASSERT_TRUE(
          WIFSIGNALED(InterruptAt("pkunzip", {"PREV.ZIP", "W"}, "pkunzip-writing", SIGKILL)));
      break;
    case Step::kKillPkzip:
      Pkunzip("PREV.ZIP W");
      ASSERT_TRUE(WIFSIGNALED(
          InterruptAt("pkzip", {"-ex", "-k", "-m", "PREV.ZIP", "W\\*.*"}, e.stop, SIGKILL)));
      break;
  }
}

TEST(WorkFolder, TheNextArchiveGetsOnlyItsOwnEntriesHoweverThePreviousStepEnded) {
  const Ending endings[] = {
      {"bad local header", "bad_local", "true", "true", Step::kBoth, false},
      {"overlapping entries", "overlap", "true", "true", Step::kBoth, false},
      {"data past the central directory", "past_cd", "true", "true", Step::kBoth, false},
      {"inserted bytes", "inserted", "true", "true", Step::kBoth, false},
      {"paths longer than the host allows", "long_path", "true", "true", Step::kBoth, true},
      {"read-only archive", "", "true", "chmod 444 PREV.ZIP", Step::kBoth, false},
      {"pkunzip killed mid-entry", "", "true", "true", Step::kKillPkunzip, false},
      {"pkzip killed as it starts", "", "true", "true", Step::kKillPkzip, false, "pkzip-started"},
      {"pkzip killed while writing", "", "true", "true", Step::kKillPkzip, false, "pkzip-writing"},
      {"pkzip killed with the new archive synced", "", "true", "true", Step::kKillPkzip, false,
       "pkzip-synced"},
      {"pkzip killed after the rename", "", "true", "true", Step::kKillPkzip, true,
       "pkzip-renamed"},
      {"quit between the two commands", "", "true", "true", Step::kPkunzipOnly, false},
      {"a nested file dropped by hand", "", "mkdir -p W/SUB && echo mine > W/SUB/user.txt", "true",
       Step::kBoth, true},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    ScopedTempDir dir;
    if (*e.fixture) MakeFixture(e.fixture, "PREV.ZIP");
    else ASSERT_EQ(Sh(std::string(kGood) + " >/dev/null"), 0);
    ASSERT_EQ(Sh(std::string("cp PREV.ZIP PREV.ORIG && mkdir W && ") + kNext), 0);
    ASSERT_EQ(Sh(e.before), 0);
    RunStep(e);

    Pkunzip("NEXT.ZIP W");
    ASSERT_EQ(Pkzip("-ex -k -m NEXT.ZIP W\\*.*"), 0);
    EXPECT_EQ(Compare("NEXT.ORIG", "NEXT.ZIP"), 0);
    EXPECT_EQ(Sh("test \"$(unzip -Z1 NEXT.ZIP | tr '\\n' ' ')\" = 'b.txt sub/c.txt '"), 0);
    EXPECT_EQ(e.rewritten ? Compare("PREV.ORIG", "PREV.ZIP") : Sh("cmp -s PREV.ORIG PREV.ZIP"), 0);
    bool dropped = e.before != std::string("true");
    EXPECT_EQ(Sh("rmdir W 2>/dev/null"), dropped ? 1 : 0) << "the work folder holds something";
    if (dropped) {
      EXPECT_EQ(ReadHostFile("W/SUB/user.txt"), "mine\n");
      EXPECT_EQ(Sh("test \"$(find W | sort | tr '\\n' ' ')\" = 'W W/SUB W/SUB/user.txt '"), 0);
    }
  }
}

// A work folder someone tampered with, or an archive that changed under the
// archivers: nothing outside the folder is read, written or deleted, no
// archive takes in a file that is not its own, and what is not the
// archivers' stays where it lies.
TEST(WorkFolder, TamperingNeverReachesOutsideTheFolderOrIntoAnArchive) {
  const char kCrc[] =
      "$(python3 -c \"import zlib;print('%x'%zlib.crc32(open('out.txt','rb').read()))\")";
  // MINE.ZIP, a copy of NEXT.ZIP, extracted from an archive into X: its
  // record has the right size, CRC-32 and digest for MINE.ZIP, but X's file.
  const std::string kHeld =
      "mkdir H && cp NEXT.ZIP H/MINE.ZIP && (cd H && zip -q -0 ../HOLD.ZIP "
      "MINE.ZIP) && " +
      Tool("pkunzip") + " HOLD.ZIP X";
  const std::string kPlant =
      "grep '^file' X/.pkunzip/extracted >> W/.pkunzip/extracted && "
      "python3 -c \"import zlib;d=open('NEXT.ZIP','rb').read();"
      "print('file %d %x MINE.ZIP'%(len(d),zlib.crc32(d)))\" >> W/.pkunzip/extracted";
  const std::string kUsersStay =
      "cmp -s W/big.txt p/big.txt && cmp -s W/MINE.ZIP NEXT.ORIG && "
      "test \"$(find W -type f | sort | tr '\\n' ' ')\" = 'W/MINE.ZIP W/big.txt '";
  const std::string kMeasured = "/usr/bin/time -f %M -o rss " + Tool("pkunzip") + " PREV.ZIP W";
  struct Case {
    const char* name;
    std::string before;   // shell run before pkunzip of PREV.ZIP
    std::string between;  // shell run between pkunzip and pkzip of PREV.ZIP
    const char* zip;      // pkzip's arguments for PREV.ZIP
    bool rewritten;
    std::string check;       // shell check after NEXT.ZIP too went through the folder
    std::string unzip = "";  // shell run in place of pkunzip of PREV.ZIP
  } cases[] = {
      {"the record is a link to a file outside",
       "mkdir -p W/.pkunzip && ln out.txt W/.pkunzip/extracted", "true", kZip, true,
       "test \"$(cat out.txt)\" = mine && rmdir W"},
      {"the record folder is a link to a folder outside",
       "mkdir -p W out && ln -s ../out W/.pkunzip", "true", kZip, false,
       "test -z \"$(ls -A out)\" && test \"$(ls -A W)\" = .pkunzip"},
      {"a folder pkunzip made is swapped for a link to a copy outside", "mkdir out",
       "mv W/deep out/ && ln -s ../out/deep W/deep", kZip, true,
       // deep/er/s keeps its own stream: its copy outside was not read
       "python3 -c \"import zipfile as z;a,b=(z.ZipFile(f).getinfo('deep/er/s').compress_size "
       "for f in ('PREV.ORIG','PREV.ZIP'));exit(a!=b)\" && cmp -s out/deep/er/s "
       "/usr/share/common-licenses/Apache-2.0 && "
       "test \"$(ls -A W)\" = deep"},
      {"a record written by hand names files outside",
       std::string(
           "mkdir -p W/.pkunzip && ln -s .. W/up && cp out.txt .pkunzip-part-1-1 && printf "
           "'archive 1 1 0 /x\\nfile 5 %s ../out.txt\\nfile 5 %s %s\\nfile 5 %s up/out.txt\\n"
           "folder up\\npartial up/.pkunzip-part-1-1\\n' ") +
           kCrc + " " + kCrc + " \"$PWD/out.txt\" " + kCrc + " > W/.pkunzip/extracted",
       "true", kZip, true,
       "test \"$(cat out.txt .pkunzip-part-1-1)\" = \"$(printf 'mine\\nmine')\" && "
       "test \"$(ls -A W)\" = up"},
      {"the record's name is taken by a folder",
       "mkdir -p W/.pkunzip/extracted && echo mine > W/.pkunzip/extracted/f", "true", kZip, false,
       "test \"$(cat W/.pkunzip/extracted/f)\" = mine && " + Tool("pkunzip") +
           " PREV.ZIP W 2>&1 | grep -q 'PREV.ZIP: .pkunzip/extracted: Is a directory'"},
      {"the archive changed between the two commands", "true", "touch -d @1 PREV.ZIP", kZip, false,
       "rmdir W"},
      {"a file changed between the two commands, its size the same", "true",
       "printf X | dd of=W/big.txt bs=1 seek=10 conv=notrunc 2>/dev/null", kZip, true,
       "test \"$(head -c 12 W/big.txt)\" = \"$(printf '1\\n2\\n3\\n4\\n5\\nX')\" && "
       "test \"$(find W -type f)\" = W/big.txt"},
      {"a file edited so that its size and CRC-32 stay the same", "true",
       "python3 " + Env("KLAMPAKT_SOURCE_DIR") + "/tests/archive/fixtures.py crc_keeping_edit " +
           "W/big.txt && test \"$(head -c 11 W/big.txt | tail -c 1)\" = X",
       kZip, true,
       "test \"$(find W -type f)\" = W/big.txt && ! cmp -s W/big.txt p/big.txt && "
       "test \"$(head -c 11 W/big.txt | tail -c 1)\" = X"},
      // A line pkunzip really wrote, for the same content in another file:
      // a user's copy put in place of an extracted file, and an archive of
      // the user's lying in the work folder.
      {"record lines naming a user's copy and an archive in the work folder", kHeld,
       "cp W/big.txt copy && mv copy W/big.txt && cp NEXT.ZIP W/MINE.ZIP && " + kPlant, kZip, true,
       kUsersStay},
      {"a planted record naming a user's copy and an archive in the work folder",
       kHeld + " && mkdir W && cp -r X/.pkunzip W/ && cp NEXT.ZIP W/MINE.ZIP && " + kPlant +
           " && cp p/big.txt W/big.txt",
       "true", kZip, true, kUsersStay},
      {"a name taken while pkunzip writes that entry", "true", "true", kZip, true,
       "test \"$(cat W/big.txt)\" = mine && test \"$(find W -type f)\" = W/big.txt",
       "KLAMPAKT_ARCHIVE_STOP_AT=pkunzip-writing KLAMPAKT_ARCHIVE_STOP_GO_ON=1 " + Tool("pkunzip") +
           " PREV.ZIP W 2>/dev/null & p=$!; until grep -q ') T ' /proc/$p/stat; do sleep 0.01; "
           "done; echo mine > W/big.txt; kill -CONT $p; wait $p; test $? = 1"},
      {"the record is a symbolic link to a record outside",
       "mkdir -p W/.pkunzip && printf 'archive 1 1 0 /x\\n' > rec && "
       "ln -s ../../rec W/.pkunzip/extracted",
       "true", kZip, true, "test \"$(cat rec)\" = 'archive 1 1 0 /x' && rmdir W"},
      // Read whole, either would hold a gigabyte.
      {"the record is a huge sparse file",
       "mkdir -p W/.pkunzip && truncate -s 1G W/.pkunzip/extracted", "true", kZip, true,
       "test $(cat rss) -lt 400000 && rmdir W", kMeasured},
      {"the record is a huge sparse file after an archive line",
       "mkdir -p W/.pkunzip && echo 'archive 1 2 ff /x' > W/.pkunzip/extracted && "
       "truncate -s 1G W/.pkunzip/extracted",
       "true", kZip, true, "test $(cat rss) -lt 400000 && rmdir W", kMeasured},
      {"pkzip given an archive of the same name in another folder",
       "mkdir other && cp NEXT.ZIP other/PREV.ZIP", "true", "-ex -k -m other/PREV.ZIP W\\*.*",
       false, "cmp -s other/PREV.ZIP NEXT.ORIG && rmdir W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    ASSERT_EQ(Sh(std::string(kGood) +
                 " >/dev/null && cp PREV.ZIP PREV.ORIG && echo mine > out.txt && " + kNext),
              0);
    ASSERT_EQ(Sh(c.before), 0);
    if (c.unzip.empty()) Pkunzip("PREV.ZIP W");
    else ASSERT_EQ(Sh(c.unzip), 0);
    ASSERT_EQ(Sh(c.between), 0);
    Pkzip(c.zip);
    Pkunzip("NEXT.ZIP W");
    Pkzip("-ex -k -m NEXT.ZIP W\\*.*");
    EXPECT_EQ(Compare("NEXT.ORIG", "NEXT.ZIP"), 0);
    EXPECT_EQ(c.rewritten ? Compare("PREV.ORIG", "PREV.ZIP") : Sh("cmp -s PREV.ORIG PREV.ZIP"), 0);
    EXPECT_EQ(Sh(c.check), 0) << ReadHostFile("W/.pkunzip/extracted");
  }
}

// Entries pkzip must carry as they are, and a folder known by its mode only:
// the archive never grows and the work folder ends empty.
TEST(WorkFolder, OddEntriesAreCarriedAndTheirFilesAndFoldersGo) {
  struct Case {
    const char* fixture;
    bool identical;         // no entry can be recompressed
    const char* extracted;  // shell check of the work folder after pkunzip
  } cases[] = {{"descriptor_faults", true, "test -f W/none.txt && test -f W/wrong.txt"},
               {"mode_folder", false, "test -d W/folder && test -d W/empty && test -d W/dosdir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScopedTempDir dir;
    MakeFixture(c.fixture, "IN.ZIP");
    ASSERT_EQ(Sh("cp IN.ZIP WORK.ZIP && mkdir W"), 0);
    ASSERT_EQ(Pkunzip("WORK.ZIP W"), 0);
    EXPECT_EQ(Sh(c.extracted), 0);
    ASSERT_EQ(Pkzip("-ex -k -m WORK.ZIP W\\*.*"), 0);
    EXPECT_EQ(c.identical ? Sh("cmp -s IN.ZIP WORK.ZIP") : Compare("IN.ZIP", "WORK.ZIP"), 0);
    EXPECT_EQ(Sh("rmdir W"), 0);
  }
}

}  // namespace
}  // namespace klampakt_test
