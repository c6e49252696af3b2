#include "tests/e2e/harness/pty_terminal.h"

#include <stdexcept>

namespace e2e {

std::vector<std::string> BaseEnvironment() { return {}; }
std::string BinPath(std::string_view name) { return std::string(name); }
std::string LibexecPath(std::string_view name) { return std::string(name); }
bool SameTermios(const termios&, const termios&) { return true; }
PtyTerminal::PtyTerminal(const Launch&) { throw std::runtime_error("not yet"); }
PtyTerminal::~PtyTerminal() = default;
void PtyTerminal::Send(std::string_view) {}
void PtyTerminal::Pump(milliseconds) {}
bool PtyTerminal::WaitForText(int, int, std::string_view, milliseconds) { return false; }
std::optional<int> PtyTerminal::WaitForExit(milliseconds) { return std::nullopt; }
ScreenCell PtyTerminal::Cell(int, int) const { return {}; }
std::string PtyTerminal::Text(int, int, int) const { return {}; }
std::string PtyTerminal::Dump() const { return {}; }
int PtyTerminal::CursorRow() const { return 1; }
int PtyTerminal::CursorCol() const { return 1; }
termios PtyTerminal::CurrentTermios() const { return initial_; }
void PtyTerminal::SetProp(int, int) {}

}  // namespace e2e
