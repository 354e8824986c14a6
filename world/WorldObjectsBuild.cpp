// After loading: every instance's matrices, the flag-1 triangles, the grid of
// cells over the instances, and the prelit colours.
#include <algorithm>
#include <cmath>

#include "render/MeshModel.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "world/CollisionMesh.h"
#include "world/EventSounds.h"
#include "world/Terrain.h"
#include "world/WorldObjects.h"

namespace {

// Loaded instances are made ready for drawing and collision. BuildWorldObjects works out their
// matrices and sizes a grid over them, or over one terrain width when the terrain wraps;
// PlaceInstance then finds each instance's rectangle of cells, and BuildCellLists turns the
// rectangles into one list per cell. That order is fixed: the grid needs the positions and radii,
// and the rectangles need the grid. PrelightWorldObjects uses the world matrices, so it has to
// follow the build.
Vec3 Unit(Vec3 v) {
    NormalizeVec3(&v);
    return v;
}

bool IsZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The "None" name skips the search and gives -1, the same value a mesh starts with.
int32_t SoundIndex(const std::string& name) {
    return name == WORLD_OBJECT_NO_SOUND ? -1 : FindEventSound(name.c_str());
}

// Between 1 and 64 cells per axis. An extent of 3000 asks for 96 and gets 64, so its cells come
// out wider, at 46.875 units.
int32_t GridCount(float extent) {
    const int64_t n = FloatToInt(extent * WORLD_OBJECT_CELLS_PER_UNIT);
    if (n < 1) return 1;
    return n > WORLD_OBJECT_GRID_MAX ? WORLD_OBJECT_GRID_MAX : static_cast<int32_t>(n);
}

// Floor, so a point just before the grid's start is not counted into its
// first cell, and clamped to the grid (NaN goes to the first cell).
int32_t CellOf(float offset, float cell, int32_t count) {
    const float f = std::floor(offset / cell);
    if (!(f >= 0.0f)) return 0;
    // Compared as a float before the cast, because a huge offset would not fit an int32_t.
    if (f >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<int32_t>(f);
}

// Leaves out the fourth row and column and with them the translation, so points transformed by the
// result are relative to the instance's position.
void Copy3(const Matrix4& m, Matrix3* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out->m[r * 3 + c] = m.m[r * 4 + c];
}

// Vertices, planes and the cell rectangle of one instance.
void PlaceInstance(WorldObjectInstance& instance, const MeshModel& mesh, const WorldObjectGrid& grid) {
    const bool own = (instance.file.flags & WORLD_OBJECT_OWN_TRIANGLES) != 0;
    // The build runs again after a removal, so the old vertices and planes must go before new ones
    // are appended.
    instance.vertices.clear();
    instance.planes.clear();
    if (own) instance.vertices.reserve(static_cast<size_t>(mesh.vertexCount));
    const float x = instance.file.position.x, y = instance.file.position.y;
    // The position is only a fallback for a mesh without vertices. Otherwise vertex 0 replaces it,
    // so an origin far from the geometry doesn't widen the rectangle.
    float minX = x, maxX = x, minY = y, maxY = y;
    const MeshVertex* frame = mesh.Empty() ? nullptr : mesh.Frame(0);
    for (int32_t k = 0; frame && k < mesh.vertexCount; ++k) {
        const Vec3 p{frame[k].x, frame[k].y, frame[k].z};
        Vec3 q;
        TransformVec3(&instance.world3, &p, &q);
        if (own) instance.vertices.push_back(q);
        if (k == 0 || q.x + x < minX) minX = q.x + x;
        if (k == 0 || q.x + x > maxX) maxX = q.x + x;
        if (k == 0 || q.y + y < minY) minY = q.y + y;
        if (k == 0 || q.y + y > maxY) maxY = q.y + y;
    }
    if (own && frame) {
        instance.planes.reserve(static_cast<size_t>(mesh.triangleCount));
        // Corner numbers start from 0 in each batch, while tri runs on through all of them. After
        // a first batch of 24 vertices, corner 5 of the second becomes vertex 29.
        int32_t tri = 0, base = 0;
        for (const MeshBatch& batch : mesh.batches) {
            // The second condition stops at the mesh's own triangle count should the batches add
            // up to more.
            for (int32_t k = 0; k < batch.triangleCount && tri < mesh.triangleCount; ++k, ++tri) {
                const uint16_t* corner = &mesh.triangles[static_cast<size_t>(tri) * 3];
                WorldObjectPlane plane{};
                for (int c = 0; c < 3; ++c) plane.corners[c] = base + corner[c];
                const Vec3 n = mesh.faceNormals[static_cast<size_t>(tri)];
                // The rotation without scale keeps the normal's length. The constant then makes
                // normal · p + constant zero on the plane, for p relative to the instance: normal
                // (0, 0, 1) through a corner at z = 2 gives -2.
                TransformVec3(&instance.rotation3, &n, &plane.normal);
                const Vec3& q = instance.vertices[static_cast<size_t>(plane.corners[0])];
                plane.constant = -DotVec3(&plane.normal, &q);
                instance.planes.push_back(plane);
            }
            base += batch.vertexCount;
        }
    }
    // Both ends are included, so first column 3 and last column 5 make 3 columns. Anything outside
    // the grid is clamped into its border cells and so remains in some list.
    instance.firstColumn = CellOf(minX - grid.minX, grid.cellWidth, grid.columns);
    instance.firstRow = CellOf(minY - grid.minY, grid.cellHeight, grid.rows);
    instance.columns = CellOf(maxX - grid.minX, grid.cellWidth, grid.columns) - instance.firstColumn + 1;
    instance.rows = CellOf(maxY - grid.minY, grid.cellHeight, grid.rows) - instance.firstRow + 1;
    if (instance.columns < 1) instance.columns = 1;
    if (instance.rows < 1) instance.rows = 1;
}

void BuildCellLists(WorldObjectGrid& grid, const std::vector<WorldObjectInstance>& instances) {
    const size_t columns = static_cast<size_t>(std::max(grid.columns, 0));
    const size_t cells = columns * static_cast<size_t>(std::max(grid.rows, 0));
    // Each instance's covered cells, clipped to the grid.
    auto span = [&](const WorldObjectInstance& i, int32_t* c0, int32_t* c1, int32_t* r0, int32_t* r1) {
        *c0 = std::max(i.firstColumn, 0);
        *c1 = static_cast<int32_t>(std::min<int64_t>(int64_t{i.firstColumn} + i.columns, grid.columns));
        *r0 = std::max(i.firstRow, 0);
        *r1 = static_cast<int32_t>(std::min<int64_t>(int64_t{i.firstRow} + i.rows, grid.rows));
    };
    // Counted first, then filled in instance order: each cell's list is its
    // instances in ascending order and a -1, in one pass over the instances.
    std::vector<int32_t> count(cells, 0);
    for (const WorldObjectInstance& i : instances) {
        int32_t c0, c1, r0, r1;
        span(i, &c0, &c1, &r0, &r1);
        for (int32_t row = r0; row < r1; ++row)
            for (int32_t column = c0; column < c1; ++column) ++count[size_t(row) * columns + size_t(column)];
    }
    grid.heads.assign(cells, 0);
    size_t total = 0;
    // Each cell gets its count plus one slot for the -1. Counts of 2, 0 and 1 give heads 0, 3 and
    // 4 and six entries in all.
    for (size_t c = 0; c < cells; ++c) {
        grid.heads[c] = static_cast<int32_t>(total);
        total += static_cast<size_t>(count[c]) + 1;
    }
    // Filling with -1 first writes every terminator at once. The second pass covers the same spans
    // as the count, so it stops just short of each list's last slot.
    grid.entries.assign(total, -1);
    // A copy serves as the write positions, because the heads must go on pointing at the start of
    // their lists.
    std::vector<int32_t> fill(grid.heads.begin(), grid.heads.end());
    for (size_t k = 0; k < instances.size(); ++k) {
        int32_t c0, c1, r0, r1;
        span(instances[k], &c0, &c1, &r0, &r1);
        for (int32_t row = r0; row < r1; ++row)
            for (int32_t column = c0; column < c1; ++column)
                grid.entries[static_cast<size_t>(fill[size_t(row) * columns + size_t(column)]++)] = static_cast<int32_t>(k);
    }
}

}  // namespace

// Straight up gives s = (0, 1, 0) and r = (-1, 0, 0), so even an upright object is mirrored in x.
// Taking r as d × s is what makes the frame left-handed.
void WorldObjectDirectionFrame(Vec3 direction, Matrix4* out) {
    Vec3 d = IsZero(direction) ? Vec3{0.0f, 0.0f, 1.0f} : Unit(direction);
    // A NaN differs from itself, so a direction that cannot be normalised falls back to up instead
    // of spoiling the matrices.
    if (!(d.x == d.x && d.y == d.y && d.z == d.z)) d = {0.0f, 0.0f, 1.0f};
    Vec3 s;
    const Vec3 xAxis{1.0f, 0.0f, 0.0f}, yAxis{0.0f, 1.0f, 0.0f};
    CrossVec3(&d, &xAxis, &s);
    // Along x the cross product vanishes: y gives the frame its side instead.
    if (DotVec3(&s, &s) < 1e-12f) CrossVec3(&d, &yAxis, &s);
    // The cross product is shorter than 1 unless d is at right angles to the axis. With s made
    // unit length here, r needs no normalising.
    s = Unit(s);
    Vec3 r;
    CrossVec3(&d, &s, &r);
    SetIdentityMatrix4(out);
    const Vec3 rows[3] = {r, s, d};
    for (int k = 0; k < 3; ++k) {
        out->m[k * 4 + 0] = rows[k].x;
        out->m[k * 4 + 1] = rows[k].y;
        out->m[k * 4 + 2] = rows[k].z;
    }
}

void WorldObjectMatrices(const WorldObjectRecord& file, Matrix4* rotation, Matrix4* world) {
    Matrix4 d, rx, ry, rz, scale, move;
    WorldObjectDirectionFrame(file.direction, &d);
    SetRotationMatrixX(&rx, file.rotationX);
    SetRotationMatrixY(&ry, file.rotationY);
    SetRotationMatrixZ(&rz, file.rotationZ);
    // Turned about y, then x, then z, then by the direction frame.
    Matrix4 r;
    MultiplyMatrix4(&rx, &ry, &r);
    // The result overwrites its own right-hand input, so MultiplyMatrix4 has to allow that.
    MultiplyMatrix4(&rz, &r, &r);
    MultiplyMatrix4(&d, &r, rotation);
    SetScaleMatrix4(&scale, file.scale);
    // The height offset enters only the matrix; the record's position stays as stored.
    SetTranslationMatrix4(&move, file.position.x, file.position.y, file.position.z + file.heightOffset);
    Matrix4 w;
    MultiplyMatrix4(&scale, rotation, &w);
    MultiplyMatrix4(&move, &w, world);
}

// Can be run again at any time on the loaded state, and must be whenever instances change places.
// Sounds are resolved first, even when there are no instances.
void BuildWorldObjects() {
    WorldObjectState& s = WorldObjects;
    for (WorldObjectMesh& m : s.meshes) {
        m.sound1 = SoundIndex(m.hitSound1);
        m.sound2 = SoundIndex(m.hitSound2);
    }
    // With no instances the grid keeps zero columns, which RemoveWorldObject reads as not built.
    s.grid = WorldObjectGrid{};
    if (s.instances.empty()) return;

    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (size_t k = 0; k < s.instances.size(); ++k) {
        WorldObjectInstance& i = s.instances[k];
        WorldObjectMatrices(i.file, &i.rotation, &i.world);
        Copy3(i.world, &i.world3);
        Copy3(i.rotation, &i.rotation3);
        const float x = i.file.position.x, y = i.file.position.y, r = i.radius;
        if (k == 0 || x - r < minX) minX = x - r;
        if (k == 0 || x + r > maxX) maxX = x + r;
        if (k == 0 || y - r < minY) minY = y - r;
        if (k == 0 || y + r > maxY) maxY = y + r;
    }
    WorldObjectGrid& g = s.grid;
    // The extra 0.1 gives a single instance of radius 0 an extent above zero and keeps the far
    // edge inside the last cell.
    float extentX = (maxX - minX) + 0.1f, extentY = (maxY - minY) + 0.1f;
    const WorldBoundsRecord& tb = Terrain.bounds;
    // The terrain has to be loaded before this, or a wrapping world gets a grid fitted to its
    // instances instead.
    if (TerrainLoaded() && Terrain.wraps && tb.maxX > tb.minX && tb.maxY > tb.minY) {
        // One terrain width is exactly the grid's columns, so a wrap copy
        // is a whole number of columns away.
        minX = tb.minX, minY = tb.minY;
        extentX = tb.maxX - tb.minX, extentY = tb.maxY - tb.minY;
    }
    // Written as a negated test so that NaN, which fails every comparison, is caught too.
    if (!(extentX > 0.0f && extentY > 0.0f) || !std::isfinite(extentX) || !std::isfinite(extentY)) {
        extentX = extentY = 1.0f;  // instances at no finite place: one cell
        minX = minY = 0.0f;
    }
    g.minX = minX;
    g.minY = minY;
    g.columns = GridCount(extentX);
    g.rows = GridCount(extentY);
    // Derived from the rounded count, not the cells-per-unit constant, so that the cells cover the
    // extent exactly.
    g.cellWidth = extentX / static_cast<float>(g.columns);
    g.cellHeight = extentY / static_cast<float>(g.rows);

    for (WorldObjectInstance& i : s.instances) PlaceInstance(i, *s.meshes[i.file.mesh].model, g);
    BuildCellLists(g, s.instances);
    // Found through the model's name, so instances sharing a mesh share its collision mesh.
    for (WorldObjectInstance& i : s.instances) i.collisionMesh = FindCollisionMesh(s.meshes[i.file.mesh].model->name);
}

void PrelightWorldObjects() {
    // Without the light pool's hook nothing is lit: the instances draw as not prelit.
    for (WorldObjectInstance& i : WorldObjects.instances) {
        // Cleared before the skip below, so a second run neither appends to old colours nor keeps
        // them when lighting is off.
        i.colours.clear();
        if (!AdapterLightVertices || (i.file.flags & WORLD_OBJECT_NOT_PRELIT)) continue;
        MeshModel* mesh = WorldObjects.meshes[i.file.mesh].model.get();
        auto light = [&](MeshModel* m) {
            if (!m->currentFrame || m->transformed.size() < static_cast<size_t>(m->vertexCount)) return;
            // The mesh's transformed vertices serve as scratch space. Instances share the mesh, so
            // the colours are copied out before the next one overwrites them.
            AdapterLightVertices(&i.world, 100.0f, m->currentFrame, m->transformed.data(), m->vertexCount, 255);
            for (int32_t k = 0; k < m->vertexCount; ++k) i.colours.push_back(m->transformed[static_cast<size_t>(k)].diffuse);
        };
        // Counts the vertices that should be lit, whether or not light() accepts the level. With
        // 100 in the mesh and 40 in a child that is skipped, 100 colours against 140 expected
        // discards the lot.
        size_t expected = static_cast<size_t>(mesh->vertexCount);
        light(mesh);
        for (auto& child : mesh->lodChildren) {
            if (!child) continue;
            expected += static_cast<size_t>(child->vertexCount);
            light(child.get());
        }
        // Drawing reads one colour per vertex of every level: all or none.
        if (i.colours.size() != expected) i.colours.clear();
    }
}
