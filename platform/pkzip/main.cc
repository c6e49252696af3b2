// pkzip -ex -k -m ARCHIVE DIR\*.*: puts the files below DIR back into ARCHIVE.
#include <iostream>
#include <string>
#include <vector>

#include "platform/archive/command_args.h"
#include "platform/archive/interruption.h"
#include "platform/archive/rezip.h"

int main(int argc, char** argv) {
  archive::HandleInterruptions();
  std::vector<std::string> args(argv + 1, argv + argc);
  archive::RezipOptions options;
  if (!archive::ParsePkzipArgs(args, &options, std::cerr)) return 2;
  options.hooks.before_write = [](std::uint64_t, std::size_t) {
    archive::StopPointForTests("pkzip-writing");
    return dos::Status::Ok();
  };
  options.hooks.before_rename = [] { archive::StopPointForTests("pkzip-synced"); };
  return archive::Rezip(options, std::cerr);
}
