/*
 * Counts entries by reason in a short list searched from the front, then words the counts as one
 * line, with a separate total to choose singular or plural.
 */
#include "platform/archive/kept_summary.h"

#include <algorithm>

namespace archive {

void KeptSummary::Add(const std::string& reason) {
  ++total_;
  auto it = std::find_if(reasons_.begin(), reasons_.end(),
                         [&](const auto& r) { return r.first == reason; });
  if (it == reasons_.end()) reasons_.emplace_back(reason, 1);
  else ++it->second;
}

std::string KeptSummary::Line() const {
  if (total_ == 0) return "";
  std::string line = std::to_string(total_) +
                     (total_ == 1 ? " entry kept as it is: " : " entries kept as they are: ");
  // A single reason's count equals the total already in the line, so it is left out.
  if (reasons_.size() == 1) return line + reasons_[0].first;
  for (std::size_t i = 0; i < reasons_.size(); ++i)
    line += (i ? ", " : "") + std::to_string(reasons_[i].second) + " " + reasons_[i].first;
  return line;
}

}  // namespace archive
