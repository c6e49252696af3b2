#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_dirs.h"

namespace dos {

namespace {

bool IsRefused(unsigned char c) {
  return c < 32 ||
         std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string UpperCase(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}

// Brings one name part into DOS shape in the caller's letter case: trailing
// blanks dropped, a dot put in front of a ninth base character, the
// extension cut to 3, a final dot dropped. False when the part is refused.
bool ShapePart(std::string_view raw, Wildcards wildcards, std::string* shaped) {
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  shaped->clear();
  if (raw == "." || raw == "..") {
    *shaped = raw;
    return true;
  }
  bool dot = false;
  std::size_t base = 0, ext = 0;
  for (char c : raw) {
    if (IsRefused(static_cast<unsigned char>(c)) || c == ' ') return false;
    if ((c == '*' || c == '?') && wildcards == Wildcards::kRefuse) return false;
    if (c == '.') {
      if (dot) return false;
      dot = true;
      *shaped += c;
      continue;
    }
    if (!dot && base == 8) {
      dot = true;
      *shaped += '.';
    }
    if (!dot) {
      ++base;
      *shaped += c;
    } else if (ext++ < 3) {
      *shaped += c;
    }
  }
  if (!shaped->empty() && shaped->back() == '.') shaped->pop_back();
  return true;
}

Status BadName(std::string_view name) {
  return Status::Error(Condition::kBadName, "bad file name: " + std::string(name));
}

// Takes the drive off the front of `rest`: none or C: is drive C:, another
// letter is no drive of ours.
Status TakeDrive(std::string_view name, std::string_view* rest) {
  if (rest->size() < 2 || (*rest)[1] != ':') return rest->empty() ? BadName(name) : Status::Ok();
  char drive = UpperAscii((*rest)[0]);
  if (drive < 'A' || drive > 'Z') return BadName(name);
  if (drive != 'C') {
    return Status::Error(Condition::kPathNotFound, "no drive " + std::string(1, drive) + ":");
  }
  rest->remove_prefix(2);
  return Status::Ok();
}

// Applies the parts of `rest` to `written`: "." stays, ".." goes up; false
// for a part the rules refuse or a ".." above the root.
bool ApplyParts(std::string_view rest, Wildcards wildcards, std::vector<std::string>* written) {
  std::string shaped;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (!ShapePart(rest.substr(0, end), wildcards, &shaped)) return false;
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (shaped.empty() || shaped == ".") continue;
    if (shaped != "..") {
      written->push_back(shaped);
    } else if (written->empty()) {
      return false;
    } else {
      written->pop_back();
    }
  }
  return true;
}

}  // namespace

Status Canonicalize(std::string_view name, Wildcards wildcards, DosName* out) {
  std::string_view rest = name;
  Status drive = TakeDrive(name, &rest);
  if (!drive.ok()) return drive;

  // Parts in the caller's letter case; the working directory's are short names.
  std::vector<std::string> written;
  // A relative name has nowhere to go when the working directory is gone;
  // taking the root instead would put the caller's files there.
  if ((rest.empty() || !IsSeparator(rest.front())) && !CurrentDirectoryParts(&written)) {
    return Status::Error(Condition::kPathNotFound, "no current directory for " + std::string(name));
  }
  if (!ApplyParts(rest, wildcards, &written)) return BadName(name);

  out->parts.clear();
  out->canonical = "C:\\";
  for (const std::string& part : written) {
    if (!out->parts.empty()) out->canonical += '\\';
    out->parts.push_back(UpperCase(part));
    out->canonical += out->parts.back();
  }
  out->last_as_written = written.empty() ? "" : written.back();
  return Status::Ok();
}

namespace {

std::string DriveCPath(const std::vector<std::string>& parts) {
  std::string path = "C:\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '\\';
    path += parts[i];
  }
  return path;
}

}  // namespace

std::string CurrentDirectory() {
  std::vector<std::string> parts;
  CurrentDirectoryParts(&parts);
  return DriveCPath(parts);
}

std::string ShortPathOf(std::string_view host_path) {
  std::vector<std::string> parts;
  if (!ShortPathParts(host_path, &parts)) return {};
  return DriveCPath(parts);
}

}  // namespace dos
