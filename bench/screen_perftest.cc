// The cost of the program's hottest screen paths: a spinner update (locate,
// colour, an 11-character print, colour, a 1-character print with end of
// line) and forming a number text. Prints min/median/max nanoseconds per
// operation over a number of timed runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "src/runtime/number.h"
#include "src/runtime/screen.h"

namespace {

constexpr int kRuns = 50;
constexpr int kIterations = 200000;

template <typename Op>
void Measure(const char* name, Op op) {
  std::vector<double> ns;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) op(i);
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    ns.push_back(elapsed.count() / kIterations);
  }
  std::sort(ns.begin(), ns.end());
  std::printf("%-14s min %6.1f ns  median %6.1f ns  max %6.1f ns\n", name, ns.front(),
              ns[ns.size() / 2], ns.back());
}

}  // namespace

int main() {
  using klampakt::After;
  klampakt::Screen screen;
  screen.SetColors(0, 7);
  screen.SetWindow(12, 24);
  static const char* const kMarks[] = {"|", "/", "-", "\\"};
  Measure("spinner", [&](int i) {
    screen.Locate(13, 65);
    screen.SetForeground(4);
    screen.Print("Names read:", After::kNothing);
    screen.SetForeground(15);
    screen.Print(kMarks[i & 3], After::kEndOfLine);
  });

  // Byte counts as the system meets them, from small to past 2^24.
  std::vector<float> values;
  for (int i = 0; i < 1024; ++i)
    values.push_back(static_cast<float>(i) * 40961.0f + 0.25f * static_cast<float>(i & 1));
  unsigned sink = 0;
  Measure("number text", [&](int i) {
    const klampakt::NumberText text =
        klampakt::FormatNumber(values[static_cast<unsigned>(i) & 1023]);
    sink += text.size;
  });
  std::printf("(%u)\n", sink & 1);
  return 0;
}
