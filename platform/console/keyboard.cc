#include "platform/console/keyboard.h"

namespace console {

Keyboard::Keyboard(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}
Keyboard::~Keyboard() = default;
void Keyboard::ArmQuitKey() {}
Keyboard::Wake Keyboard::WaitForKey(Clock::time_point, Clock::time_point) { return Wake::kTimeout; }
std::optional<TimedKey> Keyboard::PeekKey() { return std::nullopt; }
std::optional<TimedKey> Keyboard::TakeKey() { return std::nullopt; }
void Keyboard::Flush() {}
bool Keyboard::KeyArrivedAfter(Clock::time_point) { return false; }
void Keyboard::ForwardTo(std::function<void(std::string_view)>) {}
void Keyboard::StopForwarding() {}
void Keyboard::Deliver(const Key&, Clock::time_point) {}

}  // namespace console
