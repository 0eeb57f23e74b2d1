// The option dialogs of the data steps.
#include "shell/dialogs/assistant.h"

namespace kx::shell {

void RegisterDataDialogs(AssistantRegistry&) {}

}  // namespace kx::shell
