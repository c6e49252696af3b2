// A fresh host directory for one test, made the working directory while the
// test runs and removed with everything in it afterwards. Its name is a valid
// 8.3 name in /tmp: a long one would get an alias numbered among the
// folders beside it, which tests running side by side keep adding and
// removing, so the same DOS name could reach another test's folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace klampakt_test {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern = "/tmp/kdXXXXXX";
    path_ = mkdtemp(pattern.data());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScopedTempDir() {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(path_);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  std::filesystem::path old_cwd_;
};

/// Writes `bytes` into the host file `path`, replacing it.
inline void WriteHostFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
  }
}

/// The whole content of the host file `path`, or "<missing>".
inline std::string ReadHostFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

}  // namespace klampakt_test
