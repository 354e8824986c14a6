// Writes the AI track chunk ("AITK" body) in either layout: the nodes with
// their links and, in the current layout, the track-area map.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct AiNodeDesc {
    float target[3] = {0, 0, 0};
    std::vector<int32_t> links;  // node indices, the next node on the path first
    float gateA[3] = {0, 0, 0};
    float gateB[3] = {0, 0, 0};
    float radius = 10;
    uint8_t sequence = 0;
    uint8_t kind = 0;
    uint8_t hint1 = 0, hint2 = 0;
    uint32_t recordLength = 60;  // shorter records leave the tail out
};

struct AiTrackDesc {
    bool currentLayout = true;   // with the version word and the area block
    int32_t startNode = 0;
    std::vector<AiNodeDesc> nodes;
    bool hasArea = false;
    int32_t areaWidth = 0, areaHeight = 0;
    std::vector<uint8_t> areaMap;  // ((W + 7) / 8) x H bytes
};

std::vector<uint8_t> AiTrackBody(const AiTrackDesc& desc);

// Sets or clears the bit of cell (column, row) of a map of the given width.
void SetAreaCell(std::vector<uint8_t>& map, int32_t width, int32_t column, int32_t row, bool on);

}  // namespace tools
