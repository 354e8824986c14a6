/*
 * Keeps one intensity per light pointer in a table searched from the front; setting a known light
 * overwrites its entry.
 */
#include "sim/LightStandIns.h"

#include <vector>

namespace {

struct Kept {
    const SceneObject* light;
    float intensity;
};
std::vector<Kept>& Table() {
    static std::vector<Kept> table;
    return table;
}

}  // namespace

void SetLightIntensity(SceneObject* light, float intensity) {
    for (Kept& k : Table())
        if (k.light == light) {
            k.intensity = intensity;
            return;
        }
    Table().push_back({light, intensity});
}

float GetLightIntensity(const SceneObject* light) {
    for (const Kept& k : Table())
        if (k.light == light) return k.intensity;
    return 1.0f;
}

// Entries go by address, so until this runs a new object at an old address reads the old
// intensity.
void ForgetLightIntensities() { Table().clear(); }
