/*
 * Checks how a typed name becomes a full upper-case 8.3 name on drive C, and which names are
 * refused. Canonicalize fills a DosName with the canonical string, its parts and the last part in
 * the letter case it was typed in. The absolute names need no set-up, while the relative ones
 * build on the working directory, so those tests first move the process into a directory of their
 * own. Badly formed names and well-formed names that lead nowhere give different conditions.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

struct NameCase {
  const char* name;
  const char* canonical;  // nullptr: refused as a bad name
};

// Absolute names only, so the working directory does not matter.
const NameCase kAbsoluteNames[] = {
    {"C:\\COMPARE.TXT", "C:\\COMPARE.TXT"},
    {"c:\\compare.txt", "C:\\COMPARE.TXT"},
    {"\\zips\\a.zip", "C:\\ZIPS\\A.ZIP"},
    {"/zips/a.zip", "C:\\ZIPS\\A.ZIP"},
    {"C:/zips\\sub/a.zip", "C:\\ZIPS\\SUB\\A.ZIP"},
    {"C:\\", "C:\\"},
    {"\\", "C:\\"},
    {"C:\\ZIPS\\.\\A.ZIP", "C:\\ZIPS\\A.ZIP"},
    {"C:\\ZIPS\\OLD\\..\\A.ZIP", "C:\\ZIPS\\A.ZIP"},
    {"C:\\ZIPS\\..", "C:\\"},
    {"C:\\..", nullptr},
    {"C:\\ZIPS\\..\\..\\A", nullptr},
    {"C:\\ZIPS\\\\A.ZIP", "C:\\ZIPS\\A.ZIP"},
    // Only a-z change case; bytes above 127 stay as they are.
    {"C:\\\x84x.zip", "C:\\\x84X.ZIP"},
    // The ninth-character rule, and extensions cut to 3.
    {"C:\\ABCDEFGHIJ", "C:\\ABCDEFGH.IJ"},
    {"C:\\ABCDEFGHI", "C:\\ABCDEFGH.I"},
    {"C:\\ABCDEFGHIJKLM", "C:\\ABCDEFGH.IJK"},
    {"C:\\ABCDEFGHI.TXT", nullptr},
    {"C:\\ABCDEFGH.TXT", "C:\\ABCDEFGH.TXT"},
    {"C:\\FOO.TEXT", "C:\\FOO.TEX"},
    {"C:\\FOO.", "C:\\FOO"},
    {"C:\\FOO..TXT", nullptr},
    {"C:\\A.B.C", nullptr},
    {"C:\\...", nullptr},
    // Trailing blanks are insignificant; any other blank is refused.
    {"C:\\FOO.TXT  ", "C:\\FOO.TXT"},
    {"C:\\ZIPS \\A.ZIP", "C:\\ZIPS\\A.ZIP"},
    {"C:\\FOO .TXT", nullptr},
    {"C:\\MY FILE.ZIP", nullptr},
    {" FOO", nullptr},
    // Refused characters after the drive part.
    {"C:\\A\"B", nullptr},
    {"C:\\A+B", nullptr},
    {"C:\\A,B", nullptr},
    {"C:\\A:B", nullptr},
    {"C:\\A;B", nullptr},
    {"C:\\A<B", nullptr},
    {"C:\\A=B", nullptr},
    {"C:\\A>B", nullptr},
    {"C:\\A[B", nullptr},
    {"C:\\A]B", nullptr},
    {"C:\\A|B", nullptr},
    {"C:\\A\tB", nullptr},
    {"C:\\A\x1f", nullptr},
    {"1:\\A", nullptr},
    {"", nullptr},
    // Wildcards are refused in names to be opened.
    {"C:\\*.ZIP", nullptr},
    {"C:\\A?.ZIP", nullptr},
    // Characters DOS allows pass unchanged.
    {"C:\\$%'-_@{}.~`!", "C:\\$%'-_@{}.~`!"},
};

TEST(Canonicalize, AbsoluteNamesTable) {
  for (const NameCase& c : kAbsoluteNames) {
    dos::DosName name;
    dos::Status s = dos::Canonicalize(c.name, dos::Wildcards::kRefuse, &name);
    if (c.canonical == nullptr) {
      EXPECT_EQ(s.condition(), dos::Condition::kBadName) << "name: '" << c.name << "'";
    } else {
      // ASSERT leaves the test at the first name wrongly refused, since there is no canonical name
      // to compare then; the other mismatches let the table run on.
      ASSERT_TRUE(s.ok()) << "name: '" << c.name << "' " << s.message();
      EXPECT_EQ(name.canonical, c.canonical) << "name: '" << c.name << "'";
    }
  }
}

// Wildcards pass through, but the 8.3 rules still apply around them: the extension of *.zipx is
// cut to three characters like that of a plain name.
TEST(Canonicalize, WildcardsAllowedForDeletion) {
  dos::DosName name;
  ASSERT_TRUE(dos::Canonicalize("c:\\zips\\*.zipx", dos::Wildcards::kAllow, &name).ok());
  EXPECT_EQ(name.canonical, "C:\\ZIPS\\*.ZIP");
  ASSERT_TRUE(dos::Canonicalize("\\A?C.*", dos::Wildcards::kAllow, &name).ok());
  EXPECT_EQ(name.canonical, "C:\\A?C.*");
}

// These names are well formed, so the answer is path not found, not bad name. The letter's case
// makes no difference, nor does a missing backslash after the colon.
TEST(Canonicalize, OtherDrivesDoNotExist) {
  dos::DosName name;
  EXPECT_EQ(dos::Canonicalize("D:\\FOO", dos::Wildcards::kRefuse, &name).condition(),
            dos::Condition::kPathNotFound);
  EXPECT_EQ(dos::Canonicalize("a:foo", dos::Wildcards::kRefuse, &name).condition(),
            dos::Condition::kPathNotFound);
}

// `parts` leaves out the drive and is in upper case, while `last_as_written` keeps the typed
// letters so that a new file can be given them. It still follows the 8.3 rules: "longernames"
// loses its trailing blanks and splits after eight characters into longerna.mes.
TEST(Canonicalize, PartsAndLetterCaseAsWritten) {
  dos::DosName name;
  ASSERT_TRUE(dos::Canonicalize("C:\\work\\klampaKT.rpt", dos::Wildcards::kRefuse, &name).ok());
  EXPECT_EQ(name.parts, (std::vector<std::string>{"WORK", "KLAMPAKT.RPT"}));
  EXPECT_EQ(name.last_as_written, "klampaKT.rpt");
  ASSERT_TRUE(dos::Canonicalize("C:\\longernames  ", dos::Wildcards::kRefuse, &name).ok());
  EXPECT_EQ(name.last_as_written, "longerna.mes");
}

TEST(Canonicalize, RelativeNamesStartAtTheWorkingDirectory) {
  klampakt_test::ScopedTempDir tmp;
  std::filesystem::create_directories(tmp / "klampakt folder/Sub dir");
  std::filesystem::current_path(tmp / "klampakt folder/Sub dir");
  // Read only after the move, as every expected name below is built on it. Just the end is
  // compared, because the path above depends on where the host puts temporary files.
  std::string cwd = dos::CurrentDirectory();
  // Neither part is a valid 8.3 name.
  EXPECT_TRUE(cwd.ends_with("\\KLAMPA~1\\SUBDIR~1")) << cwd;

  dos::DosName name;
  ASSERT_TRUE(dos::Canonicalize("names.tmp", dos::Wildcards::kRefuse, &name).ok());
  EXPECT_EQ(name.canonical, cwd + "\\NAMES.TMP");
  EXPECT_EQ(name.last_as_written, "names.tmp");
  // Without a backslash after the colon the name is still relative, and a bare "C:" further down
  // is the working directory itself.
  ASSERT_TRUE(dos::Canonicalize("C:morvex", dos::Wildcards::kRefuse, &name).ok());
  EXPECT_EQ(name.canonical, cwd + "\\MORVEX");
  ASSERT_TRUE(dos::Canonicalize(".\\MORVEX\\..\\..", dos::Wildcards::kRefuse, &name).ok());
  // The first ".." cancels MORVEX and the second removes "\SUBDIR~1", which is nine characters
  // long.
  EXPECT_EQ(name.canonical, cwd.substr(0, cwd.size() - 9));
  ASSERT_TRUE(dos::Canonicalize("C:", dos::Wildcards::kRefuse, &name).ok());
  EXPECT_EQ(name.canonical, cwd);
  // 64 steps up are more than the working directory is deep. Climbing past the root must be
  // refused, not stop at the root.
  std::string above_root;
  for (int i = 0; i < 64; ++i) above_root += "..\\";
  EXPECT_EQ(dos::Canonicalize(above_root + "x", dos::Wildcards::kRefuse, &name).condition(),
            dos::Condition::kBadName);
}

// The scratch files of a run must not land in the root when the folder the
// program was started in is removed under it.
TEST(Canonicalize, RelativeNameWithTheWorkingDirectoryGoneIsPathNotFound) {
  klampakt_test::ScopedTempDir tmp;
  std::filesystem::create_directory(tmp / "gone");
  // The directory has to be entered before it is removed: the process then stands in a directory
  // that no longer has a path.
  std::filesystem::current_path(tmp / "gone");
  std::filesystem::remove(tmp / "gone");
  dos::DosName name;
  for (const char* relative : {"COMPARE.TXT", ".\\morvex", "C:names.tmp"}) {
    EXPECT_EQ(dos::Canonicalize(relative, dos::Wildcards::kRefuse, &name).condition(),
              dos::Condition::kPathNotFound)
        << relative;
  }
  // An absolute name does not depend on the working directory, so it must still succeed.
  EXPECT_TRUE(dos::Canonicalize("C:\\TMP", dos::Wildcards::kRefuse, &name).ok());
}

}  // namespace
