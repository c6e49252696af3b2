// Pins the engine's output to its version: the rerun cache trusts a record
// only for the version that made it, so any change to what the engine writes
// must come with a new version and, here, the digest of the new output.
#include "platform/pkzip/engine_version.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/pkzip/deflate_engine.h"

namespace archive {
namespace {

// Text with repeats and noise, incompressible bytes, and a long run: the
// paths the engine takes for small, large, stored and history-fed parts.
std::vector<unsigned char> Fixture(std::size_t size, unsigned seed, bool noise_only) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v;
  while (v.size() < size) {
    if (noise_only) {
      v.push_back(static_cast<unsigned char>(rng()));
      continue;
    }
    std::string word = "entry " + std::to_string(rng() % 3000) + (rng() % 5 ? " kept; " : " new\n");
    v.insert(v.end(), word.begin(), word.end());
    if (rng() % 11 == 0) v.insert(v.end(), rng() % 200, 'z');
  }
  v.resize(size);
  return v;
}

// A table of 16-bit codes: rows of one high byte and rising low bytes, the
// statistics changing every row (blocks of a few hundred bytes pay there),
// long enough for the split search of long parses.
std::vector<unsigned char> CodeTable() {
  std::mt19937 rng(7);
  std::vector<unsigned char> v;
  for (int row = 0; row < 240; ++row)
    for (int low = 0x40; low < 0xff; ++low) {
      v.push_back(static_cast<unsigned char>(rng() % 4 ? static_cast<std::uint32_t>(low) : rng()));
      v.push_back(static_cast<unsigned char>(0x81 + row % 120));
    }
  return v;
}

void Update(XXH3_state_t* state, const BitStream& s) {
  std::vector<unsigned char> used(s.bytes.begin(),
                                  s.bytes.begin() + static_cast<std::ptrdiff_t>((s.bits + 7) / 8));
  if (s.bits % 8 != 0) used.back() &= static_cast<unsigned char>((1u << (s.bits % 8)) - 1);
  unsigned char bits[8];
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(s.bits >> (8 * i));
  XXH3_128bits_update(state, bits, sizeof bits);
  XXH3_128bits_update(state, used.data(), used.size());
}

TEST(EngineVersion, OutputDigestMatchesTheVersion) {
  struct Case {
    std::size_t size, history;
    unsigned seed;
    bool noise, last;
  } cases[] = {
      {9000, 0, 1, false, true},        // small part
      {60000, 12000, 2, false, false},  // larger, with history, not final
      {5000, 0, 3, true, true},         // incompressible
  };
  XXH3_state_t* state = XXH3_createState();
  ASSERT_NE(state, nullptr);
  XXH3_128bits_reset(state);
  for (Effort effort : {Effort::kMaximum, Effort::kNormal, Effort::kFast, Effort::kSuperFast})
    for (const Case& c : cases) {
      std::vector<unsigned char> data = Fixture(c.size, c.seed, c.noise);
      Update(state, CompressPart(effort, data.data(), c.history, data.size(), c.last));
    }
  std::vector<unsigned char> table = CodeTable();
  Update(state, CompressPart(Effort::kMaximum, table.data(), 0, table.size(), true));
  // A whole part of a large entry, its statistics changing along it: text,
  // the table, text again.
  std::vector<unsigned char> mixed = Fixture(kWindow + kPartSize / 2, 5, false);
  mixed.insert(mixed.end(), table.begin(), table.end());
  std::vector<unsigned char> rest = Fixture(kWindow + kPartSize - mixed.size(), 6, false);
  mixed.insert(mixed.end(), rest.begin(), rest.end());
  Update(state, CompressPart(Effort::kMaximum, mixed.data(), kWindow, mixed.size(), false));
  // Parts joined at their seams, where two blocks may become one.
  std::vector<unsigned char> text = Fixture(150000, 4, false);
  StreamJoiner joiner;
  for (std::size_t at = 0; at < text.size(); at += 50000) {
    std::size_t history = std::min<std::size_t>(at, kWindow);
    joiner.Append(CompressPart(Effort::kMaximum, text.data() + at - history, history,
                               history + 50000, at + 50000 == text.size()));
  }
  BitStream joined;
  joined.bits = joiner.bits();
  joined.bytes = joiner.Finish();
  Update(state, joined);
  XXH128_hash_t h = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                static_cast<unsigned long long>(h.low64));
  EXPECT_STREQ(hex, kEngineOutputDigest) << "the engine's output changed: bump kEngineVersion and "
                                            "set kEngineOutputDigest to this digest";
}

}  // namespace
}  // namespace archive
