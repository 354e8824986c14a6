// The patch dialog drawn with GTK 3. Available() is false when GTK cannot
// reach a display.
#pragma once

#include <memory>

#include "os/PatchDialogView.h"

namespace os {

std::unique_ptr<PatchDialogView> CreateGtkPatchDialogView();

}  // namespace os
