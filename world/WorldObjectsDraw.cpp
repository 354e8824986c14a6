// Drawing the instances of the cells the camera sees, with the copies of a
// wrapping world, and colliding bodies with the instances near them.
#include <cmath>

#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "world/CollisionMesh.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldObjects.h"

namespace {

// A run of cells along one axis: from first, span + 1 cells, drawn shifted
// by offset (one terrain extent per whole grid passed on the way).
struct CellRun {
    int32_t first = 0;
    int32_t span = -1;   // below 0: nothing
    float offset = 0.0f;
};

// A NaN or infinite cell number, or hi below lo, leaves span at -1, which RenderWorldObjects takes
// as nothing to draw.
CellRun ViewRun(float lo, float hi, float gridMin, float cell, int32_t count, bool wraps, float extent) {
    CellRun run;
    const double a = std::floor((static_cast<double>(lo) - gridMin) / cell);
    const double b = std::floor((static_cast<double>(hi) - gridMin) / cell);
    if (!std::isfinite(a) || !std::isfinite(b) || b < a) return run;
    if (!wraps) {
        // Both ends are clamped before the casts, so a view wholly beside the grid still yields
        // the nearest edge cell: with 16 cells, a = 20 and b = 25 both become 15 and span is 0.
        const double last = count - 1;
        double first = a < 0 ? 0 : a, end = b < 0 ? 0 : b;
        if (end > last) end = last;
        if (first > last) first = last;
        run.first = static_cast<int32_t>(first);
        run.span = static_cast<int32_t>(end - first);
        return run;
    }
    // Floor-mod instead of stepping a grid at a time, and no more than two
    // whole grids across, however wide the view claims to be.
    double first = std::fmod(a, static_cast<double>(count));
    // fmod keeps the sign of a, so a negative remainder is lifted into the grid. With 16 cells, a
    // = -3 and b = 2, first is 13, grids is -1, span is 5 and offset is plus one extent, which
    // DrawMatrix subtracts to put column 13 just left of column 0.
    if (first < 0) first += count;
    const double grids = (a - first) / count;
    const double span = b - a;
    run.first = static_cast<int32_t>(first);
    run.span = span > 2.0 * count - 1 ? 2 * count - 1 : static_cast<int32_t>(span);
    run.offset = static_cast<float>(-grids * static_cast<double>(extent));
    return run;
}

// The world matrix an instance draws with: its own is left alone, so the
// collision never sees a wrap shift or the camera's turn.
void DrawMatrix(const WorldObjectInstance& i, const RenderContext* context, float offX, float offY, Matrix4* out) {
    *out = i.world;
    out->m[12] = i.file.position.x - offX;
    out->m[13] = i.file.position.y - offY;
    if (!(i.file.flags & WORLD_OBJECT_FACES_CAMERA) || !context || !context->cameraMatrix) return;
    const float* cam = context->cameraMatrix->m;
    // forward is flattened before it is normalised, so it stays level however the camera is
    // pitched. Only the axis rows are replaced below, so the shifted position survives.
    Vec3 right{cam[0], cam[1], cam[2]}, forward{cam[4], cam[5], 0.0f}, up;
    NormalizeVec3(&forward);
    CrossVec3(&right, &forward, &up);
    const Vec3 rows[3] = {right, forward, up};
    for (int r = 0; r < 3; ++r) {
        out->m[r * 4 + 0] = rows[r].x;
        out->m[r * 4 + 1] = rows[r].y;
        out->m[r * 4 + 2] = rows[r].z;
    }
}

void DrawInstance(WorldObjectInstance& i, RenderContext* context, float offX, float offY) {
    // An instance can be listed in several cells. It is skipped when met again at the shift it was
    // last drawn with, but let through at another shift, so that its wrapped copy is drawn too.
    if (i.drawStamp == WorldObjects.frameStamp && i.wrapX == offX && i.wrapY == offY) return;
    i.drawStamp = WorldObjects.frameStamp;
    i.wrapX = offX;
    i.wrapY = offY;
    if (!i.visible) return;
    Matrix4 m;
    DrawMatrix(i, context, offX, offY, &m);
    MeshModel* mesh = WorldObjects.meshes[i.file.mesh].model.get();
    const bool lit = !(i.file.flags & WORLD_OBJECT_NOT_PRELIT) && !i.colours.empty();
    mesh->Draw(context, &m, lit ? MESH_DRAW_COLOURS : 0, lit ? i.colours.data() : nullptr);
}

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The sign tells on which side of the edge q lies. The size grows with the edge: for a unit normal
// and q in the plane, 0.5 off an edge 4 long gives 2, so the margin is no plain distance.
float SideTest(const Vec3& n, const Vec3& a, const Vec3& b, const Vec3& q) {
    const Vec3 edge = Sub(b, a), toQ = Sub(q, a);
    Vec3 c;
    CrossVec3(&edge, &toQ, &c);
    return DotVec3(&n, &c);
}

void CollideTriangles(CollisionBody* body, const WorldObjectInstance& i, const WorldObjectMesh& mesh) {
    // Spheres are only translated into the instance's frame, so the stored planes and vertices
    // must already carry its rotation and scale.
    const Vec3 t{i.file.position.x, i.file.position.y, i.file.position.z + i.file.heightOffset};
    for (uint32_t s = 0; s < body->sphereCount; ++s) {
        CollisionSphere& sphere = body->spheres[s];
        const float r = sphere.radius;
        const Vec3 e = Sub(Add(body->position, sphere.centre), t);
        // i.radius has to reach the farthest vertex from the origin, or hits there are lost. The
        // negated test also skips a NaN length.
        if (!(GetVec3Length(&e) < i.radius + r)) continue;
        for (const WorldObjectPlane& plane : i.planes) {
            const float dist = DotVec3(&plane.normal, &e) + plane.constant;
            // Planes are one-sided. With r = 1, normal (0, 0, 1) and constant -2, a centre at
            // height 2.5 has dist 0.5 and passes; at 1.9 dist is -0.1 and the plane is skipped.
            if (!(dist >= 0.0f && dist <= r)) continue;
            const Vec3 q = Sub(e, {plane.normal.x * dist, plane.normal.y * dist, plane.normal.z * dist});
            const Vec3& v0 = i.vertices[static_cast<size_t>(plane.corners[0])];
            const Vec3& v1 = i.vertices[static_cast<size_t>(plane.corners[1])];
            const Vec3& v2 = i.vertices[static_cast<size_t>(plane.corners[2])];
            // The mirrored frame makes inside negative.
            if (!(SideTest(plane.normal, v0, v1, q) <= WORLD_OBJECT_INSIDE_MARGIN &&
                  SideTest(plane.normal, v1, v2, q) <= WORLD_OBJECT_INSIDE_MARGIN &&
                  SideTest(plane.normal, v2, v0, q) <= WORLD_OBJECT_INSIDE_MARGIN))
                continue;
            if (!body->contact) continue;
            // info ends with this pass of the loop, so a callback must copy what it keeps. If it
            // moves the body, that counts from the next sphere on, since e is not recomputed
            // between planes.
            ContactInfo info{};
            info.ownSphereIndex = s;
            info.ownSphere = &sphere;
            info.triangle.point = Add(q, t);
            info.triangle.normal = plane.normal;
            info.triangle.hitSound1 = mesh.sound1;
            info.triangle.hitSound2 = mesh.sound2;
            body->contact(CONTACT_EVENT_TRIANGLE, &info, body->contactUser);
        }
    }
}

// Cells a body reaches along one axis, or false when it lies off the grid.
bool BodyRun(float centre, float reach, float gridMin, float cell, int32_t count, int32_t* first, int32_t* last) {
    const float a = std::floor((centre - reach - gridMin) / cell), b = std::floor((centre + reach - gridMin) / cell);
    // a == a fails for NaN, which must not reach the casts. With cell 10, gridMin 0 and reach 3, a
    // centre at 12 covers cells 0 to 1, while one at -5 gives b = -1 and is rejected.
    if (!(a == a) || !(b == b) || b < 0.0f || a >= static_cast<float>(count)) return false;
    *first = a < 0.0f ? 0 : static_cast<int32_t>(a);
    *last = b >= static_cast<float>(count) ? count - 1 : static_cast<int32_t>(b);
    return true;
}

}  // namespace

void RenderWorldObjects(RenderContext* context) {
    WorldObjectGrid& g = WorldObjects.grid;
    if (g.columns == 0 || !context) return;
    // Drawing and colliding share drawStamp, so each raises the stamp first to make the other's
    // marks stale.
    ++WorldObjects.frameStamp;
    const bool wraps = TerrainLoaded() && Terrain.wraps;
    const float extentX = Terrain.bounds.maxX - Terrain.bounds.minX;
    const float extentY = Terrain.bounds.maxY - Terrain.bounds.minY;
    const CellRun cols = ViewRun(context->groundMinX, context->groundMaxX, g.minX, g.cellWidth, g.columns, wraps, extentX);
    const CellRun rows = ViewRun(context->groundMinY, context->groundMaxY, g.minY, g.cellHeight, g.rows, wraps, extentY);
    if (cols.span < 0 || rows.span < 0) return;

    float offY = rows.offset;
    int32_t row = rows.first;
    for (int32_t j = 0; j <= rows.span; ++j, ++row) {
        // Reached only in a wrapping world, as the clamped run ends inside the grid. Lowering the
        // offset moves the next copy one extent further up the axis.
        if (row >= g.rows) {
            row = 0;
            offY -= extentY;
        }
        float offX = cols.offset;
        int32_t column = cols.first;
        for (int32_t k = 0; k <= cols.span; ++k, ++column) {
            if (column >= g.columns) {
                column = 0;
                offX -= extentX;
            }
            // heads gives where the cell's list starts in entries, and a negative entry ends it,
            // so even an empty cell needs that terminator.
            for (int32_t e = g.heads[static_cast<size_t>(row) * static_cast<size_t>(g.columns) + static_cast<size_t>(column)];
                 g.entries[static_cast<size_t>(e)] >= 0; ++e)
                DrawInstance(WorldObjects.instances[static_cast<size_t>(g.entries[static_cast<size_t>(e)])], context, offX,
                             offY);
        }
    }
}

int32_t CollideWithWorldObjects(CollisionBody* body) {
    WorldObjectGrid& g = WorldObjects.grid;
    if (g.columns == 0 || !body) return 0;
    ++WorldObjects.frameStamp;
    const float reach = body->boundingRadius;
    int32_t c0, c1, r0, r1;
    if (!BodyRun(body->position.x, reach, g.minX, g.cellWidth, g.columns, &c0, &c1) ||
        !BodyRun(body->position.y, reach, g.minY, g.cellHeight, g.rows, &r0, &r1))
        return 0;
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t column = c0; column <= c1; ++column) {
            for (int32_t e = g.heads[static_cast<size_t>(row) * static_cast<size_t>(g.columns) + static_cast<size_t>(column)];
                 g.entries[static_cast<size_t>(e)] >= 0; ++e) {
                WorldObjectInstance& i = WorldObjects.instances[static_cast<size_t>(g.entries[static_cast<size_t>(e)])];
                // No shifts are compared here, because bodies meet instances only at their own
                // position.
                if (i.drawStamp == WorldObjects.frameStamp) continue;
                i.drawStamp = WorldObjects.frameStamp;
                const WorldObjectMesh& mesh = WorldObjects.meshes[i.file.mesh];
                // An instance with neither its own triangles nor a collision mesh is passed
                // through. visible is not consulted, so hidden instances still collide.
                if (i.file.flags & WORLD_OBJECT_OWN_TRIANGLES)
                    CollideTriangles(body, i, mesh);
                else if (i.collisionMesh >= 0)
                    CollideSphereWithMesh(body, i.collisionMesh, i.file.scale, &i.world, &i.rotation, mesh.sound1,
                                          mesh.sound2, &i);
            }
        }
    }
    // The result is 0 on every path; triangle hits are reported through body->contact instead.
    return 0;
}
