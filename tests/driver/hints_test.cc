/*
 * Checks the advice HintFor gives after a failed run, from the place of the failure, the name
 * typed and the error code. The fixture builds a small tree in a temporary folder, and tables then
 * compare whole hint texts, with nullopt where nothing should be said. The last test goes a step
 * further and resolves the suggested alias to see that it reaches the intended file.
 */
#include "src/driver/hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace klampakt {
namespace {

namespace fs = std::filesystem;
using klampakt_test::DosPath;
using klampakt_test::ScopedTempDir;
using klampakt_test::WriteHostFile;

// A folder a Linux user keeps, in the current directory: archives with long
// names, a folder with a blank, one without archives.
class HintsTest : public ::testing::Test {
 protected:
  // Nothing else creates zips, My Downloads or empty/sub, so these writes must also make the
  // parent folders.
  void SetUp() override {
    WriteHostFile(here / "zips/doc-python3.zip", "PK");
    WriteHostFile(here / "zips/short.zip", "PK");
    WriteHostFile(here / "My Downloads/a.zip", "PK");
    WriteHostFile(here / "empty/sub/deep.zip", "PK");  // below: not taken
  }
  // Typed names such as "zips" are relative, so they depend on this folder being the current
  // directory. Each test gets a new fixture, so files added by one test do not change the aliases
  // or results in another.
  ScopedTempDir here;
};

TEST_F(HintsTest, NamedArchiveSaysWhatToType) {
  // The same folder in DOS spelling, needed because hints for DOS paths and for names with blanks
  // contain it.
  const std::string dos_here = DosPath(here.path());
  const std::string zips = (here / "zips").string();
  const struct {
    std::string typed;
    ErrorCode code;
    // An empty optional means HintFor must stay silent, which is different from returning an empty
    // text.
    std::optional<std::string> hint;
  } cases[] = {
      {"zips", ErrorCode::kPathFileAccessError,
       zips + " is a folder; to rezip its archives: klampakt 'zips/*.*'"},
      {"zips/", ErrorCode::kPathFileAccessError,
       zips + " is a folder; to rezip its archives: klampakt 'zips/*.*'"},
      {zips, ErrorCode::kPathFileAccessError,
       zips + " is a folder; to rezip its archives: klampakt '" + zips + "/*.*'"},
      {".", ErrorCode::kPathFileAccessError,
       here.path() + " is a folder; to rezip its archives: klampakt './*.*'"},
      {"ZIPS", ErrorCode::kPathFileAccessError,  // found by its DOS name
       zips + " is a folder; to rezip its archives: klampakt 'ZIPS/*.*'"},
      {dos_here + "\\ZIPS", ErrorCode::kPathFileAccessError,
       zips + " is a folder; to rezip its archives: klampakt '" + dos_here + "\\ZIPS\\*.*'"},
      {"My Downloads", ErrorCode::kBadFileName,
       here.path() + "/My Downloads is a folder; to rezip its archives: klampakt '" + dos_here +
           "\\MYDOWN~1\\*.*'"},
      {"*.zip", ErrorCode::kBadFileName,
       "a folder run ends with *.* ('./*.*'); it takes every .ZIP there"},
      {"zips/*.ZIP", ErrorCode::kBadFileName,
       "a folder run ends with *.* ('zips/*.*'); it takes every .ZIP there"},
      {"/nowhere/at/all/*.zip", ErrorCode::kBadFileName,
       "a folder run ends with *.* ('/nowhere/at/all/*.*'); it takes every .ZIP there"},
      {"zips/doc-python3.zip", ErrorCode::kBadFileName,
       "names longer than 8.3 go by their alias here: zips/DOC-PY~1.ZIP"},
      {"zips/doc-python3.zip   ", ErrorCode::kBadFileName,  // trailing blanks of the tail
       "names longer than 8.3 go by their alias here: zips/DOC-PY~1.ZIP"},
      {"My Downloads/a.zip", ErrorCode::kBadFileName,
       "a name with a blank goes by its alias here: " + dos_here + "\\MYDOWN~1\\A.ZIP"},
      {"nowhere/x.zip", ErrorCode::kPathNotFound, "there is no folder " + here.path() + "/nowhere"},
      {"zips/nowhere/deeper/x.zip", ErrorCode::kPathNotFound,
       "there is no folder " + here.path() + "/zips/nowhere"},
      {dos_here + "\\NOWHERE\\X.ZIP", ErrorCode::kPathNotFound,
       "there is no folder " + dos_here + "\\NOWHERE"},
      {"zips/short.zip/x.zip", ErrorCode::kPathNotFound,
       zips + "/short.zip is a file, not a folder"},
      // Not sure enough to say anything.
      {"zips/no-such-long-name.zip", ErrorCode::kBadFileName, std::nullopt},
      {"My Downloads/missing.zip", ErrorCode::kBadFileName, std::nullopt},
      {"zips/short.zip", ErrorCode::kPermissionDenied, std::nullopt},
      {"zips/doc-python3.zip", ErrorCode::kDiskFull, std::nullopt},
      {"", ErrorCode::kBadFileName, std::nullopt},
      {"zips/\x1b[2J/x.zip", ErrorCode::kPathNotFound, std::nullopt},  // never echoed
  };
  for (const auto& c : cases) {
    // The code decides as much as the name: zips/doc-python3.zip gets its alias with kBadFileName
    // but no hint with kDiskFull.
    EXPECT_EQ(HintFor(HintSite::kNamedArchive, c.typed, c.code), c.hint) << c.typed;
  }
}

// Here the name stands for a folder in which no archive was found. A missing folder is reported in
// the style it was typed in: "nowhere/" becomes an absolute host path, while "c:\nowhere\" becomes
// C:\NOWHERE.
TEST_F(HintsTest, FolderWithoutArchiveSaysWhy) {
  const std::string dos_here = DosPath(here.path());
  const struct {
    std::string typed;
    ErrorCode code;
    std::optional<std::string> hint;
  } cases[] = {
      {"empty", ErrorCode::kFileNotFound,
       "empty holds no .ZIP archive (subfolders are not entered)"},
      {here.path() + "/My Downloads/", ErrorCode::kFileNotFound,
       "a name with a blank goes by its alias here: klampakt '" + dos_here + "\\MYDOWN~1\\*.*'"},
      {"nowhere/", ErrorCode::kFileNotFound, "there is no folder " + here.path() + "/nowhere"},
      {"c:\\nowhere\\", ErrorCode::kFileNotFound, "there is no folder C:\\NOWHERE"},
      {"zips/short.zip/", ErrorCode::kFileNotFound,
       here.path() + "/zips/short.zip is a file, not a folder"},
      {dos_here + "\\ZIPS\\SHORT.ZIP\\", ErrorCode::kFileNotFound,
       dos_here + "\\ZIPS\\SHORT.ZIP is a file, not a folder"},
      // The prompt's answer with a wildcard after the folder.
      {"zips/*.zip", ErrorCode::kFileNotFound,
       "a folder is named without a wildcard (zips/); every .ZIP there is taken"},
      {"nowhere/*.zip", ErrorCode::kFileNotFound, std::nullopt},
      // It holds archives, so the missing log has another cause.
      {"zips", ErrorCode::kFileNotFound, std::nullopt},
      {"empty", ErrorCode::kDiskFull, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HintFor(HintSite::kFolderWithoutArchive, c.typed, c.code), c.hint) << c.typed;
  }
  // The same name and code do produce a hint at kNamedArchive, so the silence here comes from the
  // site alone.
  EXPECT_EQ(HintFor(HintSite::kNone, "zips", ErrorCode::kPathFileAccessError), std::nullopt);
}

TEST_F(HintsTest, TheAliasNamedLeadsToThatVeryFile) {
  // Long names that share a beginning get different aliases.
  WriteHostFile(here / "zips/doc-python3-extra.zip", "PK");
  // All three names reduce to the same first six characters, DOC-PY, so only the number after the
  // tilde can tell their aliases apart.
  WriteHostFile(here / "zips/doc-python2.zip", "PK");
  for (const char* name : {"doc-python3.zip", "doc-python3-extra.zip", "doc-python2.zip"}) {
    std::optional<std::string> hint =
        HintFor(HintSite::kNamedArchive, std::string("zips/") + name, ErrorCode::kBadFileName);
    ASSERT_TRUE(hint.has_value()) << name;
    // The alias is the last word of the hint, and it holds no blank itself: "... here:
    // zips/DOC-PY~1.ZIP" leaves zips/DOC-PY~1.ZIP.
    const std::string typed = hint->substr(hint->rfind(' ') + 1);
    dos::Resolved where;
    ASSERT_TRUE(dos::ResolveName(typed, dos::Wildcards::kRefuse, &where).ok()) << typed;
    // The files have equal contents, so reading them could not show a mix-up. equivalent()
    // compares file identity and does not depend on how either path is spelled.
    EXPECT_TRUE(fs::equivalent(where.host_path, here / "zips" / name)) << typed;
  }
}

}  // namespace
}  // namespace klampakt
