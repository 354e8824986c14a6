/*
 * Places fences, water, moving objects and pickups by a loop position s, the fraction of the way
 * round the centre line, and packs them into chunk bodies. At turns s into a point with its
 * direction and left normal, and DemoLineAt turns a distance from the start line into s, so most
 * placements go distance, s, point, sideways offset. A moving object is described twice, as a
 * placed mesh in DemoWorldObjectsWithMovers and as behaviour in DemoDynamicBody, and the two are
 * joined by instance id. The star table and the id constants are therefore shared and must be
 * walked in the same order on both sides.
 */
#include "tools/gendemo/DemoWorldContent.h"

#include <algorithm>
#include <cmath>

#include "tools/BmpWriter.h"
#include "tools/DynamicObjectWriter.h"
#include "tools/FenceWriter.h"
#include "tools/MeshShapes.h"
#include "tools/TextureChunk.h"
#include "tools/WaterWriter.h"
#include "tools/WavWriter.h"
#include "tools/gendemo/DemoObjects.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoTrackPath.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
// The length table and DemoStartS both cut the loop into this many steps, so a sample index and s
// convert by one multiplication. DemoLineAt depends on the two agreeing.
constexpr int kLengthSamples = 4000;
constexpr float kPondS = 0.5625f;
constexpr float kPondOffset = 73.0f;     // inside the deep-water band of the ground map
// The ford ends at the s where the pond sits, so moving one along the loop normally means moving
// the other.
constexpr float kFordFrom = 0.5605f, kFordTo = 0.5625f;

struct LoopPoint {
    float x, y;      // centre line
    float tx, ty;    // direction of travel
    float nx, ny;    // to the left of it
};

// Wraps s first, so callers may pass values below 0 or above 1: -0.02 becomes 0.98. The direction
// comes from two samples 0.0005 either side, and these can fall just outside 0 to 1 at the seam.
// The normal is the direction turned a quarter left: travel along (1, 0) gives (0, 1), which makes
// positive offsets left and negative ones right.
LoopPoint At(float s) {
    s -= std::floor(s);
    LoopPoint p{};
    DemoTrackCentre(s, &p.x, &p.y);
    float ax, ay, bx, by;
    DemoTrackCentre(s - 0.0005f, &ax, &ay);
    DemoTrackCentre(s + 0.0005f, &bx, &by);
    const float len = std::hypot(bx - ax, by - ay);
    p.tx = (bx - ax) / len;
    p.ty = (by - ay) / len;
    p.nx = -p.ty;
    p.ny = p.tx;
    return p;
}

// Entry i holds the length from s = 0 to s = i / 4000, summed over short chords, so the last of
// the 4001 entries is the length of the whole loop. It is built on the first call and reused.
const std::vector<float>& CumulativeLength() {
    static const std::vector<float> table = [] {
        std::vector<float> t(kLengthSamples + 1, 0.0f);
        float px, py;
        DemoTrackCentre(0.0f, &px, &py);
        for (int i = 1; i <= kLengthSamples; ++i) {
            float x, y;
            DemoTrackCentre(static_cast<float>(i) / kLengthSamples, &x, &y);
            t[static_cast<size_t>(i)] = t[static_cast<size_t>(i - 1)] + std::hypot(x - px, y - py);
            px = x, py = y;
        }
        return t;
    }();
    return table;
}

// The change of heading over 0.02 of the loop, positive for a left turn. Headings jump at half a
// turn, so the difference is brought back to the short way round: from 3.1 to -3.1 gives -6.2,
// which becomes about 0.08.
float Turn(float s) {
    const LoopPoint a = At(s - 0.01f), b = At(s + 0.01f);
    float d = std::atan2(b.ty, b.tx) - std::atan2(a.ty, a.tx);
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    return d;
}

// Compares left and right turns by size alone, at steps of 0.001, and keeps the first of equal
// ones. Callers that need the side ask Turn again for the sign.
float TightestTurn() {
    float best = 0.0f, bestTurn = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        const float s = static_cast<float>(i) / 1000.0f;
        const float t = std::fabs(Turn(s));
        if (t > bestTurn) bestTurn = t, best = s;
    }
    return best;
}

FencePoint Offset(float s, float side) {
    const LoopPoint p = At(s);
    return {p.x + p.nx * side, p.y + p.ny * side, 0.0f};
}

// A fence beside the line from s0 to s1 (s1 may pass 1) at a sideways offset,
// cut into segments about `step` long.
FenceDesc Beside(float s0, float s1, float side, float height, int32_t material, float step) {
    // Lays k + 3 points: k + 1 from s0 to s1, and one more beyond each end that gives the fence's
    // direction there. A whole loop gets k = 240, and short pieces get at least 4. Positions go
    // through At, so the extra points of a full loop wrap round to its other end.
    FenceDesc f;
    const int k = std::max(4, static_cast<int>((s1 - s0) * 240.0f));
    for (int i = -1; i <= k + 1; ++i) f.points.push_back(Offset(s0 + (s1 - s0) * static_cast<float>(i) / k, side));
    float length = 0.0f;
    // Leaves out the two outer spans, so the length is that of the fence proper. With k = 4 there
    // are 7 points, and the four spans from point 1 to point 5 are summed.
    for (size_t i = 2; i + 1 < f.points.size(); ++i)
        length += std::hypot(f.points[i].x - f.points[i - 1].x, f.points[i].y - f.points[i - 1].y);
    f.height = height;
    // There is one material entry per segment, so this count sets the number of segments. A length
    // of 100 at step 8 gives 12.5, rounded to 13 slightly shorter segments; a very short fence
    // still gets one.
    f.materials.assign(static_cast<size_t>(std::max(1.0f, std::round(length / step))), material);
    return f;
}

// Across the line at s, from one side's offset to the other's.
FenceDesc Across(float s, float half, float height, int32_t material, float step) {
    // The same layout as Beside, with the first and last points 6 units past the ends. For half =
    // 30 the offsets are -36, -30, -10, 10, 30 and 36. The fence is straight, so its length is
    // simply 2 * half: 60 at step 8 gives 7.5, rounded to 8 segments.
    FenceDesc f;
    const LoopPoint p = At(s);
    for (float d : {-half - 6.0f, -half, -half / 3.0f, half / 3.0f, half, half + 6.0f})
        f.points.push_back({p.x + p.nx * d, p.y + p.ny * d, 0.0f});
    f.height = height;
    f.materials.assign(static_cast<size_t>(std::round(2.0f * half / step)), material);
    return f;
}

uint8_t Clamp(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// A 32 x 32 picture and its alpha from a function of the pixel.
std::vector<uint8_t> Texture(const char* name, uint32_t size,
                             void (*pixel)(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* alpha)) {
    // Colour and alpha are kept apart because the chunk takes them as two pictures. Both arrays
    // are filled row by row, with three colour bytes to one alpha byte for pixel i.
    std::vector<uint8_t> rgb(size_t{size} * size * 3), alpha(size_t{size} * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const size_t i = size_t{y} * size + x;
            pixel(x, y, &rgb[i * 3], &alpha[i]);
        }
    }
    const BmpPicture a = GreyAlphaPicture(size, size, alpha);
    return WriteTextureChunk(name, BmpFromRgb24(size, size, rgb), &a);
}

// Tape: a red and white striped band near the top, nothing below it.
void TapePixel(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* a) {
    const bool band = y >= 2 && y < 9;
    // Diagonal stripes 4 pixels wide: x + y from 0 to 3 is red, 4 to 7 white. The colour is set
    // outside the band too, where alpha hides it, and the torn tape relies on that.
    const bool red = ((x + y) / 4) % 2 == 0;
    rgb[0] = 230, rgb[1] = red ? 30 : 235, rgb[2] = red ? 30 : 235;
    *a = band ? 255 : 0;
}
// Torn tape: stubs at both posts, the middle gone.
void TornTapePixel(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* a) {
    TapePixel(x, y, rgb, a);
    const bool stub = x < 6 || x > 25;
    // Strands below the band, up to 8 rows long depending on x % 5: column 4 hangs from row 9 to
    // row 16, column 5 not at all. They only need their alpha raised, since TapePixel has already
    // coloured them.
    const bool hanging = (x < 9 || x > 22) && y >= 9 && y < 9 + (x % 5) * 2;
    if (!stub && !hanging) *a = 0;
    if (hanging) *a = 255;
}
// Orange safety mesh: a diamond net.
void MeshPixel(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* a) {
    rgb[0] = 250, rgb[1] = 120, rgb[2] = 20;
    // Adding 32 keeps x - y from dropping below zero, and as a multiple of 8 it does not shift the
    // pattern: x = 3, y = 11 gives 24, a line. The two solid top rows form the upper edge.
    const bool line = (x + y) % 8 == 0 || (x + 32 - y) % 8 == 0 || y < 2;
    *a = line ? 255 : 0;
}
// Torn mesh: the net's lower half, ragged at the tear.
void TornMeshPixel(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* a) {
    MeshPixel(x, y, rgb, a);
    if (y < 16 + (x * 7) % 5) *a = 0;
}
// Rail: two grey bars and a post at each end.
void RailPixel(uint32_t x, uint32_t y, uint8_t rgb[3], uint8_t* a) {
    const bool bar = (y >= 4 && y < 10) || (y >= 18 && y < 23);
    const bool post = x < 3 || x > 28;
    // The shade falls by 10 a row and restarts where y is a multiple of 6, so row 5 is 150 and row
    // 6 is 200. Post pixels outside the bars are a flat 120. The highest value is 200, so the 10
    // added to blue cannot overflow.
    const uint8_t g = static_cast<uint8_t>(bar ? 200 - (y % 6) * 10 : 120);
    rgb[0] = rgb[1] = g, rgb[2] = static_cast<uint8_t>(g + 10);
    *a = bar || post ? 255 : 0;
}

// Ripples: four frames of a travelling wave, half see-through.
std::vector<uint8_t> Ripple(int frame) {
    constexpr uint32_t size = 64;
    std::vector<uint8_t> rgb(size * size * 3), alpha(size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // A quarter turn per frame, so the step from the last frame back to the first is as
            // large as the others and the four play as a loop.
            const float phase = 2.0f * kPi * (static_cast<float>(frame) / 4.0f);
            const float w = std::sin(static_cast<float>(x) * 2.0f * kPi / 32.0f + phase) *
                            std::cos(static_cast<float>(y) * 2.0f * kPi / 21.0f - phase);
            const size_t i = size_t{y} * size + x;
            rgb[i * 3] = Clamp(40 + 25 * w);
            rgb[i * 3 + 1] = Clamp(90 + 30 * w);
            rgb[i * 3 + 2] = Clamp(150 + 40 * w);
            alpha[i] = Clamp(150 + 40 * w);
        }
    }
    const BmpPicture a = GreyAlphaPicture(size, size, alpha);
    return WriteTextureChunk("ripple" + std::to_string(frame + 1), BmpFromRgb24(size, size, rgb), &a);
}

// A noisy burst for the tape snapping.
std::vector<uint8_t> SnapSamples() {
    std::vector<uint8_t> out;
    uint32_t h = 12345;
    for (uint32_t i = 0; i < 4410; ++i) {
        // A fixed seed and a plain congruential generator make the same bytes on every run. Bits
        // 16 to 30 give 0 to 32767, which is centred to -16384 to 16383, about half of full scale.
        h = h * 1103515245u + 12345u;
        // Fades to about 37 percent after 900 samples and to under 1 percent by the last, so the
        // burst does not end in a click.
        const float envelope = std::exp(-static_cast<float>(i) / 900.0f);
        const auto v = static_cast<int16_t>((static_cast<int32_t>((h >> 16) & 0x7FFF) - 16384) * envelope);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

MeshSource PlaneMesh() {
    MeshBuilder b;
    const uint16_t body = b.AddMaterial("plane", 0);
    b.AddBox({0, 0, 0}, {0.8f, 4.0f, 0.8f}, body);        // fuselage along +y (forward)
    b.AddBox({0, 0.5f, 0.2f}, {6.0f, 1.0f, 0.12f}, body);  // wings
    b.AddBox({0, -3.6f, 0.4f}, {2.0f, 0.5f, 0.1f}, body);  // tail plane
    b.AddBox({0, -3.6f, 1.1f}, {0.1f, 0.5f, 0.8f}, body);  // fin
    return b.Build();
}

// Wheel centres are as high as their radius, 1.4 behind and 0.8 in front, so both pairs touch z =
// 0, the level at which the object is placed on the ground.
MeshSource TractorMesh() {
    MeshBuilder b;
    const uint16_t paint = b.AddMaterial("tractor", 0);
    b.AddBox({0, 0.5f, 1.6f}, {1.2f, 2.2f, 0.8f}, paint);
    b.AddBox({0, -1.0f, 3.0f}, {1.0f, 0.9f, 0.8f}, paint);   // cab
    for (float x : {-1.5f, 1.5f}) {
        b.AddTube({x - 0.3f, -1.2f, 1.4f}, {x + 0.3f, -1.2f, 1.4f}, 1.4f, 1.4f, 12, paint, paint);
        b.AddTube({x - 0.25f, 2.0f, 0.8f}, {x + 0.25f, 2.0f, 0.8f}, 0.8f, 0.8f, 10, paint, paint);
    }
    return b.Build();
}

MeshSource LiftMesh() {
    MeshBuilder b;
    b.AddBox({0, 0, 0.25f}, {4.0f, 4.0f, 0.25f}, b.AddMaterial("lift", 0));
    return b.Build();
}

// A marshal with a flag: the flag arm rests, waves, or waves hard over six frames.
MeshSource MarshalMesh() {
    MeshBuilder b;
    const uint16_t m = b.AddMaterial("marshal", MESH_MATERIAL_NO_CULL);
    b.AddBox({0, 0, 0.9f}, {0.3f, 0.2f, 0.9f}, m);      // legs and body
    b.AddBox({0, 0, 2.05f}, {0.2f, 0.2f, 0.25f}, m);    // head
    // Vertices added between the two counts form the arm and swing together. A part meant to stay
    // still has to be added outside this pair of calls.
    const uint32_t armFrom = b.VertexCount();
    b.AddBox({0.5f, 0, 2.2f}, {0.08f, 0.08f, 0.6f}, m);  // the arm with its flag pole
    b.AddBox({0.9f, 0, 2.6f}, {0.4f, 0.02f, 0.25f}, m);  // the flag
    const uint32_t armTo = b.VertexCount();
    // Angles in radians, two frames per behaviour: 0 and 1 rest, 2 and 3 wave, 4 and 5 wave hard.
    // DemoDynamicBody picks frames by these same pairs, so the order must change in both places.
    static const float swing[6] = {0.0f, 0.15f, -0.6f, 0.6f, -1.1f, 1.1f};
    return b.Build(6, [armFrom, armTo](const MeshVertex& rest, uint32_t vertex, uint32_t frame) {
        MeshVertex v = rest;
        if (vertex < armFrom || vertex >= armTo) return v;
        const float a = swing[frame], c = std::cos(a), s = std::sin(a);
        // Turns the arm about the shoulder at x = 0.5, z = 1.6, the foot of the flag pole; y stays
        // as it is. The pole's tip at rest is (0.5, 2.8), and an angle of 1.1 takes it to about
        // (-0.57, 2.14), over past the head.
        const float x = rest.x - 0.5f, z = rest.z - 1.6f;
        v.x = 0.5f + x * c - z * s;
        v.z = 1.6f + x * s + z * c;
        return v;
    });
}

MeshSource StarMesh() {
    MeshBuilder b;
    b.AddCrossedQuads({0, 0, 0.5f}, 2.4f, 2.4f, 3, b.AddMaterial("star", MESH_MATERIAL_NO_CULL));
    return b.Build();
}

BmpPicture Solid(uint8_t r, uint8_t g, uint8_t bl) {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < 16 * 16; ++i) {
        // A faint diagonal pattern that darkens by 0, 6, 12 or 18. Clamp keeps a dark colour from
        // wrapping round to a bright one: 10 - 18 becomes 0.
        const uint8_t shade = static_cast<uint8_t>((i % 16 + i / 16) % 4 * 6);
        rgb[i * 3] = Clamp(r - shade), rgb[i * 3 + 1] = Clamp(g - shade), rgb[i * 3 + 2] = Clamp(bl - shade);
    }
    return BmpFromRgb24(16, 16, rgb);
}

// The name serves both the texture chunk and the mesh, and DemoCollisionMeshesWithMovers repeats
// it for the shape. The sound becomes the mesh's second hit sound.
struct Mover {
    const char* name;
    MeshSource (*build)();
    BmpPicture picture;
    const char* sound;
};

// These are offsets from the first added mesh, so their order must be that of the list in Movers.
enum MoverMesh : uint32_t { MOVER_PLANE, MOVER_TRACTOR, MOVER_LIFT, MOVER_MARSHAL, MOVER_STAR, MOVER_COUNT };

std::vector<Mover> Movers() {
    return {{"Plane", PlaneMesh, Solid(220, 220, 60), "plane.wav"},
            {"Tractor", TractorMesh, Solid(200, 50, 40), "car.wav"},
            {"Lift", LiftMesh, Solid(150, 150, 160), "None"},
            {"Marshal", MarshalMesh, Solid(240, 200, 40), "None"},
            {"Star", StarMesh, Solid(255, 230, 40), "None"}};
}

float Ground(float x, float y) { return DemoTrackHeight(x, y); }

// The pickups: along the line by distance from the start, sideways offset.
struct StarPlace {
    float distance, side;
    int32_t kind, amount;
    bool moving;
};
// Ids are handed out by position, from kDemoFirstStarId up, once for the placements and once for
// the behaviours. Adding or moving a row keeps the two in step because both loops read this table.
const StarPlace kStars[] = {
    {kDemoFirstStarDistance, 0.0f, 1, 50, false}, {1500.0f, 0.0f, 1, 100, false}, {2600.0f, 12.0f, 1, 250, false},
    {3400.0f, 0.0f, 6, 25, false},                {900.0f, 48.0f, 2, 0, false},   {4300.0f, 0.0f, 1, 100, true},
};

}  // namespace

// Finds the loop sample nearest to the start node of the riders' path and keeps it for later
// calls. The answer is a multiple of 1/4000, with no interpolation, which lets DemoLineAt use it
// as a table index. The path must have a valid start node.
float DemoStartS() {
    static const float start = [] {
        const AiTrackDesc path = DemoTrackPath();
        const AiNodeDesc& n = path.nodes[static_cast<size_t>(path.startNode)];
        float best = 1e30f, at = 0.0f;
        for (int i = 0; i < kLengthSamples; ++i) {
            const float s = static_cast<float>(i) / kLengthSamples;
            float x, y;
            DemoTrackCentre(s, &x, &y);
            const float d = std::hypot(x - n.target[0], y - n.target[1]);
            if (d < best) best = d, at = s;
        }
        return at;
    }();
    return start;
}

float DemoLineAt(float distance) {
    const std::vector<float>& t = CumulativeLength();
    const float total = t.back();
    const float startS = DemoStartS();
    const size_t startIndex = static_cast<size_t>(startS * kLengthSamples);
    // fmod keeps the sign of its input, so positions behind s = 0 are lifted by one lap. With a
    // lap of 5000 and the start at length 1000, a distance of -1500 gives -500 and then 4500.
    float d = std::fmod(distance + t[startIndex], total);
    if (d < 0.0f) d += total;
    const auto it = std::lower_bound(t.begin(), t.end(), d);
    const size_t i = static_cast<size_t>(it - t.begin());
    // The first entry is 0, so index 0 comes up just for d = 0, and returning here avoids reading
    // the entry before it. Beyond this point t[i - 1] is below d and t[i] is not, so the division
    // has a positive divisor.
    if (i == 0) return 0.0f;
    const float f = (d - t[i - 1]) / (t[i] - t[i - 1]);
    return (static_cast<float>(i - 1) + f) / kLengthSamples;
}

void DemoPondCentre(float* x, float* y) {
    const LoopPoint p = At(kPondS);
    *x = p.x + p.nx * kPondOffset;
    *y = p.y + p.ny * kPondOffset;
}

float DemoPondBasin(float x, float y) {
    float cx, cy;
    DemoPondCentre(&cx, &cy);
    const float d = std::hypot(x - cx, y - cy);
    if (d >= 24.0f) return 0.0f;
    // The floor is flat out to 8 units, then rises along a smooth curve to nothing at 24, with no
    // crease at either edge. Halfway, at 16, t is 0.5 and half the depth remains, 1.5 of 3.
    const float t = std::clamp((d - 8.0f) / 16.0f, 0.0f, 1.0f);
    return kDemoPondDepth * (1.0f - t * t * (3.0f - 2.0f * t));
}

float DemoPondLevel() {
    float cx, cy;
    DemoPondCentre(&cx, &cy);
    // The ground before the basin was dug, a little under the rim.
    return DemoTrackHeight(cx, cy) + kDemoPondDepth - 0.4f;
}

std::vector<uint8_t> DemoFenceBody() {
    FenceChunkDesc d;
    d.version = 1002;
    d.textureChunks = {Texture("tape", 32, TapePixel), Texture("safety_mesh", 32, MeshPixel),
                       Texture("tape_torn", 32, TornTapePixel), Texture("safety_mesh_torn", 32, TornMeshPixel),
                       Texture("rail", 32, RailPixel)};
    // Fences refer to these by position counted from 1: tapes use 1, the safety mesh 2 and the
    // rails 5. Inserting an entry in the middle would change what the fences below are made of.
    d.materials = {{1, 8.0f, 2, "tape", "None"},
                   {1, 30.0f, 3, "safety mesh", "None"},
                   {0, 0.0f, 2, "torn tape", "TapeSnap.wav"},
                   {0, 0.0f, 3, "torn mesh", "None"},
                   {0, 0.0f, 4, "rail", "None"}};
    // Tapes either side of the whole loop, 8-unit segments.
    for (float side : {kDemoTapeOffset, -kDemoTapeOffset}) d.fences.push_back(Beside(0.0f, 1.0f, side, kDemoTapeHeight, 1, 8.0f));
    // The start tape across the line.
    d.fences.push_back(Across(DemoLineAt(kDemoStartTapeDistance), kDemoTapeOffset, kDemoTapeHeight, 1, 8.0f));
    // Rails along the start straight, outside the tapes.
    float from = DemoLineAt(-90.0f), to = DemoLineAt(40.0f);
    // The stretch may run across s = 0, for example from 0.98 to 0.01. Taking one lap off the
    // start gives -0.02 to 0.01, a short forward run, where Beside would otherwise get a negative
    // length.
    if (from > to) from -= 1.0f;
    for (float side : {34.0f, -34.0f}) d.fences.push_back(Beside(from, to, side, 1.0f, 5, 6.0f));
    // Safety mesh round the outside of the tightest turn.
    const float turn = TightestTurn();
    // A positive turn bends left, so its outside is on the right, the negative side. At 40 units
    // the mesh stands 10 beyond the tape.
    const float outside = Turn(turn) > 0.0f ? -1.0f : 1.0f;
    d.fences.push_back(Beside(turn - 0.012f, turn + 0.012f, outside * 40.0f, 2.0f, 2, 6.0f));
    d.soundRecords = {BuildWorldSoundRecord("TapeSnap", WavLayout{}, SnapSamples())};
    return FenceBody(d);
}

WorldObjectsDesc DemoWorldObjectsWithMovers() {
    WorldObjectsDesc d = DemoWorldObjects();
    // Taken before the loop adds to the list, so the demo objects keep their mesh numbers and the
    // movers follow them.
    const uint32_t firstMesh = static_cast<uint32_t>(d.meshes.size());
    for (const Mover& m : Movers()) {
        d.textureChunks.push_back(WriteTextureChunk(m.name, m.picture));
        WorldObjectMeshDesc mesh;
        mesh.name = m.name;
        mesh.mesh = ForWorldObjects(m.build());
        // Texture numbers count from 1, so the size of the list after the push names the chunk
        // just added: with 7 chunks before it, the new one is 8. The push has to stay above this
        // line.
        mesh.textures.assign(mesh.mesh.materialRecords.size(), static_cast<uint32_t>(d.textureChunks.size()));
        mesh.hitSound1 = "None";
        mesh.hitSound2 = m.sound;
        d.meshes.push_back(std::move(mesh));
    }
    auto place = [&](uint32_t mesh, float x, float y, float z, float angle, uint32_t id) {
        WorldObjectPlacement p;
        p.mesh = firstMesh + mesh;
        p.x = x, p.y = y, p.z = z;
        p.rotationZ = angle;
        p.id = id;
        d.instances.push_back(p);
    };
    // The plane circles over the middle of the valley; the tractor works a field inside the loop.
    place(MOVER_PLANE, 100.0f, 100.0f, Ground(100.0f, 100.0f), 0.0f, kDemoPlaneId);
    place(MOVER_TRACTOR, 60.0f, 260.0f, Ground(60.0f, 260.0f), 0.0f, kDemoTractorId);
    // The lift beside the start straight.
    const LoopPoint start = At(DemoLineAt(-30.0f));
    const float lx = start.x + start.nx * 52.0f, ly = start.y + start.ny * 52.0f;
    place(MOVER_LIFT, lx, ly, Ground(lx, ly), 0.0f, kDemoLiftId);
    // Applies to the instance placed last, so it must directly follow the lift's place call.
    d.instances.back().flags = 1;   // ridden on its own triangles
    // The marshals: past the start and at the tightest turn.
    const float marshalAt[2] = {DemoLineAt(260.0f), TightestTurn() + 0.02f};
    for (int k = 0; k < 2; ++k) {
        const LoopPoint p = At(marshalAt[k]);
        const float x = p.x - p.nx * 36.0f, y = p.y - p.ny * 36.0f;
        place(MOVER_MARSHAL, x, y, Ground(x, y), std::atan2(p.nx, -p.ny), kDemoMarshalIds[k]);
    }
    uint32_t id = kDemoFirstStarId;
    for (const StarPlace& s : kStars) {
        const LoopPoint p = At(DemoLineAt(s.distance));
        const float x = p.x + p.nx * s.side, y = p.y + p.ny * s.side;
        place(MOVER_STAR, x, y, Ground(x, y), 0.0f, id++);
    }
    return d;
}

std::vector<CollisionMeshDesc> DemoCollisionMeshesWithMovers() {
    std::vector<CollisionMeshDesc> meshes = DemoCollisionMeshes();
    // Spheres given as centre and radius in the mesh's own coordinates: two along the fuselage and
    // one on either wing.
    meshes.push_back({"Plane", {{0, 2.5f, 0, 1.5f, 1}, {0, -1.0f, 0, 1.5f, 1}, {4.0f, 0.5f, 0.2f, 1.2f, 1}, {-4.0f, 0.5f, 0.2f, 1.2f, 1}}, {}, {}});
    meshes.push_back({"Tractor", {{0, -1.0f, 1.8f, 2.0f, 1}, {0, 1.5f, 1.4f, 1.8f, 1}}, {}, {}});
    meshes.push_back({"Star", {{0, 0, 1.6f, 2.2f, 1}}, {}, {}});
    meshes.push_back({"Lift", {{0, 0, 0.3f, 3.0f, 1}}, {}, {}});
    meshes.push_back({"Marshal", {{0, 0, 1.0f, 0.6f, 1}, {0, 0, 2.0f, 0.4f, 1}}, {}, {}});
    return meshes;
}

std::vector<uint8_t> DemoDynamicBody() {
    DynamicChunkDesc d;
    d.version = 3;
    // Plane: a banked loop 150 up, 600 across.
    DynamicObjectDesc plane;
    plane.id = kDemoPlaneId;
    plane.kind = 0;
    plane.params[0] = 45.0f;
    plane.hasPath = true;
    plane.path.looped = 1;
    for (int i = 0; i < 12; ++i) {
        // Twelve points on an ellipse with half-widths 600 and 450. They ring the origin with no
        // world position added, and the moving star's circle is written the same way.
        const float a = 2.0f * kPi * static_cast<float>(i) / 12.0f;
        plane.path.points.insert(plane.path.points.end(), {600.0f * std::cos(a), 450.0f * std::sin(a), 150.0f});
    }
    // One bank value per path point, so this count goes with the twelve points above.
    plane.bank.assign(12, -0.35f);
    plane.hasSound = 1;
    plane.soundMin = 80.0f, plane.soundMax = 1500.0f, plane.soundVolume = 1.0f;
    // Tractor: up and down an open lane, on the ground, level, each lap a little different.
    DynamicObjectDesc tractor;
    tractor.id = kDemoTractorId;
    tractor.kind = 3;
    tractor.params[0] = 6.0f;
    tractor.params[1] = 4.0f;
    tractor.params[2] = 5.0f;
    tractor.params[3] = 12.0f;
    tractor.followGround = 1;
    tractor.level = 1;
    tractor.hasPath = true;
    tractor.path.points = {-20, 0, 0, 0, 0, 0, 40, 4, 0, 80, 0, 0, 120, -6, 0, 160, 0, 0, 180, 0, 0};
    tractor.hasSound = 1;
    tractor.soundMin = 15.0f, tractor.soundMax = 250.0f, tractor.soundVolume = 0.8f;
    // Lift: from the ground to 12 up and back.
    DynamicObjectDesc lift;
    lift.id = kDemoLiftId;
    lift.kind = 1;
    lift.params[0] = 0.0f;
    lift.params[1] = 12.0f;
    lift.params[2] = 3.0f;
    lift.word44 = 1;
    d.objects = {plane, tractor, lift};
    // Marshals: rest most of the time, wave, now and then wave hard.
    for (uint32_t id : kDemoMarshalIds) {
        DynamicObjectDesc m;
        m.id = id;
        m.kind = 2;
        m.animationRate = 4.0f;
        // The frame ranges are the pairs in MarshalMesh's swing table, and the weights 6, 3 and 1
        // favour rest over the wave and the hard wave.
        const int32_t first[3] = {0, 2, 4}, last[3] = {1, 3, 5}, weight[3] = {6, 3, 1};
        for (int k = 0; k < 3; ++k) m.firstFrame[k] = first[k], m.lastFrame[k] = last[k], m.weight[k] = weight[k];
        d.objects.push_back(m);
    }
    uint32_t id = kDemoFirstStarId;
    for (const StarPlace& s : kStars) {
        DynamicObjectDesc star;
        star.id = id++;
        star.kind = 4;
        star.word44 = s.kind;
        star.amount = s.amount;
        if (s.moving) {
            star.hasPath = true;
            star.path.looped = 1;
            for (int i = 0; i < 6; ++i) {
                const float a = 2.0f * kPi * static_cast<float>(i) / 6.0f;
                star.path.points.insert(star.path.points.end(), {12.0f * std::cos(a), 12.0f * std::sin(a), 0.0f});
            }
            star.params[0] = 4.0f;
        }
        d.objects.push_back(star);
    }
    return DynamicObjectsBody(d);
}

std::vector<uint8_t> DemoWaterBody() {
    WaterChunkDesc d;
    for (int f = 0; f < 4; ++f) d.textureChunks.push_back(Ripple(f));
    // The pond: a twelve-cornered outline with six bays, counter-clockwise.
    float cx, cy;
    DemoPondCentre(&cx, &cy);
    const float level = DemoPondLevel();
    WaterPolygonDesc pond;
    for (int i = 0; i < 12; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 12.0f;
        // Corners alternate between 21 and 13 units from the centre, which makes the bays. Both
        // lie inside the basin's radius of 24, so the outline stays over lowered ground.
        const float r = i % 2 == 0 ? 21.0f : 13.0f;
        pond.points.insert(pond.points.end(), {cx + r * std::cos(a), cy + r * std::sin(a), level});
    }
    pond.scaleU = pond.scaleV = 0.08f;
    pond.firstTexture = 1;
    // The ford across the line, listed clockwise; its surface stays under
    // the wheel hubs of a bike riding through, so it splashes without
    // holding the racers back.
    WaterPolygonDesc ford;
    const LoopPoint a = At(kFordFrom), b = At(kFordTo);
    float low = 1e9f;
    // The water is one flat sheet and needs a single height, so the ground is sampled across the
    // ford and the lowest value taken.
    for (float s = kFordFrom; s <= kFordTo; s += 0.0005f)
        for (float side = -26.0f; side <= 26.0f; side += 4.0f) {
            const LoopPoint p = At(s);
            low = std::min(low, Ground(p.x + p.nx * side, p.y + p.ny * side));
        }
    const float fordLevel = low - 0.5f;
    // The corners lie 27 units to either side, which keeps the water within the tapes at 30.
    const float corners[4][2] = {{a.x + a.nx * 27, a.y + a.ny * 27}, {b.x + b.nx * 27, b.y + b.ny * 27},
                                 {b.x - b.nx * 27, b.y - b.ny * 27}, {a.x - a.nx * 27, a.y - a.ny * 27}};
    // Forward along the left side, then across to the right: clockwise.
    for (const auto& c : corners) ford.points.insert(ford.points.end(), {c[0], c[1], fordLevel});
    ford.scaleU = ford.scaleV = 0.08f;
    ford.firstTexture = 3;
    d.polygons = {pond, ford};
    return WaterBody(d);
}

}  // namespace tools
