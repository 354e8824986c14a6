// The track path computer riders steer by: nodes in sequence with gates and
// links, the start line, the track-area map and the course points of the
// course-point event mode. One loaded path at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "world/World.h"

class DataStream;

constexpr uint32_t AI_TRACK_LAYOUT_VERSION = 1000;
constexpr uint32_t AI_TRACK_NODE_SIZE = 60;
constexpr int32_t AI_TRACK_SEQUENCES = 100;
constexpr int32_t AI_TRACK_ALTERNATIVES = 5;
constexpr int32_t START_GRID_SIZE = 40;
constexpr int32_t AI_TRACK_E_NO_MEMORY = -1;
constexpr int32_t AI_TRACK_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);
// Course-point mode gives up drawing random points after this many.
constexpr int32_t START_GRID_DRAW_LIMIT = 10000;
// The track whose course points also keep to the middle of the world box.
constexpr uint32_t CENTRAL_COURSE_TRACK_ID = 3005;

struct AiTrackNode {
    Vec3 target;                 // where a rider heads at this node
    std::vector<int32_t> links;  // node indices; the first is the next node on the path
    Vec3 gateA, gateB;           // the gate line across the track
    float radius;                // within it a rider has reached the node
    float unused;
    uint8_t sequence;            // 0..99; nodes sharing one are alternative lines
    uint8_t kind;
    uint8_t hint1, hint2;
};

struct AiTrackState {
    std::vector<AiTrackNode> nodes;
    int32_t startNode = 0;
    uint32_t hasArea = 0;
    int32_t areaWidth = 0, areaHeight = 0;
    std::vector<uint8_t> areaMap;          // rows of (W + 7) / 8 bytes, row 0 at min y
    bool areaInUse = false;                // a map over a world box with extent
    WorldBoundsRecord bounds{};
    float scaleX = 0.0f, scaleY = 0.0f;    // map cells per unit
    const AiTrackNode* index[AI_TRACK_SEQUENCES + 1][AI_TRACK_ALTERNATIVES] = {};
    int32_t sequenceCount[AI_TRACK_SEQUENCES] = {};
    int32_t maxSequence = 0;
    Vec3 startGrid[START_GRID_SIZE] = {};  // kept across worlds
};
extern AiTrackState AiTrack;

// Reads an "AITK" chunk body (either layout). A body that breaks the limits
// of the records and tables leaves no path and returns AI_TRACK_E_DAMAGED.
int32_t LoadAiTrack(DataStream* stream, uint32_t bodySize, const WorldBoundsRecord* bounds);
int32_t LoadAiTrackFromBytes(const uint8_t* body, uint32_t bodySize, const WorldBoundsRecord* bounds);
// After every world load; takes the world box again when given (it may have
// come after the path in the file).
void BuildAiTrackIndex(const WorldBoundsRecord* bounds = nullptr);
void FreeAiTrack();

int32_t GetAiTrackNodeCount();
const AiTrackNode* GetAiTrackStartNode();
int32_t GetAiTrackMaxSequence();
int32_t GetAiTrackAlternativeCount(int32_t sequence);
// Sequence 0..100 (100 repeats 0), alternative 0..4; null when there is none.
const AiTrackNode* GetAiTrackNode(int32_t sequence, int32_t alternative);
// By place in the file, and back; null or -1 outside the path.
const AiTrackNode* GetAiTrackNodeAt(int32_t index);
int32_t GetAiTrackNodeIndex(const AiTrackNode* node);
// The node's k-th link, or null.
const AiTrackNode* GetAiTrackLink(const AiTrackNode* node, int32_t k);

int32_t IsInsideTrackArea(float x, float y);
void GetStartPosition(int32_t rider, int32_t riders, Vec3* position, Vec3* facing);
void PickRandomStartGrid(int32_t* count);
Vec3* GetStartGrid();
// 1..40 finite points from the host; anything else changes nothing and gives -1.
int32_t SetStartGrid(int32_t count, const Vec3* positions);
