/*
 * Checks how a typed command name turns into the path of a host program. The fixture builds a
 * fresh tree for each test, with programs in an own folder, in a PATH folder and in the current
 * one. An empty string stands for no match.
 */
#include "platform/command/programs.h"

#include <gtest/gtest.h>

#include "tests/support/host_files.h"
#include "tests/support/programs.h"
#include "tests/support/scratch_dir.h"

namespace command {
namespace {

using klampakt_test::ScopedTempDir;
using klampakt_test::WriteHostFile;
using klampakt_test::WriteScript;
namespace fs = std::filesystem;

class FindProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_ = dir_ / "own";
    path_ = dir_ / "bin";
    fs::create_directories(own_);
    fs::create_directories(path_);
    WriteScript(own_ + "/pkzip", "");
    WriteScript(own_ + "/PKUNZIP.EXE", "");
    WriteScript(path_ + "/tool", "");
    // Also in the own folder, so the path returned tells which folder was searched first.
    WriteScript(path_ + "/pkzip", "");
    WriteHostFile(own_ + "/plain", "");  // not executable
    WriteScript("planted", "");          // in the current folder
    // Folders usually carry execute bits too, so a test of those bits alone would accept this one.
    fs::create_directory(own_ + "/folder");
  }
  ScopedTempDir dir_;
  std::string own_;
  std::string path_;
};

TEST_F(FindProgramTest, OwnFolderThenPathAnyCaseAnyProgramType) {
  // Pkzip.COM and pkzip.bat both find the bare file pkzip, while pkzip.txt finds nothing, as .txt
  // is no program type.
  const std::pair<const char*, std::string> cases[] = {
      {"PKZIP", own_ + "/pkzip"},
      {"pkzip.exe", own_ + "/pkzip"},
      {"Pkzip.COM", own_ + "/pkzip"},
      {"pkzip.bat", own_ + "/pkzip"},
      {"pkunzip", own_ + "/PKUNZIP.EXE"},
      {"TOOL", path_ + "/tool"},
      {"plain", ""},
      {"folder", ""},
      {"pkzip.txt", ""},
      {"nosuch", ""},
      {"", ""},
  };
  for (const auto& [name, found] : cases) {
    // The missing first entry must be passed over, not end the search.
    EXPECT_EQ(FindProgram(name, own_, "/nonexistent:" + path_), found) << name;
  }
}

TEST_F(FindProgramTest, NeverTheCurrentFolder) {
  // Empty and relative PATH entries would mean the current folder.
  for (const std::string& path_list :
       std::vector<std::string>{"", ".", ":", "::" + path_, "./:planted"}) {
    EXPECT_EQ(FindProgram("planted", own_, path_list), "") << path_list;
  }
  EXPECT_EQ(FindProgram("planted", "", ""), "");
}

TEST_F(FindProgramTest, NameWithFolderIsADosName) {
  // The own folder holds no planted, so this hit comes from the folder written in the name.
  EXPECT_EQ(FindProgram(".\\planted", own_, ""), dir_ / "planted");
  EXPECT_EQ(FindProgram("own\\PKZIP", own_, ""), own_ + "/pkzip");
  EXPECT_EQ(FindProgram("own\\PKUNZIP", own_, ""), own_ + "/PKUNZIP.EXE");
  EXPECT_EQ(FindProgram(".\\nosuch", own_, ""), "");
}

}  // namespace
}  // namespace command
