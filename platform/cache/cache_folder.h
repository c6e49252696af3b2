// Where the cache lives, from the environment.
#pragma once

#include <string>

namespace cache {

/// $XDG_CACHE_HOME/klampakt, else $HOME/.cache/klampakt; empty (no cache)
/// when KLAMPAKT_CACHE is "off" or neither variable names an absolute path.
std::string CacheFolder();

/// Makes `folder` and any missing parent (mode 0700, as a cache should be);
/// false with errno set when one cannot be made or is not a folder.
bool MakeFolders(const std::string& folder);

}  // namespace cache
