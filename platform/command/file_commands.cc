#include "platform/command/file_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"

namespace command {
namespace {

bool OneName(const std::vector<std::string>& args, const Streams& streams) {
  if (args.empty()) {
    WriteLine(streams.err, "Required parameter missing");
    return false;
  }
  if (args.size() > 1) {
    WriteLine(streams.err, "Too many parameters - " + args[1]);
    return false;
  }
  return true;
}

}  // namespace

int RunMkdir(const std::vector<std::string>& args, const Streams& streams) {
  if (!OneName(args, streams)) return 1;
  dos::Resolved where;
  if (!dos::ResolveName(args[0], dos::Wildcards::kRefuse, &where).ok() || where.exists ||
      mkdir(where.host_path.c_str(), 0777) != 0) {
    // On the output stream, as DOS has it: "MKDIR name > NUL" must stay
    // silent when the folder is already there.
    WriteLine(streams.out, "Unable to create directory");
    return 1;
  }
  return 0;
}

int RunRmdir(const std::vector<std::string>& args, const Streams& streams) {
  if (!OneName(args, streams)) return 1;
  dos::Resolved where;
  if (!dos::ResolveName(args[0], dos::Wildcards::kRefuse, &where).ok() || !where.exists ||
      !where.directory || rmdir(where.host_path.c_str()) != 0) {
    WriteLine(streams.err, "Invalid path, not directory,");
    WriteLine(streams.err, "or directory not empty");
    return 1;
  }
  return 0;
}

int RunDel(const std::vector<std::string>& args, const Streams& streams) {
  if (!OneName(args, streams)) return 1;
  std::string host_dir;
  std::vector<dos::Entry> matches;
  if (!dos::FindMatches(args[0], false, &host_dir, &matches).ok()) matches.clear();
  int status = 0;
  bool found = false;
  for (const dos::Entry& entry : matches) {
    if (entry.directory) continue;
    found = true;
    // The host would let the owner of the folder unlink a read-only file;
    // DOS refuses it.
    if (entry.read_only || unlink((host_dir + "/" + entry.host_name).c_str()) != 0) {
      WriteLine(streams.err, "Access denied");
      status = 1;
    }
  }
  if (!found) {
    WriteLine(streams.err, "File not found");
    return 1;
  }
  return status;
}

}  // namespace command
