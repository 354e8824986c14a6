// The real 3D display device: OpenGL 3.3 core through libepoxy on an SDL window.
// It draws into a framebuffer object at the mode's size and shows it scaled,
// keeping the aspect, in the window (full screen on the desktop's own mode).
#pragma once

#include "os/RenderDevice.h"

#include <memory>

namespace os {

struct GlRenderDeviceOptions {
    // False: presents never wait for the vertical blank, whatever the caller asks
    // (benchmarks and tests).
    bool allowVsync = true;
};

std::unique_ptr<RenderDevice> CreateGlRenderDevice(const GlRenderDeviceOptions& options = {});

}  // namespace os
