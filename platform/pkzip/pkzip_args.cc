/*
 * Turns pkzip's command line into a RezipOptions: recognised flags, in either case, set their
 * fields, and the two names left over become the archive and the folder as host paths.
 */
#include "platform/pkzip/pkzip_args.h"

#include "platform/archive/command_args.h"
#include "platform/dos/ascii.h"

namespace archive {

bool ParsePkzipArgs(const std::vector<std::string>& args, RezipOptions* options,
                    std::ostream& messages) {
  std::vector<std::string> flags, names;
  SplitArgs(args, &flags, &names);
  for (const std::string& f : flags) {
    std::string o = f.substr(1);
    for (char& c : o) c = dos::LowerAscii(c);
    // The five effort flags write one field, so the last one given wins: -ex -e0 ends at kStore.
    if (o == "ex") options->effort = Effort::kMaximum;
    else if (o == "en") options->effort = Effort::kNormal;
    else if (o == "ef") options->effort = Effort::kFast;
    else if (o == "es") options->effort = Effort::kSuperFast;
    else if (o == "e0") options->effort = Effort::kStore;
    else if (o == "k") options->keep_time = true;
    else if (o == "m") options->move = true;
    else messages << "pkzip: option " << f << " ignored\n";
  }
  if (names.size() != 2)
    return Usage("pkzip", "pkzip [-ex|-en|-ef|-es|-e0] [-k] [-m] ARCHIVE DIR\\*.*", messages);
  const std::string& files = names[1];
  // WORK\*.* cuts at 4 into WORK and *.*; a bare *.* means the current folder, and \*.* keeps its
  // backslash so that the folder is the root, not an empty name.
  std::size_t cut = files.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string(".")
                       : cut == 0               ? std::string(1, '\\')
                                                : files.substr(0, cut);
  std::string pattern = cut == std::string::npos ? files : files.substr(cut + 1);
  // Everything below the folder goes in; other patterns are not offered.
  if (pattern != "*.*" && pattern != "*") {
    messages << "pkzip: " << files << ": only FOLDER\\*.* is supported\n";
    return false;
  }
  // The folder is converted only after the archive's name was accepted. On failure the options may
  // already be partly filled.
  return HostPath("pkzip", names[0], &options->archive, messages) &&
         HostPath("pkzip", folder, &options->dir, messages);
}

}  // namespace archive
