/*
 * Turns a chunk body into the shared AiTrack state and answers questions about the path, the area
 * map and the start places. Loading parses and checks the nodes in a local vector, so
 * AiTrack.nodes receives just a complete path; damage empties the state. BuildAiTrackIndex then
 * has to run before sequence lookups work, because loading leaves that table empty. The table
 * holds pointers into AiTrack.nodes, so the vector must not change until the index is cleared or
 * rebuilt. The world box and the start grid survive FreeAiTrack.
 */
#include "world/AiTrack.h"
#include "os/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "os/Rand.h"
#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "world/ChunkBody.h"
#include "base/ConfigRecord.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

AiTrackState AiTrack;

namespace {

Vec3 ReadVec3At(const uint8_t* p) { return {ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8)}; }

// Frees before returning, so every failed check in the loaders can return this result directly and
// leave no path behind.
int32_t Reject(const char* why) {
    os::Log(os::LogLevel::Warning, "AI track", "%s; the chunk is left out", why);
    FreeAiTrack();
    return AI_TRACK_E_DAMAGED;
}

// A null argument keeps the box already held and just recomputes the scales, which depend on both
// box and map size. A map 64 cells wide over x from -100 to 100 gives 64 / 200 = 0.32 cells per
// unit. An unused map gets scales of 0, which also avoids dividing by an empty extent.
void TakeBounds(const WorldBoundsRecord* bounds) {
    if (bounds) AiTrack.bounds = *bounds;
    const float ex = AiTrack.bounds.maxX - AiTrack.bounds.minX;
    const float ey = AiTrack.bounds.maxY - AiTrack.bounds.minY;
    // A world box without extent (or none yet) cannot place a map.
    AiTrack.areaInUse = AiTrack.hasArea != 0 && AiTrack.areaWidth > 0 && AiTrack.areaHeight > 0 && ex > 0.0f &&
                        ey > 0.0f && std::isfinite(ex) && std::isfinite(ey);
    AiTrack.scaleX = AiTrack.areaInUse ? static_cast<float>(AiTrack.areaWidth) / ex : 0.0f;
    AiTrack.scaleY = AiTrack.areaInUse ? static_cast<float>(AiTrack.areaHeight) / ey : 0.0f;
}

// The far edge of the box scales to count itself, so 64 of 64 cells becomes 63, and -3 becomes 0.
// The count must be at least 1, which areaInUse ensures for the map.
int32_t ClampCell(int64_t v, int32_t count) {
    if (v < 0) return 0;
    if (v > count - 1) return count - 1;
    return static_cast<int32_t>(v);
}

float Draw01() { return static_cast<float>(os::Rand()) / static_cast<float>(os::RAND_LIMIT); }

// Takes 0.3 of the extent to each side of the middle, edges included: a box from 0 to 1000 accepts
// 200 to 800 on that axis.
bool InsideCentralBox(float x, float y) {
    const WorldBoundsRecord& b = WorldBounds;
    const float cx = (b.minX + b.maxX) * 0.5f, cy = (b.minY + b.maxY) * 0.5f;
    const float hx = 0.3f * (b.maxX - b.minX), hy = 0.3f * (b.maxY - b.minY);
    return x >= cx - hx && x <= cx + hx && y >= cy - hy && y <= cy + hy;
}

}  // namespace

// The box is stored before parsing because the scales are worked out from it at the end. With null
// bounds, the box from an earlier call stays in use.
int32_t LoadAiTrackFromBytes(const uint8_t* body, uint32_t bodySize, const WorldBoundsRecord* bounds) {
    FreeAiTrack();
    if (bounds) AiTrack.bounds = *bounds;
    ByteReader r(body, bodySize);
    const uint32_t first = r.U32();
    // The first word tells the layouts apart: 1000 means a version word with the count after it,
    // and anything else is the count itself. The layout without a version word has no area
    // section.
    const bool current = first == AI_TRACK_LAYOUT_VERSION;
    const int32_t count = current ? r.I32() : static_cast<int32_t>(first);
    const int32_t start = r.I32();
    if (r.Overrun()) return Reject("the chunk is too short for its head");
    // Every node takes at least the 4 bytes of its length word, so this bounds the allocation by
    // the bytes really present. A first word above the signed range turns negative and is refused
    // here too.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > r.Remaining()) return Reject("the node count does not fit");
    if (start < 0) return Reject("the start node index is negative");

    std::vector<AiTrackNode> nodes;
    try {
        nodes.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        FreeAiTrack();
        return AI_TRACK_E_NO_MEMORY;
    }
    int32_t perSequence[AI_TRACK_SEQUENCES] = {};
    for (AiTrackNode& node : nodes) {
        const uint32_t length = r.U32();
        if (length > AI_TRACK_NODE_SIZE) return Reject("a node record is longer than 60 bytes");
        // Records may be shorter than 60 bytes; the zero fill supplies the rest. A record of 52
        // bytes gets sequence, kind and both hints as 0, since those sit at bytes 52 to 55.
        uint8_t rec[AI_TRACK_NODE_SIZE] = {};
        const auto bytes = r.Bytes(length);
        if (r.Overrun()) return Reject("a node record runs past the chunk");
        if (length > 0) std::memcpy(rec, bytes.data(), length);
        node.target = ReadVec3At(rec);
        const int32_t links = ReadI32LE(rec + 12);
        // +16 and +56 held addresses where the nodes were written from.
        node.gateA = ReadVec3At(rec + 20);
        node.gateB = ReadVec3At(rec + 32);
        node.radius = ReadF32LE(rec + 44);
        node.unused = ReadF32LE(rec + 48);
        node.sequence = rec[52];
        node.kind = rec[53];
        node.hint1 = rec[54];
        node.hint2 = rec[55];
        // This has to precede the count below, which uses the sequence as an array index.
        if (node.sequence >= AI_TRACK_SEQUENCES) return Reject("a sequence number is 100 or more");
        if (++perSequence[node.sequence] > AI_TRACK_ALTERNATIVES) return Reject("a sequence has a sixth alternative");
        // The link count comes from the record, but the indices follow it in the stream, so the
        // size is checked against what remains before the resize.
        if (links < 0 || static_cast<uint64_t>(links) * 4 > r.Remaining()) return Reject("a link count does not fit");
        node.links.resize(static_cast<size_t>(links));
        for (int32_t& link : node.links) {
            link = r.I32();
            // Compared with the full count rather than the nodes read so far, because a link may
            // point forward to a later node.
            if (link < 0 || link >= count) return Reject("a link names no node");
        }
    }
    if (current) {
        const uint32_t hasArea = r.U32();
        if (r.Overrun()) return Reject("the area flag is missing");
        if (hasArea != 0) {
            const int32_t w = r.I32();
            const int32_t h = r.I32();
            if (r.Overrun() || w < 0 || h < 0) return Reject("the area map size is damaged");
            // Rows are padded to whole bytes: 10 cells by 4 rows take (10 + 7) / 8 = 2 bytes a
            // row, 8 in all. The 64-bit arithmetic keeps large sizes from wrapping past the check
            // below.
            const uint64_t mapBytes = (static_cast<uint64_t>(w) + 7) / 8 * static_cast<uint64_t>(h);
            if (mapBytes > r.Remaining()) return Reject("the area map runs past the chunk");
            const auto map = r.Bytes(static_cast<size_t>(mapBytes));
            AiTrack.hasArea = hasArea;
            AiTrack.areaWidth = w;
            AiTrack.areaHeight = h;
            AiTrack.areaMap.assign(map.begin(), map.end());
        }
    }
    AiTrack.nodes = std::move(nodes);
    // A start index past the end falls back to the first node. With no nodes it is 0 as well, and
    // GetAiTrackStartNode then returns null.
    AiTrack.startNode = start >= count ? 0 : start;
    TakeBounds(nullptr);
    return 0;
}

int32_t LoadAiTrack(DataStream* stream, uint32_t bodySize, const WorldBoundsRecord* bounds) {
    FreeAiTrack();
    std::vector<uint8_t> body;
    if (!ReadChunkBody(stream, bodySize, &body)) return Reject("the chunk body cannot be read");
    return LoadAiTrackFromBytes(body.data(), bodySize, bounds);
}

// Alternatives of a sequence keep the order of the nodes in the file. Everything is cleared first,
// so calling this again for the same path gives the same table.
void BuildAiTrackIndex(const WorldBoundsRecord* bounds) {
    TakeBounds(bounds);
    for (auto& row : AiTrack.index) {
        for (auto& entry : row) entry = nullptr;
    }
    std::memset(AiTrack.sequenceCount, 0, sizeof AiTrack.sequenceCount);
    AiTrack.maxSequence = 0;
    for (const AiTrackNode& node : AiTrack.nodes) {
        const int32_t s = node.sequence;
        // The reader keeps both limits; a node past them has no place.
        if (s >= AI_TRACK_SEQUENCES || AiTrack.sequenceCount[s] >= AI_TRACK_ALTERNATIVES) continue;
        if (s > AiTrack.maxSequence) AiTrack.maxSequence = s;
        AiTrack.index[s][AiTrack.sequenceCount[s]] = &node;
        // Row 100 mirrors row 0, so looking up the sequence after 99 wraps to the start of the
        // lap. It must use the count before the increment below, so both rows fill the same slot.
        if (s == 0) AiTrack.index[AI_TRACK_SEQUENCES][AiTrack.sequenceCount[0]] = &node;
        ++AiTrack.sequenceCount[s];
    }
    // With no nodes maxSequence is 0, and the loop below would report sequence 0 as a gap.
    if (AiTrack.nodes.empty()) return;
    for (int32_t s = 0; s <= AiTrack.maxSequence; ++s) {
        if (AiTrack.sequenceCount[s] == 0) os::Log(os::LogLevel::Error, "AI track", "no node has sequence %d", s);
    }
}

void FreeAiTrack() {
    AiTrack.nodes.clear();
    AiTrack.nodes.shrink_to_fit();
    AiTrack.areaMap.clear();
    AiTrack.areaMap.shrink_to_fit();
    AiTrack.startNode = 0;
    AiTrack.areaWidth = 0;
    AiTrack.areaHeight = 0;
    AiTrack.hasArea = 0;
    AiTrack.areaInUse = false;
    AiTrack.scaleX = AiTrack.scaleY = 0.0f;
    // The index points into the nodes just freed.
    for (auto& row : AiTrack.index) {
        for (auto& entry : row) entry = nullptr;
    }
    std::memset(AiTrack.sequenceCount, 0, sizeof AiTrack.sequenceCount);
    AiTrack.maxSequence = 0;
}

int32_t GetAiTrackNodeCount() { return static_cast<int32_t>(AiTrack.nodes.size()); }

const AiTrackNode* GetAiTrackStartNode() { return GetAiTrackNodeAt(AiTrack.startNode); }

int32_t GetAiTrackMaxSequence() { return AiTrack.maxSequence; }

// The table has 101 rows but sequenceCount has 100 entries, so 100 is mapped to 0 before the range
// check.
int32_t GetAiTrackAlternativeCount(int32_t sequence) {
    if (sequence == AI_TRACK_SEQUENCES) sequence = 0;
    if (sequence < 0 || sequence >= AI_TRACK_SEQUENCES) return 0;
    return AiTrack.sequenceCount[sequence];
}

const AiTrackNode* GetAiTrackNode(int32_t sequence, int32_t alternative) {
    if (sequence < 0 || sequence > AI_TRACK_SEQUENCES || alternative < 0 || alternative >= AI_TRACK_ALTERNATIVES)
        return nullptr;
    return AiTrack.index[sequence][alternative];
}

const AiTrackNode* GetAiTrackNodeAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= AiTrack.nodes.size()) return nullptr;
    return &AiTrack.nodes[static_cast<size_t>(index)];
}

// Nodes lie in one contiguous array, so a pointer within it gives its index by subtraction.
int32_t GetAiTrackNodeIndex(const AiTrackNode* node) {
    if (!node || AiTrack.nodes.empty() || node < AiTrack.nodes.data() || node >= AiTrack.nodes.data() + AiTrack.nodes.size())
        return -1;
    return static_cast<int32_t>(node - AiTrack.nodes.data());
}

// Membership is tested first, so links is read just for a node inside the loaded array.
const AiTrackNode* GetAiTrackLink(const AiTrackNode* node, int32_t k) {
    if (GetAiTrackNodeIndex(node) < 0 || k < 0 || static_cast<size_t>(k) >= node->links.size()) return nullptr;
    return GetAiTrackNodeAt(node->links[static_cast<size_t>(k)]);
}

// Without a usable map every point counts as inside. Points beyond the box take the nearest edge
// cell.
int32_t IsInsideTrackArea(float x, float y) {
    if (!AiTrack.areaInUse) return 1;
    const int32_t c = ClampCell(FloatToInt((x - AiTrack.bounds.minX) * AiTrack.scaleX), AiTrack.areaWidth);
    const int32_t r = ClampCell(FloatToInt((y - AiTrack.bounds.minY) * AiTrack.scaleY), AiTrack.areaHeight);
    const size_t rowBytes = (static_cast<size_t>(AiTrack.areaWidth) + 7) / 8;
    // Cells are packed lowest bit first. With a width of 12, cell 10 of row 3 is in byte 3 * 2 +
    // 10 / 8 = 7, at bit 2.
    const uint8_t byte = AiTrack.areaMap[static_cast<size_t>(r) * rowBytes + static_cast<size_t>(c) / 8];
    return (byte >> (c % 8)) & 1;
}

// Spreads riders along the gate line of the start node and faces them across it. Without a start
// node, fixed values are returned; either output may be null.
void GetStartPosition(int32_t rider, int32_t riders, Vec3* position, Vec3* facing) {
    const AiTrackNode* start = GetAiTrackStartNode();
    Vec3 pos = {500.0f, 500.0f, 100.0f};
    Vec3 ahead = {0.0f, 1.0f, 0.0f};
    if (start) {
        const Vec3 d = {start->gateB.x - start->gateA.x, start->gateB.y - start->gateA.y, start->gateB.z - start->gateA.z};
        // The gate direction turned a quarter to the left, flat in z: a gate running along +x
        // faces riders towards +y.
        const Vec3 left = {-d.y, d.x, 0.0f};
        // A gate of no width still faces somewhere.
        if (left.x * left.x + left.y * left.y > 0.0f) {
            ahead = left;
            NormalizeVec3(&ahead);
        }
        // The divisor keeps riders 0 to riders - 1 strictly between the gate ends: one rider
        // stands at 1 / 2.5 = 0.4, the last of eight at 8 / 9.5, about 0.84. Adding ahead then
        // moves them past the line.
        const float f = static_cast<float>(rider + 1) / (static_cast<float>(riders) + 1.5f);
        pos = {start->gateA.x + d.x * f + ahead.x, start->gateA.y + d.y * f + ahead.y, start->gateA.z + d.z * f + ahead.z};
    }
    if (position) *position = pos;
    if (facing) *facing = ahead;
}

// The count is written in every mode, but points are drawn just in event mode 2. Only x and y are
// set; z keeps its earlier value.
void PickRandomStartGrid(int32_t* count) {
    if (count) *count = START_GRID_SIZE;
    if (Config.eventMode != 2) return;
    const WorldBoundsRecord& t = Terrain.bounds;
    const bool central = CurrentEvent && CurrentEvent->trackId == CENTRAL_COURSE_TRACK_ID;
    // The limit is shared by the whole grid, not per point. Once it is spent, each later point
    // goes straight to the fallback.
    int32_t draws = 0;
    int32_t fallback = 0;
    for (Vec3& point : AiTrack.startGrid) {
        bool accepted = false;
        while (!accepted && draws < START_GRID_DRAW_LIMIT) {
            ++draws;
            const float r1 = Draw01();
            const float x = (1.0f - r1) * t.maxX + r1 * t.minX;
            const float r2 = Draw01();
            const float y = (1.0f - r2) * t.maxY + r2 * t.minY;
            accepted = IsInsideTrackArea(x, y) != 0 && (!central || InsideCentralBox(x, y));
            if (accepted) {
                point.x = x;
                point.y = y;
            }
        }
        // A map with no room for a point ends the drawing; the path's own
        // nodes stand in for the points still missing.
        if (!accepted && !AiTrack.nodes.empty()) {
            // The modulo repeats a short path: three nodes serve the missing points as 0, 1, 2, 0
            // and so on.
            const AiTrackNode& node = AiTrack.nodes[static_cast<size_t>(fallback++) % AiTrack.nodes.size()];
            point.x = node.target.x;
            point.y = node.target.y;
        }
    }
}

Vec3* GetStartGrid() { return AiTrack.startGrid; }

int32_t SetStartGrid(int32_t count, const Vec3* positions) {
    if (count < 1 || count > START_GRID_SIZE || !positions) return -1;
    // All points are checked before the first write, so a bad one late in the list cannot leave a
    // half-changed grid.
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) || !std::isfinite(positions[i].z)) return -1;
    }
    Config.raceCount = count;
    // Entries from count onwards keep their earlier points.
    for (int32_t i = 0; i < count; ++i) AiTrack.startGrid[i] = positions[i];
    return 0;
}
