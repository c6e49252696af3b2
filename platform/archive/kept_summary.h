// The one line an archiver says about the entries it left in the archive as
// they were, grouped by why, so that a run over many entries does not fill
// the progress screen.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace archive {

class KeptSummary {
 public:
  /// Counts one entry kept for `reason` (a short phrase without names).
  void Add(const std::string& reason);
  bool empty() const { return total_ == 0; }
  /// "3 entries kept as they are: encrypted", or with several reasons
  /// "3 entries kept as they are: 2 encrypted, 1 symbolic link"; reasons in
  /// the order first met. Empty when nothing was kept.
  std::string Line() const;

 private:
  std::vector<std::pair<std::string, unsigned>> reasons_;
  unsigned total_ = 0;
};

}  // namespace archive
