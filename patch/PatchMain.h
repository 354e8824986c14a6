// The patch program from start to end, on the services it is handed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "os/FileReplace.h"
#include "os/OpticalMedia.h"
#include "os/PatchDialogView.h"
#include "os/Registry.h"

namespace patch {

struct PatchServices {
    os::Registry& registry;
    os::OpticalMedia& media;
    os::FileSystem& files;
    os::PatchDialogView& view;
    std::span<const uint8_t> payload;
    std::optional<uint32_t> oldSum;
};

// 0 when the dialog ran; 1 when there was nothing to run it with (no payload,
// no display).
int PatchMain(PatchServices& services);

}  // namespace patch
