/*
 * Turns a partial file's name into one 64-bit number and back, the pid in the upper 32 bits and
 * the serial in the lower. PartialId first checks the form, then parses, then rebuilds the name to
 * compare.
 */
#include "platform/archive/partial_name.h"

#include <charconv>
#include <cstdint>
#include <optional>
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

std::string PartialName(std::uint64_t id) {
  return kPartialPrefix + std::to_string(id >> 32) + "-" + std::to_string(id & 0xffffffffu);
}

std::optional<std::uint64_t> PartialId(std::string_view leaf) {
  if (!IsPartialExtraction(std::string(leaf))) return std::nullopt;
  // The array's size counts its terminating null, hence the minus 1.
  std::string_view rest = leaf.substr(sizeof kPartialPrefix - 1);
  std::size_t dash = rest.find('-');
  std::uint32_t pid = 0, serial = 0;
  auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
  auto t = std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), serial);
  // Digits alone do not suffice: 4294967296 passes the form check but does not fit 32 bits, and
  // from_chars reports it as out of range.
  if (r.ec != std::errc() || r.ptr != rest.data() + dash || t.ec != std::errc() ||
      t.ptr != rest.data() + rest.size())
    return std::nullopt;
  std::uint64_t id = std::uint64_t{pid} << 32 | serial;
  // Leading zeros would let two names share a number.
  if (PartialName(id) != leaf) return std::nullopt;
  return id;
}

}  // namespace archive
