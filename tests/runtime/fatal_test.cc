/*
 * Checks the error messages by number, the location a fatal error carries, and what StepBoundary
 * does with pending console events. A location is a segment computed from the source file's name
 * and an offset taken from the line, so the same place reports the same pair each time. Events and
 * the frame hook are global, and the step tests clear what they set.
 */
#include "src/runtime/fatal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/console/events.h"
#include "src/runtime/step.h"

namespace klampakt {
namespace {

TEST(FatalTest, Messages) {
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const auto& [number, message] : cases) {
    EXPECT_EQ(ErrorMessage(static_cast<ErrorCode>(number)), message) << number;
  }
}

// The default argument is evaluated where RaiseAt is called, so the location is the caller's line.
// Passing it on matters: otherwise each error would carry the line of the RaiseFatal call below.
FatalError RaiseAt(ErrorCode code, std::source_location site = std::source_location::current()) {
  try {
    RaiseFatal(code, site);
  } catch (const FatalError& e) {
    return e;
  }
  return {};
}

// The offsets are counted from the line that sets `line`, so adding or removing a line between
// there and the call in the loop changes the expected numbers.
TEST(FatalTest, EachRaisingPlaceHasItsOwnFixedLocation) {
  const unsigned line = std::source_location::current().line();
  const FatalError first = RaiseAt(ErrorCode::kDiskFull);
  const FatalError second = RaiseAt(ErrorCode::kDiskFull);
  EXPECT_EQ(first.code, ErrorCode::kDiskFull);
  EXPECT_EQ(first.location.segment, SegmentOf("tests/runtime/fatal_test.cc"));
  EXPECT_EQ(first.location.offset, line + 1);
  EXPECT_EQ(second.location.segment, first.location.segment);
  EXPECT_EQ(second.location.offset, line + 2);
  for (int i = 0; i < 2; ++i) {
    const FatalError again = RaiseAt(ErrorCode::kOverflow);
    EXPECT_EQ(again.location.offset, line + 9);
  }
}

// Sites in two files of the same line must still differ, so no two source
// files of the program may share a segment.
TEST(FatalTest, SourceFilesHaveDistinctSegments) {
  const std::string root = KLAMPAKT_TREE;
  std::map<std::uint16_t, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/src")) {
    const auto ext = entry.path().extension();
    if (ext != ".cc" && ext != ".h") continue;
    // The name is relative to the tree and uses forward slashes, the form SegmentOf is given
    // above.
    const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
    // emplace keeps the earlier entry on a clash, so the message can name both files.
    const auto [it, inserted] = seen.emplace(SegmentOf(name), name);
    EXPECT_TRUE(inserted) << name << " and " << it->second;
  }
  // A walk that found no sources would otherwise pass without comparing anything.
  EXPECT_GT(seen.size(), 5u);
}

int g_frames = 0;
void CountFrame() { ++g_frames; }

TEST(StepTest, QuitRequestEndsTheProgramOnce) {
  console::PostEvent(console::kQuitRequested | console::kFrameDue);
  EXPECT_THROW(StepBoundary(), ProgramEnd);
  EXPECT_EQ(console::PendingEvents() & console::kQuitRequested, 0u);
  EXPECT_NO_THROW(StepBoundary());  // program end's own steps go on
  // The frame event posted with the quit request may still be pending and must not reach the next
  // test.
  console::ClearEvent(~0u);
}

// The first step consumes the event, so the second draws nothing. Without a hook the event is
// consumed all the same.
TEST(StepTest, DueFrameIsDrawnOnce) {
  g_frames = 0;
  SetFrameHook(&CountFrame);
  console::PostEvent(console::kFrameDue);
  StepBoundary();
  StepBoundary();
  EXPECT_EQ(g_frames, 1);
  EXPECT_EQ(console::PendingEvents(), 0u);
  SetFrameHook(nullptr);
  console::PostEvent(console::kFrameDue);
  EXPECT_NO_THROW(StepBoundary());
  EXPECT_EQ(console::PendingEvents(), 0u);
}

}  // namespace
}  // namespace klampakt
