/*
 * Settles command lines that need no run, before the console starts. The caller asks
 * InformationRequest first and UnknownOption second; a returned text is printed and ends the
 * program, while nullopt lets the start go on. Both look only at a lone argument and share the
 * usage line.
 */
#include "src/driver/usage.h"

#include <sys/stat.h>

#include <string_view>

namespace klampakt {
namespace {

constexpr std::string_view kUsageLine = "Usage: klampakt [FOLDER*.* | ARCHIVE]\n";
// The raw string opens with a line break, which leaves a blank line under the usage line.
constexpr std::string_view kUsageRest =
    R"(
Rezips ZIP archives at maximum compression and shows its progress on a
coloured 80 x 25 text screen. For every archive an archiver extracts the files
into a work directory, another puts them back at the strongest Deflate there
is, and the bytes saved are measured. An archive never grows and never loses
an entry.

  klampakt 'C:\HOME\ME\ZIPS\*.*'   every archive of a folder
  klampakt '/home/me/zips/*.*'     the same, by its Linux path
  klampakt                         asks for the folder at a prompt
  klampakt foo.zip                 one archive

Quote the argument so that the shell leaves *.* and \ alone. At the prompt an
empty answer means the root folder C:\, not the current one.

The Linux file system is drive C:, whose root is /. Names are DOS names of up
to 8 characters, a dot and up to 3 more, in any letter case; a name that does
not fit is known by a short alias such as PROJEC~1.ZIP (a path you type must
use the aliases; `command /C dir` in the companions' folder lists them).

Everything the program makes goes into the current folder: the results log
COMPARE.TXT (one line per archive), the savings report klampaKT.rpt (at the
end of a folder run) and the work directory morvex (removed at that end).
F10 stops the program at the next step; a folder run stopped that way, or a
one-archive run, leaves its lines in COMPARE.TXT for the next report.

  -h, --help       this text
  -V, --version    the version

See klampakt(1).
)";

}  // namespace

std::optional<std::string> InformationRequest(int argc, const char* const* argv) {
  // The program's name counts, so 2 means one argument: with "-h foo.zip" argc is 3 and the text
  // stays part of the command tail.
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return std::string(kUsageLine) + std::string(kUsageRest);
  if (arg == "--version" || arg == "-V") return "klampakt " KLAMPAKT_VERSION "\n";
  return std::nullopt;
}

std::optional<std::string> UnknownOption(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  struct stat st;
  // The prefix is tested first, so "-x" never reaches the file system here. lstat does not follow
  // links, so even a dangling link named "--x" counts as a file.
  if (!arg.starts_with("--") || lstat(argv[1], &st) == 0) return std::nullopt;
  return "klampakt: unknown option " + std::string(arg) + "\n" + std::string(kUsageLine) +
         "Try 'klampakt --help' for more.\n";
}

}  // namespace klampakt
