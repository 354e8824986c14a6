// The set-up dialog drawn with GTK 3. Available() is false when GTK cannot
// reach a display.
#pragma once

#include <memory>

#include "os/SetupDialogView.h"

namespace os {

// autoOkMs above 0 presses OK by itself after that many milliseconds (for
// unattended runs and screenshots).
std::unique_ptr<SetupDialogView> CreateGtkSetupDialogView(int autoOkMs = 0);

}  // namespace os
