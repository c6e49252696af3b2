// Which stored names may become files below the extraction folder. A name is
// used exactly as its bytes stand, "/" separating folders, so that the files
// pkunzip writes carry the names pkzip will look for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archive {

/// Splits `name` into the folder and file parts it creates, or says why it
/// must not be extracted: empty, absolute ("/", "\", a drive letter), a ".."
/// part (split at "/" and "\"), a NUL, or a part that would not name the same
/// file again ("", "."). A trailing "/" (a folder entry) is allowed.
bool SplitEntryName(std::string_view name, std::vector<std::string>* parts, std::string* why);

}  // namespace archive
