/*
 * Builds a whole world file from a few numbers. BuildFlatWorld samples FlatWorldHeight into a
 * terrain, paints a square surface map row by row and writes both with the bounds. The terrain
 * sampler is a plain function, so the description reaches it through sDesc, which is set only
 * while MakeTerrainDesc runs.
 */
#include "tools/FlatWorld.h"

#include "tools/PhysWriter.h"
#include "tools/TerrainWriter.h"

namespace tools {

namespace {

const FlatWorldDesc* sDesc = nullptr;

float SampledHeight(float x, float y) { return FlatWorldHeight(*sDesc, x, y); }

}  // namespace

float FlatWorldHeight(const FlatWorldDesc& d, float, float y) {
    // Half open: by default y = 430 gives 6 and y = 460 is back at 0. A zero length matches no y,
    // so nothing is divided by it.
    if (d.kicker && y >= d.kickerY && y < d.kickerY + d.kickerLength)
        return d.height + d.kickerHeight * (y - d.kickerY) / d.kickerLength;
    return d.height;
}

std::vector<uint8_t> BuildFlatWorld(const FlatWorldDesc& d) {
    sDesc = &d;
    // Cells of about 15 units, so a kicker keeps its shape through the spline.
    TerrainDesc terrain = MakeTerrainDesc(d.box, 16, 16, 16, 16, SampledHeight);
    sDesc = nullptr;

    PhysDesc phys;
    phys.surfaceWidth = phys.surfaceHeight = d.mapSize;
    phys.surface.assign(static_cast<size_t>(d.mapSize) * d.mapSize, d.surface);
    const float step = (d.box.maxY - d.box.minY) / static_cast<float>(d.mapSize);
    for (uint32_t j = 0; j < d.mapSize; ++j) {
        // Rows are tested at their centres, -1992.1875 for row 0 by default; where bands overlap,
        // the later one wins.
        const float y = d.box.minY + (static_cast<float>(j) + 0.5f) * step;
        for (const SurfaceBand& b : d.bands) {
            if (y >= b.minY && y < b.maxY)
                for (uint32_t i = 0; i < d.mapSize; ++i) phys.surface[static_cast<size_t>(j) * d.mapSize + i] = b.id;
        }
    }
    return WriteWorldFile({
        {"XZED", WorldBoundsBody(d.box)},
        {"SLND", TerrainBody(terrain)},
        {"PHYS", PhysBody(phys)},
    });
}

}  // namespace tools
