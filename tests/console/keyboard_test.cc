#include "platform/console/keyboard.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/console/events.h"

namespace console {
namespace {

using namespace std::chrono_literals;

// A keyboard reading the far end of a raw pseudo-terminal, as it reads the
// user's terminal.
class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearEvent(kQuitRequested);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw;
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    keyboard_ = std::make_unique<Keyboard>(slave_, -1);
  }
  void TearDown() override {
    keyboard_.reset();
    close(master_);
    close(slave_);
    ClearEvent(kQuitRequested);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Deadlines here guard against a hang; a loaded machine can be slow.
  Keyboard::Wake Wait() { return keyboard_->WaitForKey(Clock::now() + 60s); }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<Keyboard> keyboard_;
};

TEST_F(KeyboardTest, ArmedF10IsAQuitRequestNotAKey) {
  Type("\x1b[21~");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  EXPECT_TRUE(keyboard_->TakeKey()->key.IsPlainF10());  // not armed yet: an ordinary key
  keyboard_->ArmQuitKey();
  Type("\x1b[21~");
  EXPECT_EQ(Wait(), Keyboard::Wake::kQuit);
  EXPECT_FALSE(keyboard_->PeekKey());
  // Shift+F10 is another key.
  ClearEvent(kQuitRequested);
  Type("\x1b[21;2~");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  EXPECT_EQ(keyboard_->TakeKey()->key, (Key{KeyCode::kF10, 0, kShift}));
  EXPECT_EQ(PendingEvents() & kQuitRequested, 0u);
}

TEST_F(KeyboardTest, LoneEscArrivesAfterItsTimeout) {
  const auto before = Clock::now();
  Type("\x1b");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  const TimedKey key = *keyboard_->TakeKey();
  EXPECT_EQ(key.key.code, KeyCode::kEscape);
  EXPECT_GE(key.at - before, KeyDecoder::kEscapeTimeout);
}

TEST_F(KeyboardTest, BufferKeepsOrderAndArrivalTimes) {
  Type("ab");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  std::this_thread::sleep_for(20ms);
  const auto mark = Clock::now();
  EXPECT_FALSE(keyboard_->KeyArrivedAfter(mark));
  // A wait for keys newer than the mark does not end on the old ones.
  EXPECT_EQ(keyboard_->WaitForKey(Clock::now() + 60ms, mark), Keyboard::Wake::kTimeout);
  Type("c");
  EXPECT_EQ(keyboard_->WaitForKey(Clock::now() + 60s, mark), Keyboard::Wake::kKey);
  EXPECT_TRUE(keyboard_->KeyArrivedAfter(mark));
  std::string typed;
  while (auto k = keyboard_->TakeKey()) typed += static_cast<char>(k->key.ch);
  EXPECT_EQ(typed, "abc");
  Type("d");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  keyboard_->Flush();
  EXPECT_FALSE(keyboard_->PeekKey());
}

// While a command runs only its interrupts reach it; the rest, F10
// included, waits in the buffer as ordinary keys for the next reader.
TEST_F(KeyboardTest, DuringACommandKeysWaitAndInterruptsGoToIt) {
  keyboard_->ArmQuitKey();
  std::mutex mu;
  std::string sent;
  keyboard_->BeginCommand([&](std::string_view bytes) {
    std::lock_guard lock(mu);
    sent += bytes;
  });
  Type(
      "a\x1b[21~\x03"
      "b\x1c");
  for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
    {
      std::lock_guard lock(mu);
      if (sent.size() == 2) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  keyboard_->EndCommand();
  EXPECT_EQ(sent, "\x03\x1c");
  EXPECT_EQ(PendingEvents() & kQuitRequested, 0u) << "F10 left no quit request";
  std::vector<Key> buffered;
  while (auto k = keyboard_->TakeKey()) buffered.push_back(k->key);
  EXPECT_EQ(buffered,
            (std::vector<Key>{{KeyCode::kChar, 'a'}, {KeyCode::kF10}, {KeyCode::kChar, 'b'}}));
  // After the command F10 is the quit key again, and Ctrl+C a key.
  Type("\x1b[21~");
  EXPECT_EQ(Wait(), Keyboard::Wake::kQuit);
  ClearEvent(kQuitRequested);
  Type("\x03");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  EXPECT_EQ(keyboard_->TakeKey()->key.code, KeyCode::kCtrlC);
  std::lock_guard lock(mu);
  EXPECT_EQ(sent.size(), 2u);
}

// A prompt waiting for a key must not outlive a terminal that hung up.
TEST_F(KeyboardTest, WaitsEndWhenTheTerminalIsGone) {
  Type("a");
  ASSERT_EQ(Wait(), Keyboard::Wake::kKey);
  close(master_);
  master_ = -1;
  const auto before = Clock::now();
  EXPECT_EQ(keyboard_->WaitForKey(Clock::now() + 120s, Clock::now()), Keyboard::Wake::kGone);
  EXPECT_LT(Clock::now() - before, 60s) << "ended by the hang-up, not the deadline";
  EXPECT_EQ(Wait(), Keyboard::Wake::kKey) << "a key already typed is still there";
  EXPECT_EQ(keyboard_->TakeKey()->key.ch, 'a');
}

}  // namespace
}  // namespace console
