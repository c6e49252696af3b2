#include "platform/console/session.h"

namespace console {

std::unique_ptr<Session> Session::Open(const TextDisplay&) { return nullptr; }
Session::~Session() = default;
void Session::Draw() {}
Keyboard::Wake Session::WaitForKey(Clock::time_point, Clock::time_point) { return Keyboard::Wake::kTimeout; }
void Session::Finish(int, int) {}
bool HasTerminal() { return false; }

}  // namespace console
