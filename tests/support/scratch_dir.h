// Scratch folders for tests and fuzz targets. Each is a fresh folder in /tmp
// (whatever TMPDIR says), or in another base folder, with a valid 8.3 name,
// removed with everything in it at the end:
// every part of its path then keeps its own DOS name, so a DOS path such as
// COMSPEC can reach what it holds, and no short alias can shift while tests
// side by side add and remove folders beside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace klampakt_test {

class ScratchDir {
 public:
  /// A fresh folder in `base`.
  explicit ScratchDir(const std::string& base = "/tmp");
  ~ScratchDir();
  /// /dev/shm where the host has it, else /tmp: the base for a fuzz target,
  /// which writes its files there millions of times.
  static std::string InMemory();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  /// The host path of `name` inside the folder.
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return std::filesystem::path(path_) / name;
  }
  /// Empties the folder.
  void Clear() const;

 private:
  std::string path_;
};

/// A scratch folder that is the current directory while it lives: every
/// file a program opens by a bare name lands in it.
class ScopedTempDir : public ScratchDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();

 private:
  std::filesystem::path previous_;
};

/// The DOS name of a host path whose parts are all 8.3 names (drive C: is
/// the host's root; a relative path is taken from the current directory).
std::string DosPath(const std::filesystem::path& host_path);

}  // namespace klampakt_test
