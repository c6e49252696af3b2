/*
 * Creates a uniquely named folder and deletes it with its content on destruction; the derived
 * class also makes it current meanwhile, and DosPath spells a host path in DOS form.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <system_error>

#include "platform/dos/ascii.h"

namespace klampakt_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& base) {
  // Two letters plus mkdtemp's six make eight characters, the limit of an 8.3 base name.
  std::string pattern = base + "/ktXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A test may have taken the owner's rights away to see a refusal.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::InMemory() { return fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }

void ScratchDir::Clear() const {
  for (const auto& child : fs::directory_iterator(path_)) fs::remove_all(child.path());
}

ScopedTempDir::ScopedTempDir() : previous_(fs::current_path()) { fs::current_path(path()); }

// Runs before the base destructor, so the old directory is restored before the folder is removed.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string DosPath(const fs::path& host_path) {
  std::string dos = "C:";
  for (const fs::path& part : fs::absolute(host_path).relative_path()) {
    dos += '\\';
    for (char c : part.string()) dos += dos::UpperAscii(c);
  }
  return dos;
}

}  // namespace klampakt_test
