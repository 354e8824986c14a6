// The race HUD's mini map of a track: a 64 x 64 picture of the world box,
// u = (x - min x) / (max x - min x), v = 1 - (y - min y) / (max y - min y),
// with the computer riders' path drawn over the ground, so the racers' dots
// fall on the line.
#pragma once

#include "tools/AiTrackWriter.h"
#include "tools/BmpWriter.h"
#include "tools/gendemo/DemoCanvas.h"

namespace tools {

inline constexpr uint32_t kDemoMapSize = 64;

struct DemoMapBox {
    float minX, minY, maxX, maxY;
};

// Every node joined to the first node it links to, in `line` three pixels
// wide (centred on the point's pixel), on `ground`.
BmpPicture DemoPathMap(const AiTrackDesc& path, const DemoMapBox& box, DemoRgb ground, DemoRgb line);
// The map pixel of a world point (column, row), for tests and the drawing alike.
void DemoMapPixel(const DemoMapBox& box, float x, float y, int* column, int* row);

}  // namespace tools
