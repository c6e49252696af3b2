#include "platform/archive/partial_name.h"

#include <string_view>

namespace archive {

bool IsPartialExtraction(const std::string& leaf) {
  std::string_view rest(leaf);
  std::string_view prefix(kPartialPrefix);
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  // pid "-" serial, both decimal.
  auto dash = rest.find('-');
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) &&
         digits(rest.substr(dash + 1));
}

}  // namespace archive
