#include "platform/deflate/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/deflate/block.h"
#include "platform/deflate/match_finder.h"
#include "platform/deflate/symbols.h"
#include "tests/support/data_kinds.h"

namespace flate {
namespace {

using klampakt_test::DataKinds;
using klampakt_test::Text;

// The shortest path one arc at a time, each priced and compared exactly as
// the parse promises to: positions in order, the literal first, then every
// length of each match past the one before, a cost replaced only by a
// smaller one.
Symbols PlainShortestPath(const Range& r, const MatchCache& m, const CostModel& model) {
  const unsigned char* p = r.data + r.part;
  std::size_t n = r.end - r.begin;
  const float* len_cost = model.len;
  std::vector<float> cost(n + 1, std::numeric_limits<float>::infinity());
  std::vector<Symbol> arc(n + 1);
  cost[0] = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = r.begin + k;
    if (float lit = cost[k] + model.lit[p[i]]; lit < cost[k + 1]) {
      cost[k + 1] = lit;
      arc[k + 1] = {p[i], 0};
    }
    int prev = kMinMatch - 1, room = static_cast<int>(n - k);
    for (const Match* a = m.begin(i); a != m.end(i) && prev < room; ++a) {
      int top = std::min(a->len(), room);
      float base = cost[k] + model.dist[a->dist_sym()];
      for (int len = prev + 1; len <= top; ++len) {
        std::size_t to = k + static_cast<std::size_t>(len);
        if (float c = base + len_cost[len]; c < cost[to]) {
          cost[to] = c;
          arc[to] = {static_cast<std::uint16_t>(len), a->dist};
        }
      }
      prev = top;
    }
  }
  Symbols path;
  for (std::size_t k = n; k > 0; k -= arc[k].dist == 0 ? 1u : arc[k].litlen) path.push_back(arc[k]);
  std::reverse(path.begin(), path.end());
  return path;
}

// Eight lengths at a time, the costs kept for a window of positions, the
// path written back over its own steps: none of it may change the parse.
// Ranges begin and end inside a part (the last matches cut at its end) and
// reach over several windows; the models are the fixed code's and the
// statistics of a first parse, whose costs are not whole bits.
TEST(OptimalParse, EqualsTheShortestPathTakenOneArcAtATime) {
  std::vector<klampakt_test::DataKind> kinds = DataKinds();
  kinds.push_back({"text over several windows of costs", Text(40000, 7)});
  std::string again;
  for (int i = 0; i < 8; ++i) again += Text(3000, 9);
  kinds.push_back({"text again and again, matches longer than the range has left", again});
  for (const auto& kind : kinds) {
    const auto* data = reinterpret_cast<const unsigned char*>(kind.data.data());
    std::size_t size = kind.data.size(), history = size / 5;
    MatchFinder finder;
    MatchCache cache;
    finder.Find(data, history, size, 1u << 30, &cache);
    std::size_t n = size - history;
    Symbols first;
    ParseScratch scratch;
    LocalStatisticsParse({data, history, 0, n}, cache, n, &scratch, &first);
    Histogram h;
    h.Add(first.data(), first.size());
    const CostModel models[] = {CostModel::Fixed(), CostModel::FromHistogram(h)};
    const Range ranges[] = {{data, history, 0, n}, {data, history, n / 3, n - n / 7}};
    for (const CostModel& model : models) {
      for (const Range& r : ranges) {
        Symbols got{{'x', 0}};  // appended after what is there
        OptimalParse(r, cache, model, &scratch, &got);
        Symbols want{{'x', 0}};
        Symbols path = PlainShortestPath(r, cache, model);
        want.insert(want.end(), path.begin(), path.end());
        EXPECT_TRUE(got == want) << kind.what << ", range [" << r.begin << ", " << r.end << ")";
      }
    }
  }
}

}  // namespace
}  // namespace flate
