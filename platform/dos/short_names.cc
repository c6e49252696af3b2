#include "platform/dos/short_names.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/ascii.h"

namespace dos {

namespace {

// The base and extension an alias is built from: upper case, blanks and
// leading dots dropped, the extension from the last dot cut to 3, every
// other invalid character (dots in the base too) replaced by "_".
struct AliasBasis {
  std::string base;
  std::string ext;
};

AliasBasis BasisOf(std::string_view host_name) {
  std::string s;
  for (char c : host_name) {
    if (c != ' ') s += UpperAscii(c);
  }
  std::size_t first = s.find_first_not_of('.');
  s.erase(0, first == std::string::npos ? s.size() : first);
  AliasBasis basis;
  std::size_t dot = s.rfind('.');
  basis.base = s.substr(0, dot);
  if (dot != std::string::npos) basis.ext = s.substr(dot + 1, 3);
  for (std::string* field : {&basis.base, &basis.ext}) {
    for (char& c : *field) {
      if (!IsShortNameChar(static_cast<unsigned char>(c))) c = '_';
    }
  }
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

std::string AliasWithNumber(const AliasBasis& basis, int n) {
  std::string tail = "~" + std::to_string(n);
  std::string alias = basis.base.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
  if (!basis.ext.empty()) alias += "." + basis.ext;
  return alias;
}

}  // namespace

bool IsShortNameChar(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("$%'-_@{}~`!#()&^").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string OwnShortName(std::string_view host_name) {
  std::string up;
  std::size_t base = 0, ext = 0;
  bool dot = false;
  for (char raw : host_name) {
    char c = UpperAscii(raw);
    if (c == '.') {
      if (dot || base == 0) return "";
      dot = true;
    } else if (!IsShortNameChar(static_cast<unsigned char>(c))) {
      return "";
    } else if (++(dot ? ext : base) > (dot ? 3u : 8u)) {
      return "";
    }
    up += c;
  }
  if (base == 0 || (dot && ext == 0)) return "";
  return up;
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& host_names) {
  std::vector<std::string> shorts(host_names.size());
  std::unordered_set<std::string> taken;
  // Own names first, so that no alias can take a name an entry has of itself.
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    std::string own = OwnShortName(host_names[i]);
    if (!own.empty() && taken.insert(own).second) shorts[i] = std::move(own);
  }
  // One counter per six-character basis keeps a crowded directory linear;
  // the taken set still decides, so shorter bases at ~10 and up stay unique.
  std::unordered_map<std::string, int> next_number;
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (!shorts[i].empty()) continue;
    AliasBasis basis = BasisOf(host_names[i]);
    int& n = next_number[basis.base.substr(0, 6) + "." + basis.ext];
    std::string alias;
    do {
      alias = AliasWithNumber(basis, ++n);
    } while (!taken.insert(alias).second);
    shorts[i] = std::move(alias);
  }
  return shorts;
}

}  // namespace dos
