#include "src/runtime/command.h"

#include <cerrno>
#include <memory>

#include "platform/console/child.h"
#include "platform/console/events.h"
#include "platform/console/host.h"
#include "platform/console/keyboard.h"
#include "platform/console/session.h"
#include "platform/dos/dos.h"
#include "src/runtime/console.h"
#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"
#include "src/runtime/step.h"

namespace klampakt {
namespace {

constexpr std::size_t kMaxCommandLength = 124;
constexpr std::string_view kComspec = "COMSPEC=";
constexpr std::string_view kBootShell = "C:\\COMMAND.COM";

// The boot drive's shell is ours unless the host really holds one there.
std::string BundledInterpreter() { return console::CompanionDirectory() + "/command"; }

// Where the interpreter lives on the host; empty when its name cannot lead
// to a program.
std::string HostInterpreter(const std::string& dos_path) {
  dos::DosName name;
  dos::Resolved resolved;
  if (!dos::Canonicalize(dos_path, dos::Wildcards::kRefuse, &name).ok()) return {};
  if (!dos::Resolve(name, &resolved).ok()) return {};
  if (name.canonical == kBootShell && !resolved.exists) return BundledInterpreter();
  return resolved.host_path;
}

// While the command runs, Ctrl+C and Ctrl+Break reach its terminal, so that
// it can be interrupted; every other key (F10 an ordinary one) waits in the
// keyboard buffer for the prompt or the pause that reads keys next, since no
// command reads the keyboard. However the run ends.
class CommandKeys {
 public:
  explicit CommandKeys(console::Child& child) : keyboard_(TheKeyboard()) {
    if (keyboard_)
      keyboard_->BeginCommand([&child](std::string_view bytes) { child.SendInput(bytes); });
  }
  ~CommandKeys() {
    if (keyboard_) keyboard_->EndCommand();
  }
  CommandKeys(const CommandKeys&) = delete;
  CommandKeys& operator=(const CommandKeys&) = delete;

 private:
  console::Keyboard* keyboard_;
};

}  // namespace

std::string InterpreterPath(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    if (entry.starts_with(kComspec)) return entry.substr(kComspec.size());
  }
  return "\\COMMAND.COM";
}

void RunCommand(std::string_view command_text, std::source_location site) {
  StepBoundary();
  if (command_text.size() > kMaxCommandLength) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);

  std::vector<std::string> environment = console::EnvironmentEntries();
  const std::string host_path = HostInterpreter(InterpreterPath(environment));
  if (host_path.empty()) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
  console::ChildSpec spec{
      host_path, {host_path, "/C", std::string(command_text)}, std::move(environment), !Headless()};

  Screen& s = TheScreen();
  s.display().cursor = console::CursorShape::kUnderline;
  PresentScreen();
  std::unique_ptr<console::Child> child;
  if (int err = console::Child::Start(spec, &child); err != 0) {
    s.display().cursor = console::CursorShape::kHidden;
    // The report itself stays as it is; the user still learns where we looked.
    if (host_path == BundledInterpreter()) {
      console::NoteOnStandardError("companion programs not found in " +
                                   console::CompanionDirectory());
    }
    RaiseFatal(
        err == ENOMEM || err == EAGAIN ? ErrorCode::kOutOfMemory : ErrorCode::kIllegalFunctionCall,
        site);
  }
  {
    CommandKeys keys(*child);
    child->Run(
        [&s](std::string_view output) {
          s.Teletype(output);
          // A command that writes without pause still shows as it goes.
          if (console::PendingEvents() & console::kFrameDue) PresentScreen();
        },
        [] { PresentScreen(); });
  }
  s.display().cursor = console::CursorShape::kHidden;
  s.TakePrintPositionFromCommand(s.row(), s.col());
  PresentScreen();
}

}  // namespace klampakt
