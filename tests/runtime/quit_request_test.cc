/*
 * Follows a quit request between the event flag and a held state, both shared by the tests:
 * HoldQuitRequest moves it out of the flag, FinishStepBeforeQuit puts it back after the step, and
 * StepBoundary or TakeQuitRequest uses it up.
 */
#include "src/runtime/quit_request.h"

#include <gtest/gtest.h>

#include "platform/console/events.h"
#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"
#include "src/runtime/step.h"

namespace klampakt {
namespace {

bool Posted() { return (console::PendingEvents() & console::kQuitRequested) != 0; }

TEST(QuitRequestTest, HeldAtThePromptThenEndsTheProgramAfterItsStep) {
  console::PostEvent(console::kQuitRequested);
  HoldQuitRequest();
  EXPECT_FALSE(Posted());
  EXPECT_NO_THROW(StepBoundary());  // the prompt goes on waiting

  Screen screen;
  // The request goes back only once the lambda has returned; any earlier, the boundary inside
  // Locate would throw and the cursor would not reach row 5.
  FinishStepBeforeQuit([&] { screen.Locate(5, 7); });  // a boundary inside
  EXPECT_EQ(screen.row(), 5);
  EXPECT_TRUE(Posted());
  EXPECT_THROW(StepBoundary(), ProgramEnd);
  EXPECT_FALSE(Posted());
  EXPECT_NO_THROW(StepBoundary());  // program end's own steps go on
}

TEST(QuitRequestTest, TakenOnceWhetherPendingOrHeld) {
  console::PostEvent(console::kQuitRequested);
  EXPECT_TRUE(TakeQuitRequest());
  EXPECT_FALSE(TakeQuitRequest());
  console::PostEvent(console::kQuitRequested);
  HoldQuitRequest();
  EXPECT_TRUE(TakeQuitRequest());
  EXPECT_FALSE(TakeQuitRequest());

  bool ran = false;
  FinishStepBeforeQuit([&] { ran = true; });  // nothing to put back
  EXPECT_TRUE(ran);
  EXPECT_FALSE(Posted());
}

}  // namespace
}  // namespace klampakt
