/*
 * Argument splitting, name resolution and usage errors for a command line, with failures written
 * to the caller's stream and returned as false.
 */
#include "platform/archive/command_args.h"

#include "platform/dos/dos.h"

namespace archive {

void SplitArgs(const std::vector<std::string>& args, std::vector<std::string>* options,
               std::vector<std::string>* names) {
  // A lone "-" counts as a name; both lists keep the order typed.
  for (const std::string& a : args) (a.size() > 1 && a[0] == '-' ? options : names)->push_back(a);
}

bool HostPath(const char* program, const std::string& name, std::string* host,
              std::ostream& messages) {
  // A name with wildcards is refused, and `host` stays untouched on failure.
  dos::Resolved r;
  dos::Status s = dos::ResolveName(name, dos::Wildcards::kRefuse, &r);
  if (!s.ok()) {
    messages << program << ": " << name << ": " << s.message() << "\n";
    return false;
  }
  *host = r.host_path;
  return true;
}

bool Usage(const char* program, const char* usage, std::ostream& messages) {
  messages << program << ": usage: " << usage << "\n";
  return false;
}

}  // namespace archive
