/*
 * Draws a path by stamping small squares along the segments between linked nodes, passing every
 * point through one shared world-to-pixel mapping.
 */
#include "tools/gendemo/DemoTrackMap.h"

#include <cmath>

namespace tools {

void DemoMapPixel(const DemoMapBox& box, float x, float y, int* column, int* row) {
    // Outside the box (or not a number) is held to its edge.
    auto cell = [](float f) {
        const float n = static_cast<float>(kDemoMapSize);
        // Negated so that NaN, which fails every comparison, also lands on 0 instead of reaching
        // the cast.
        if (!(f * n >= 0.0f)) return 0;
        // A fraction of 0.5 gives 32; 1.0 would give 64 and is held to 63.
        return f * n >= n ? static_cast<int>(kDemoMapSize) - 1 : static_cast<int>(f * n);
    };
    *column = cell((x - box.minX) / (box.maxX - box.minX));
    *row = cell(1.0f - (y - box.minY) / (box.maxY - box.minY));
}

BmpPicture DemoPathMap(const AiTrackDesc& path, const DemoMapBox& box, DemoRgb ground, DemoRgb line) {
    DemoCanvas c(kDemoMapSize, kDemoMapSize, ground);
    // A darker rim marks the map's edge on the HUD.
    const DemoRgb rim = {static_cast<uint8_t>(ground.r / 2), static_cast<uint8_t>(ground.g / 2),
                         static_cast<uint8_t>(ground.b / 2)};
    const int n = static_cast<int>(kDemoMapSize);
    c.Rect(0, 0, n, 1, rim), c.Rect(0, n - 1, n, n, rim), c.Rect(0, 0, 1, n, rim), c.Rect(n - 1, 0, n, n, rim);
    for (const AiNodeDesc& node : path.nodes) {
        if (node.links.empty()) continue;
        // A negative index wraps to a huge size_t, so the one range check rejects it too.
        const auto next = static_cast<size_t>(node.links.front());
        if (next >= path.nodes.size()) continue;
        const AiNodeDesc& to = path.nodes[next];
        const float dx = to.target[0] - node.target[0], dy = to.target[1] - node.target[1];
        // Steps stay under a quarter of a pixel's width: in a 4200-wide box, 100 units make 1 + 6
        // = 7. The leading 1 prevents division by zero for coincident nodes.
        const int steps = 1 + static_cast<int>(std::hypot(dx, dy) / ((box.maxX - box.minX) / (4.0f * n)));
        for (int k = 0; k <= steps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps);
            int column, row;
            DemoMapPixel(box, node.target[0] + dx * t, node.target[1] + dy * t, &column, &row);
            c.Rect(column - 1, row - 1, column + 2, row + 2, line);
        }
    }
    return c.Picture();
}

}  // namespace tools
