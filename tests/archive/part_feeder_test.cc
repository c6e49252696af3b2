#include "platform/pkzip/part_feeder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace klampakt_test {
namespace {

constexpr const char* kMissing = "missing";

struct Input {
  std::string name;  // kMissing: a file that is not there
  std::string data;
};

// Hands the inputs out as jobs, counting how many were asked for.
archive::PartFeeder::JobSource JobsOf(const std::vector<Input>& inputs, std::size_t* asked) {
  return [&inputs, asked](archive::PartJob* job) {
    if (*asked == inputs.size()) return false;
    const Input& in = inputs[(*asked)++];
    *job = {in.name, in.data.size()};
    return true;
  };
}

// Tiny files, one missing among them, and one of three parts: each part
// comes back in order with its own CRC and length, and the missing file's
// error stays its own, whatever group its neighbours shared.
TEST(PartFeeder, GivesEachPartInOrderWithItsOwnResult) {
  ScopedTempDir dir;
  std::vector<Input> inputs;
  for (std::size_t i = 0; i < 300; ++i)
    inputs.push_back({"f" + std::to_string(i), std::string(i, static_cast<char>('a' + i % 26))});
  inputs[150].name = kMissing;
  std::string large;
  for (int i = 0; large.size() < 2 * archive::kPartSize + 1000; ++i)
    large += std::to_string(i * 7919);
  inputs.insert(inputs.begin() + 200, Input{"large", large});
  for (const Input& in : inputs)
    if (in.name != kMissing) WriteHostFile(in.name, in.data);

  for (archive::Effort effort : {archive::Effort::kStore, archive::Effort::kSuperFast}) {
    archive::ThreadPool pool(3);
    std::size_t asked = 0;
    archive::PartFeeder feeder(&pool, effort, dir.path() + "/", JobsOf(inputs, &asked),
                               6 * archive::kPartSize);
    for (const Input& in : inputs) {
      SCOPED_TRACE(in.name);
      std::uint32_t crc = 0;
      std::size_t length = 0;
      for (std::uint64_t p = archive::PartCount(in.data.size()); p > 0; --p) {
        archive::PartResult r = feeder.Next();
        ASSERT_EQ(r.status.ok(), in.name != kMissing) << r.status.message();
        if (!r.status.ok()) continue;
        crc = static_cast<std::uint32_t>(crc32_combine(crc, r.crc, static_cast<z_off_t>(r.length)));
        length += r.length;
        EXPECT_EQ(r.stream.bits == 0, effort == archive::Effort::kStore);
      }
      if (in.name == kMissing) continue;
      EXPECT_EQ(length, in.data.size());
      EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(in.data.data()),
                           static_cast<uInt>(in.data.size())));
    }
  }
}

// The feeder runs ahead of the writer by at most its bound of bytes (and one
// part), and by a bounded number of parts however small they are.
TEST(PartFeeder, RunsAheadOfTheWriterByABoundedAmount) {
  struct Case {
    const char* what;
    std::size_t files, size, most_ahead;
  };
  const std::uint64_t ahead = 2 * archive::kPartSize;
  const Case kCases[] = {
      {"parts of 300 KiB, by bytes", 20, 300 * 1024, (ahead + archive::kPartSize) / (300 * 1024)},
      {"tiny parts, by count (64 a thread)", 2000, 10, 128},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    std::vector<Input> inputs;
    for (std::size_t i = 0; i < c.files; ++i)
      inputs.push_back({"f" + std::to_string(i), std::string(c.size, 'x')});
    for (const Input& in : inputs) WriteHostFile(in.name, in.data);
    archive::ThreadPool pool(2);
    std::size_t asked = 0;
    archive::PartFeeder feeder(&pool, archive::Effort::kStore, dir.path() + "/",
                               JobsOf(inputs, &asked), ahead);
    feeder.Fill();
    for (std::size_t handed = 0; handed < c.files; ++handed) {
      EXPECT_LE(asked - handed, c.most_ahead);
      ASSERT_TRUE(feeder.Next().status.ok());
    }
    EXPECT_EQ(asked, c.files);
  }
}

}  // namespace
}  // namespace klampakt_test
