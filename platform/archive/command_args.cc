#include "platform/archive/command_args.h"

#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"

namespace archive {
namespace {

bool HostPath(const char* program, const std::string& name, std::string* host,
              std::ostream& messages) {
  dos::Resolved r;
  dos::Status s = dos::ResolveName(name, dos::Wildcards::kRefuse, &r);
  if (!s.ok()) {
    messages << program << ": " << name << ": " << s.message() << "\n";
    return false;
  }
  *host = r.host_path;
  return true;
}

// Splits options from names; an option is anything that starts with "-".
void Split(const std::vector<std::string>& args, std::vector<std::string>* options,
           std::vector<std::string>* names) {
  for (const std::string& a : args) (a.size() > 1 && a[0] == '-' ? options : names)->push_back(a);
}

bool Usage(const char* program, const char* usage, std::ostream& messages) {
  messages << program << ": usage: " << usage << "\n";
  return false;
}

}  // namespace

bool ParsePkunzipArgs(const std::vector<std::string>& args, std::string* archive, std::string* dir,
                      std::ostream& messages) {
  std::vector<std::string> options, names;
  Split(args, &options, &names);
  for (const std::string& o : options) messages << "pkunzip: option " << o << " ignored\n";
  if (names.empty() || names.size() > 2) return Usage("pkunzip", "pkunzip ARCHIVE [DIR]", messages);
  if (!HostPath("pkunzip", names[0], archive, messages)) return false;
  return HostPath("pkunzip", names.size() > 1 ? names[1] : ".", dir, messages);
}

bool ParsePkzipArgs(const std::vector<std::string>& args, RezipOptions* options,
                    std::ostream& messages) {
  std::vector<std::string> flags, names;
  Split(args, &flags, &names);
  for (const std::string& f : flags) {
    std::string o = f.substr(1);
    for (char& c : o) c = dos::LowerAscii(c);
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
  return HostPath("pkzip", names[0], &options->archive, messages) &&
         HostPath("pkzip", folder, &options->dir, messages);
}

}  // namespace archive
