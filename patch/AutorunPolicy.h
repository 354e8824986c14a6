// Drive autorun is switched off while the patch runs (a disc put in the drive
// would otherwise start its own program over the patch) and put back at exit.
// The value as it was is kept in the patch's own key first, so a run that
// dies leaves it to be put back by the next one.
#pragma once

#include "os/Registry.h"

namespace patch {

struct AutorunPolicy {
    bool changed = false;
    os::RegistryValue original;
};

// Puts back a value that a run which did not end left in the patch's key.
void RestoreLeftoverAutorunPolicy(os::Registry& registry);

// Saves the value and writes "off" in its place, with the type it had. Only
// a number or 4 bytes of binary is changed; an absent value stays absent.
void DisableAutorun(AutorunPolicy& policy, os::Registry& registry);

// Writes the saved value back; nothing when nothing was changed.
void RestoreAutorunPolicy(AutorunPolicy& policy, os::Registry& registry);

}  // namespace patch
