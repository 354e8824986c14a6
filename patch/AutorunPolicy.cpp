/*
 * Turns autorun off by overwriting a policy value in the registry and puts the old value back
 * later. The old value is first stored under the patch's own key, so if the program ends before
 * RestoreAutorunPolicy, RestoreLeftoverAutorunPolicy can do it at the next start. That has to run
 * before DisableAutorun, which would otherwise save the switched-off value over the original.
 */
#include "patch/AutorunPolicy.h"

#include "patch/PatchTexts.h"

namespace patch {

namespace {

bool IsPolicyValue(const os::RegistryValue& v) {
    return (v.type == os::RegistryValueType::Number || v.type == os::RegistryValueType::Binary) && v.data.size() == 4;
}

os::RegistryValue Off(const os::RegistryValue& like) {
    os::RegistryValue off = like;
    // The low byte comes first and the type is kept from the value being replaced.
    off.data = {static_cast<uint8_t>(PATCH_POLICY_OFF), 0, 0, 0};
    return off;
}

}  // namespace

void RestoreLeftoverAutorunPolicy(os::Registry& registry) {
    os::RegistryValue saved;
    if (registry.ReadValue(PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE, saved) != os::RegistryStatus::Ok) return;
    // A saved value of the wrong shape is just deleted; after a failed write it stays for another
    // try.
    if (IsPolicyValue(saved) && !registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, saved)) return;
    registry.DeleteValue(PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE);
}

void DisableAutorun(AutorunPolicy& policy, os::Registry& registry) {
    policy.changed = false;
    os::RegistryValue current;
    if (registry.ReadValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, current) != os::RegistryStatus::Ok) return;
    if (!IsPolicyValue(current)) return;
    if (!registry.WriteValue(PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE, current)) return;
    if (!registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, Off(current))) {
        registry.DeleteValue(PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE);
        return;
    }
    policy.original = current;
    policy.changed = true;
}

void RestoreAutorunPolicy(AutorunPolicy& policy, os::Registry& registry) {
    if (!policy.changed) return;
    // When the write fails the saved copy stays for the next start.
    if (!registry.WriteValue(PATCH_POLICY_KEY, PATCH_POLICY_VALUE, policy.original)) return;
    registry.DeleteValue(PATCH_OWN_KEY, PATCH_SAVED_POLICY_VALUE);
    policy.changed = false;
}

}  // namespace patch
