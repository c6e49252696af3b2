// A scratch folder for one fuzz target's process, in memory when the host
// has /dev/shm, removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                          std::string("/kfXXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Writes `bytes` to `leaf` in the folder, replacing what was there.
  std::filesystem::path Write(const std::string& leaf, std::string_view bytes) const {
    std::filesystem::path file = path_ / leaf;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
    return file;
  }

  /// Empties the folder.
  void Clear() const {
    for (const auto& child : std::filesystem::directory_iterator(path_))
      std::filesystem::remove_all(child.path());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
