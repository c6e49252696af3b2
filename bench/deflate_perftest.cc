// Our Deflate engine beside zopfli and libdeflate level 12 on whole files,
// one thread: compressed bytes and CPU seconds of each, per file and in
// total. zopfli is the reference our stream must not be larger than.
//   deflate_perftest [--no-zopfli] FILE...
#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pkzip/deflate_engine.h"
#include "tests/support/compress_in_parts.h"

namespace {

// Feeds each named file, read whole into memory, to a table of engine functions that return only
// the compressed size and drop the output. main takes the process CPU clock before and after each
// call, so time spent waiting on the disk is not counted. Sizes and times also add up in the
// table's entries, which give the last row.
double Cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t Ours(const std::vector<unsigned char>& in) {
  return klampakt_test::CompressInParts(archive::Effort::kMaximum, in.data(), in.size()).size();
}

std::size_t Zopfli(const std::vector<unsigned char>& in) {
  ZopfliOptions o;
  ZopfliInitOptions(&o);
  unsigned char* out = nullptr;
  std::size_t n = 0;
  ZopfliCompress(&o, ZOPFLI_FORMAT_DEFLATE, in.data(), in.size(), &out, &n);
  // zopfli allocates the output with malloc and leaves it to the caller, hence free and not
  // delete.
  std::free(out);
  return n;
}

std::size_t Level12(const std::vector<unsigned char>& in) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(12);
  // libdeflate returns 0 when the output does not fit; a buffer of the bound's size rules that
  // out.
  std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, in.size()));
  std::size_t n = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bool zopfli = true;
  struct Engine {
    const char* name;
    std::size_t (*run)(const std::vector<unsigned char>&);
    std::size_t bytes = 0;
    double cpu = 0;
  } engines[] = {{"ours", Ours}, {"zopfli", Zopfli}, {"level12", Level12}};
  std::printf("%-32s %10s", "file", "size");
  for (const Engine& e : engines) std::printf(" %10s %7s", e.name, "cpu s");
  std::printf("\n");
  std::size_t total = 0;
  for (int i = 1; i < argc; ++i) {
    // Acts from its place in the arguments on: files named before it still go through zopfli.
    if (std::strcmp(argv[i], "--no-zopfli") == 0) {
      zopfli = false;
      continue;
    }
    std::ifstream f(argv[i], std::ios::binary);
    std::vector<unsigned char> in((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
    total += in.size();
    std::string name = argv[i];
    // Keeps the end of a long path so the columns line up: 40 characters lose their first 8.
    if (name.size() > 32) name = name.substr(name.size() - 32);
    std::printf("%-32s %10zu", name.c_str(), in.size());
    for (Engine& e : engines) {
      if (!zopfli && e.run == Zopfli) {
        std::printf(" %10s %7s", "-", "-");
        continue;
      }
      double t = Cpu();
      std::size_t n = e.run(in);
      t = Cpu() - t;
      e.bytes += n;
      e.cpu += t;
      std::printf(" %10zu %7.2f", n, t);
    }
    std::printf("\n");
    // Shows each finished row at once, even through a pipe, while the next file runs.
    std::fflush(stdout);
  }
  std::printf("%-32s %10zu", "total", total);
  for (const Engine& e : engines) std::printf(" %10zu %7.2f", e.bytes, e.cpu);
  std::printf("\n");
}
