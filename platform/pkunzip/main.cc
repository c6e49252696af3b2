// pkunzip ARCHIVE DIR: extracts every entry it safely can into DIR.
#include <iostream>
#include <string>
#include <vector>

#include "platform/archive/interruption.h"
#include "platform/pkunzip/extract.h"
#include "platform/pkunzip/pkunzip_args.h"
#include "platform/zip/host_file.h"

int main(int argc, char** argv) {
  archive::ReserveDescriptors(archive::kExtractDescriptors);
  archive::HandleInterruptions();
  // Drops the program name, so args[0] is the first real argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string archive, dir;
  // A refused command line exits with 2, the same status as an unreadable archive, before anything
  // is extracted.
  if (!archive::ParsePkunzipArgs(args, &archive, &dir, std::cerr)) return archive::kUnreadable;
  return archive::Extract(archive, dir, std::cerr);
}
