// pkzip -ex -k -m ARCHIVE DIR\*.*: puts the files below DIR back into ARCHIVE.
#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/archive/interruption.h"
#include "platform/cache/cache_folder.h"
#include "platform/cache/stream_cache.h"
#include "platform/pkzip/engine_version.h"
#include "platform/pkzip/pkzip_args.h"
#include "platform/pkzip/rezip.h"
#include "platform/zip/host_file.h"

int main(int argc, char** argv) {
  // A block of 128 KiB or more (the lists of an archive's entries) is mapped
  // on its own and goes back to the system when freed. Left to itself, the
  // allocator raises that bound to the largest block freed so far, and the
  // lists a large archive grows through leave holes that stay resident.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  archive::ReserveDescriptors(archive::kRunDescriptors);
  archive::HandleInterruptions();
  std::vector<std::string> args(argv + 1, argv + argc);
  archive::RezipOptions options;
  if (!archive::ParsePkzipArgs(args, &options, std::cerr)) return 2;
  options.hooks.before_write = [](std::uint64_t, std::size_t) {
    archive::StopPointForTests("pkzip-writing");
    return dos::Status::Ok();
  };
  options.hooks.before_rename = [] { archive::StopPointForTests("pkzip-synced"); };
  cache::StreamCache cache({.folder = cache::CacheFolder(), .engine = archive::kEngineVersion},
                           std::cerr);
  options.cache = &cache;
  archive::RezipStats stats;
  int status = archive::Rezip(options, std::cerr, &stats);
  // Only what a run that succeeded chose is worth remembering.
  if (status == 0) cache.Commit();
  if (std::getenv("KLAMPAKT_CACHE_STATS") != nullptr)
    std::cerr << "pkzip stats: entries=" << stats.entries << " compressed=" << stats.compressed
              << " kept=" << stats.kept << " found=" << cache.stats().found
              << " missed=" << cache.stats().missed << " recorded=" << cache.stats().recorded
              << "\n";
  return status;
}
