/*
 * Sorts the arguments into options and names, then resolves one or two names to host paths,
 * archive first.
 */
#include "platform/pkunzip/pkunzip_args.h"

#include "platform/archive/command_args.h"

namespace archive {

bool ParsePkunzipArgs(const std::vector<std::string>& args, std::string* archive, std::string* dir,
                      std::ostream& messages) {
  std::vector<std::string> options, names;
  SplitArgs(args, &options, &names);
  // Options never fail the parse; only the names decide the result.
  for (const std::string& o : options) messages << "pkunzip: option " << o << " ignored\n";
  if (names.empty() || names.size() > 2) return Usage("pkunzip", "pkunzip ARCHIVE [DIR]", messages);
  if (!HostPath("pkunzip", names[0], archive, messages)) return false;
  // A failure here leaves *archive already passed to HostPath.
  return HostPath("pkunzip", names.size() > 1 ? names[1] : ".", dir, messages);
}

}  // namespace archive
