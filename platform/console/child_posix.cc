#include "platform/console/child.h"

#include <cerrno>

namespace console {

int Child::Start(const ChildSpec&, std::unique_ptr<Child>*) { return ENOSYS; }
Child::~Child() = default;
void Child::SendInput(std::string_view) {}
int Child::Run(const std::function<void(std::string_view)>&, const std::function<void()>&) { return 0; }

}  // namespace console
