/*
 * Picks the cache's folder from environment variables, and creates a folder path level by level,
 * parents first.
 */
#include "platform/cache/cache_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace cache {
namespace {

// A relative or empty value is ignored, as if unset: a cache must not move
// with the working directory.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? v : "";
}

}  // namespace

std::string CacheFolder() {
  const char* mode = std::getenv("KLAMPAKT_CACHE");
  if (mode != nullptr && std::string_view(mode) == "off") return "";
  std::string xdg = AbsoluteEnv("XDG_CACHE_HOME");
  if (!xdg.empty()) return xdg + "/klampakt";
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home + "/.cache/klampakt";
  return "";
}

bool MakeFolders(const std::string& folder) {
  // Starting at 1 keeps a leading slash from giving an empty part: "/a/b" makes "/a" at 2, then
  // "/a/b" at 4.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return false;
  }
  // mkdir gives EEXIST for a plain file too, so the final path's type is checked here; stat
  // follows links, so a link to a folder passes.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace cache
