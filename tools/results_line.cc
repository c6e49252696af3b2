// results-line: the two pieces of a results log line that klampakt-parallel
// cannot make in the shell. `results-line --name PATH` prints the DOS name
// of a host path (the name the archivers are given); `results-line PATH
// BEFORE` prints the line the program appends to COMPARE.TXT for that
// archive, its size before given and its size now measured, numbers in the
// program's own text form.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "src/runtime/number.h"

namespace {

int Usage() {
  std::fputs("usage: results-line --name PATH | results-line PATH BEFORE\n", stderr);
  return 2;
}

std::string DosNameOf(const char* path) {
  std::error_code ec;
  return dos::ShortPathOf(std::filesystem::absolute(path, ec).lexically_normal().string());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace klampakt;
  if (argc != 3) return Usage();
  if (std::string_view(argv[1]) == "--name") {
    std::string name = DosNameOf(argv[2]);
    if (name.empty()) return Usage();
    std::printf("%s\n", name.c_str());
    return 0;
  }
  char* end = nullptr;
  const unsigned long long before = std::strtoull(argv[2], &end, 10);
  struct stat st;
  if (end == argv[2] || *end != '\0' || stat(argv[1], &st) != 0) return Usage();
  const std::string line =
      DosNameOf(argv[1]) + "," + std::string(NumberItem(FromLength(before)).view()) + "," +
      std::string(NumberItem(FromLength(static_cast<std::uint64_t>(st.st_size))).view()) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
