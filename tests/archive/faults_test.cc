// Faults injected through pkzip's seams: the old archive must come through
// every one of them byte for byte, and the check must find one in the new.
// Where there is nothing to gain, the write seam sees no write at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "platform/pkzip/rezip.h"
#include "platform/pkzip/rezip_plan.h"
#include "platform/pkzip/rezip_writer.h"
#include "platform/pkzip/stream_digests.h"
#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

// Runs `check` again in a child with too few descriptors for pkzip to hold
// the files it takes, so that it opens each again by name; whether it passed.
template <typename Check>
bool ByName(Check check) {
  pid_t child = fork();
  if (child == 0) {
    SCOPED_TRACE("by name: too few descriptors to hold the files");
    struct rlimit few = {128, 128};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
    check();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        Sh("mkdir t && seq 1 300000 > t/a.txt && cp /usr/share/common-licenses/Apache-2.0 t/c && "
           "(cd t && zip -q -1 ../in.zip a.txt c) && cp in.zip work.zip"),
        0);
    ASSERT_EQ(Pkunzip("work.zip w"), 0);
    options_.archive = dir_ / "work.zip";
    options_.dir = dir_ / "w";
    options_.move = true;
    options_.effort = archive::Effort::kNormal;
  }

  // The plan of a rezip of in.zip from w/ as it stands.
  void PlanOf(const archive::File& old, archive::Plan* plan) {
    archive::Layout layout;
    ASSERT_TRUE(archive::ReadLayout(old, &layout).ok());
    std::vector<archive::SourceFile> files;
    archive::FileNames names;
    ASSERT_TRUE(archive::ListFiles("w", &files, &names, messages_).ok());
    archive::KeptSummary kept;
    ASSERT_TRUE(archive::MakePlan(&old, std::move(layout), "w", std::move(files), std::move(names),
                                  false, plan, &kept)
                    .ok());
  }

  ScopedTempDir dir_;
  archive::RezipOptions options_;
  std::ostringstream messages_;
};

TEST_F(Faults, WriteErrorMidArchiveLeavesTheOldOne) {
  options_.hooks.before_write = [](std::uint64_t offset, std::size_t) {
    return offset > 20000 ? dos::Status::Error(dos::Condition::kDiskFull, "disk full")
                          : dos::Status::Ok();
  };
  EXPECT_NE(archive::Rezip(options_, messages_), 0);
  EXPECT_NE(messages_.str().find("disk full"), std::string::npos);
  EXPECT_EQ(Sh("cmp -s in.zip work.zip"), 0);
  EXPECT_EQ(Sh("test -z \"$(ls -A | grep pkzip)\""), 0) << "temporary left behind";
  // Its content is still in the old archive, so -m lets it go.
  EXPECT_EQ(Sh("test -e w/a.txt"), 1);
}

// A file changed after pkzip took it is the user's now: it stays in the
// folder, whether the file was written to (even keeping its size) or another
// file was put under its name; and so whether pkzip held the file open since
// it took it or, with too few descriptors for that, opens it again by name.
TEST_F(Faults, AFileChangedWhilePkzipRunsIsNotDeleted) {
  struct Case {
    const char* change;
    const char* after;  // w/c's content afterwards
  } cases[] = {
      {"printf 'my edit\\n' > w/c", "my edit\n"},
      {"printf 'same size' | dd of=w/c conv=notrunc status=none", "same size"},
      {"cp w/c w/copy && printf 'theirs' > w/copy && mv w/copy w/c", "theirs"},
      {"cp w/c w/copy && mv w/copy w/c", nullptr},  // the same content in another file
  };
  auto check = [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.change);
      ASSERT_EQ(Sh("rm -rf w && cp in.zip work.zip"), 0);
      ASSERT_EQ(Pkunzip("work.zip w"), 0);
      const std::string before = ReadHostFile("w/c");
      options_.hooks.before_rename = [&c] { ASSERT_EQ(Sh(c.change), 0); };
      EXPECT_EQ(archive::Rezip(options_, messages_), 0) << messages_.str();
      EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
      const std::string after = ReadHostFile("w/c");
      if (c.after) EXPECT_EQ(after.substr(0, std::string(c.after).size()), c.after);
      else EXPECT_EQ(after, before);
      EXPECT_EQ(Sh("test -e w/a.txt"), 1);
    }
  };
  check();
  EXPECT_TRUE(ByName(check));
}

// A file edited before pkzip so that its size and CRC-32 stay the same is
// found out when its content is first read for the new archive: its entry
// is carried as it was, the rest rezipped, and the file stays the user's.
TEST_F(Faults, AFileEditedBeforePkzipIsFoundOutBeforeItsContentIsUsed) {
  auto check = [&] {
    ASSERT_EQ(Sh("rm -rf w && cp in.zip work.zip"), 0);
    ASSERT_EQ(Pkunzip("work.zip w"), 0);
    ASSERT_EQ(Sh("python3 " + Env("KLAMPAKT_SOURCE_DIR") +
                 "/tests/archive/fixtures.py crc_keeping_edit w/c && cp w/c edited"),
              0);
    EXPECT_EQ(archive::Rezip(options_, messages_), 0) << messages_.str();
    EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
    EXPECT_LT(FileSize("work.zip"), FileSize("in.zip"));
    EXPECT_EQ(Sh("cmp -s w/c edited && test \"$(find w -type f)\" = w/c"), 0);
  };
  check();
  EXPECT_TRUE(ByName(check));
}

// The new archive has no name until the rename, so a kill leaves nothing;
// files named like temporaries are not this run's and stay.
TEST_F(Faults, KillBeforeTheRenameLeavesTheOldOneAndNoTemporary) {
  const char kMine[] = "printf mine > .work.zip.pkzip-new && printf mine > .work.zip.pkzip-1-0";
  const char kOnlyMine[] =
      "test \"$(ls -A | grep pkzip | tr '\\n' ' ')\" = '.work.zip.pkzip-1-0 .work.zip.pkzip-new ' "
      "&& test \"$(cat .work.zip.pkzip-new .work.zip.pkzip-1-0)\" = minemine";
  ASSERT_EQ(Sh(kMine), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    options_.hooks.before_rename = [] { _exit(9); };
    archive::Rezip(options_, messages_);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(Sh("cmp -s in.zip work.zip"), 0);
  EXPECT_EQ(Sh("test -f w/a.txt"), 0);
  EXPECT_EQ(Sh(kOnlyMine), 0);

  EXPECT_EQ(archive::Rezip(options_, messages_), 0) << messages_.str();
  EXPECT_EQ(Sh(kOnlyMine), 0);
  EXPECT_LT(FileSize("work.zip"), FileSize("in.zip"));
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
}

// The check after writing reads the new archive back against what was
// written: the whole directory by its digest, every entry by its bytes or its
// stream. A byte changed between the write and the check fails it.
TEST_F(Faults, TheCheckFindsAByteChangedInTheNewArchive) {
  struct Case {
    const char* what;
    bool in_directory;  // else in the first entry's data
    const char* message;
  };
  const Case kCases[] = {
      {"version made by, in the directory", true, "central directory reads back wrong"},
      {"the first entry's data", false, "a.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    archive::File old, out;
    ASSERT_TRUE(archive::File::OpenRegular("in.zip", &old).ok());
    archive::Plan plan;
    PlanOf(old, &plan);
    ASSERT_TRUE(archive::File::Open("new.zip", O_RDWR | O_CREAT | O_TRUNC, &out).ok());
    archive::ThreadPool pool(2);
    archive::WriteResult result;
    ASSERT_TRUE(
        archive::WriteArchive(plan, old, &out, archive::Effort::kFast, &pool, {}, nullptr, &result)
            .ok());
    ASSERT_TRUE(archive::VerifyArchive(out, result, &pool).ok());

    archive::Layout written;
    ASSERT_TRUE(archive::ReadLayout(out, &written).ok());
    // a.txt, the first entry, compresses to hundreds of KB: 1,000 bytes in is its data.
    std::uint64_t at =
        c.in_directory ? written.cd_offset + 4 : written.entries[0].local_offset + 1000;
    unsigned char byte = 0;
    ASSERT_TRUE(out.ReadAt(at, &byte, 1).ok());
    byte ^= 0x01;
    ASSERT_TRUE(out.WriteAt(at, &byte, 1).ok());
    dos::Status s = archive::VerifyArchive(out, result, &pool);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
  }
}

// A cache that vouches for every stream and keeps what it is told.
class VouchingBook : public archive::BestStreams {
 public:
  bool open() const override { return true; }
  bool IsBest(const archive::StreamDigest&, int, archive::Effort) override { return true; }
  void Note(const archive::StreamDigest& digest, int method, archive::Effort) override {
    noted.emplace_back(digest, method);
  }
  std::vector<std::pair<archive::StreamDigest, int>> noted;
};

// Every stream vouched for, none moved: "nothing to gain" is decided without
// a byte written, and each kept stream is noted as copying it would have.
TEST_F(Faults, WithEveryStreamVouchedForNothingIsWrittenAndEachStreamIsNoted) {
  archive::File old, out;
  ASSERT_TRUE(archive::File::OpenRegular("in.zip", &old).ok());
  archive::Plan plan;
  PlanOf(old, &plan);
  std::vector<std::pair<archive::StreamDigest, int>> streams;
  for (const archive::CentralEntry& e : plan.layout.entries) {
    archive::LocalEntry local;
    ASSERT_TRUE(archive::ReadLocal(old, plan.layout, e, &local).ok());
    streams.emplace_back(*archive::DigestOfRange(old, local.data_offset(), e.csize), e.method());
  }
  ASSERT_TRUE(archive::File::Open("new.zip", O_RDWR | O_CREAT | O_TRUNC, &out).ok());
  archive::ThreadPool pool(2);
  int writes = 0;
  archive::RezipHooks hooks;
  hooks.before_write = [&writes](std::uint64_t, std::size_t) {
    ++writes;
    return dos::Status::Ok();
  };
  VouchingBook book;
  archive::WriteResult result;
  ASSERT_TRUE(
      archive::WriteArchive(plan, old, &out, archive::Effort::kFast, &pool, hooks, &book, &result)
          .ok());
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(result.size, plan.layout.file_size);
  EXPECT_EQ(result.stats.kept, 2u);
  EXPECT_EQ(result.stats.compressed, 0u);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(book.noted, streams);
}

}  // namespace
}  // namespace klampakt_test
