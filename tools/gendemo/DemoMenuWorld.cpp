#include "tools/gendemo/DemoMenuWorld.h"

#include <cmath>

#include "tools/PhysWriter.h"
#include "tools/TerrainWriter.h"
#include "tools/WorldWriter.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGateHalfWidth = 25.0f;
constexpr uint32_t kSurfaceMap = 64;

}  // namespace

float MenuWorldHeight(float x, float y) {
    // Low rollers, so the suspension and the rider have something to show.
    return 2.5f * std::sin(x / 45.0f) * std::cos(y / 60.0f) + 1.5f * std::sin((x + y) / 90.0f);
}

AiTrackDesc MenuWorldPath() {
    AiTrackDesc d;
    d.startNode = 0;
    for (int32_t i = 0; i < kMenuLoopNodes; ++i) {
        // Counter-clockwise seen from above.
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(kMenuLoopNodes);
        const float cx = std::cos(a), cy = std::sin(a);
        AiNodeDesc n;
        const float x = kMenuLoopCentre + kMenuLoopRadius * cx, y = kMenuLoopCentre + kMenuLoopRadius * cy;
        n.target[0] = x, n.target[1] = y, n.target[2] = MenuWorldHeight(x, y);
        // The gate runs across the loop, inner end A, outer end B.
        for (int k = 0; k < 2; ++k) {
            const float r = kMenuLoopRadius + (k == 0 ? -kGateHalfWidth : kGateHalfWidth);
            float* g = k == 0 ? n.gateA : n.gateB;
            g[0] = kMenuLoopCentre + r * cx, g[1] = kMenuLoopCentre + r * cy;
            g[2] = MenuWorldHeight(g[0], g[1]);
        }
        n.radius = 20.0f;
        n.sequence = static_cast<uint8_t>(i);
        n.links = {(i + 1) % kMenuLoopNodes};
        d.nodes.push_back(n);
    }
    return d;
}

std::vector<uint8_t> BuildMenuWorld() {
    const WorldBox box = {kMenuWorldMin, kMenuWorldMin, -100.0f, kMenuWorldMax, kMenuWorldMax, 400.0f};
    const TerrainDesc terrain = MakeTerrainDesc(box, 12, 12, 16, 16, MenuWorldHeight);
    PhysDesc phys;
    phys.surfaceWidth = phys.surfaceHeight = kSurfaceMap;
    phys.surface.assign(static_cast<size_t>(kSurfaceMap) * kSurfaceMap, 0);
    return WriteWorldFile({
        {"XZED", WorldBoundsBody(box)},
        {"SLND", TerrainBody(terrain)},
        {"PHYS", PhysBody(phys)},
        {"AITK", AiTrackBody(MenuWorldPath())},
    });
}

}  // namespace tools
