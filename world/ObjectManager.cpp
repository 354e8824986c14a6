// Object pool, live list, sector grid and placement.

#include "world/ObjectManager.h"
#include "os/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "world/ObjectManagerInternal.h"
#include "world/SceneNode.h"

ObjectManagerState ObjectManager = {};

namespace {

constexpr float CELL_EDGE_MARGIN = 0.00001f; // keeps objects strictly inside the box

void Print(const char* text) { os::Log(os::LogLevel::Error, "objects", "%s", text); }

// sector names the list the object is in.
void UnlinkFromSector(SceneObject* object, uint32_t sector) {
    // The sector must be the one the object was linked under: an object without sectorPrev is
    // recognised only by comparing it with this list's head, so a wrong index would leave the real
    // head pointing at it.
    SceneObject** head = &ObjectManager.sectors[sector];
    if (object->sectorPrev) {
        object->sectorPrev->sectorNext = object->sectorNext;
    } else if (*head == object) {
        *head = object->sectorNext;
    }
    if (object->sectorNext) object->sectorNext->sectorPrev = object->sectorPrev;
    // With the links cleared and the head moved on, unlinking the object again changes nothing.
    object->sectorPrev = nullptr;
    object->sectorNext = nullptr;
}

// The list is chosen from the object's cell fields, so these must be final before the call.
void LinkToSector(SceneObject* object) {
    SceneObject** head = &ObjectManager.sectors[SectorIndexOf(object)];
    object->sectorPrev = nullptr;
    object->sectorNext = *head;
    if (*head) (*head)->sectorPrev = object;
    *head = object;
}

// Cuts the indices to the grid; an index that was cut puts the object at the
// far edge of its last cell.
void StoreClampedCell(SceneObject* object, uint32_t ix, uint32_t iy, uint32_t iz) {
    const uint32_t dims[3] = {ObjectManager.nx, ObjectManager.ny, ObjectManager.nz};
    const float cells[3] = {ObjectManager.cellSize.x, ObjectManager.cellSize.y, ObjectManager.cellSize.z};
    float* offsets[3] = {&object->cellOffset.x, &object->cellOffset.y, &object->cellOffset.z};
    const uint32_t idx[3] = {ix, iy, iz};
    for (int a = 0; a < 3; ++a) {
        uint32_t i = idx[a];
        // With 10 cells of size 10, index 12 becomes 9 and the offset 9.99999. InitObjectManager
        // refuses zero dimensions, so the subtraction cannot wrap.
        if (i > dims[a] - 1) {
            i = dims[a] - 1;
            *offsets[a] = cells[a] - CELL_EDGE_MARGIN;
        }
        object->cell[a] = i;
    }
}

// Places the object; linked says whether it already sits in a sector list.
void PlaceSceneObject(SceneObject* object, float x, float y, float z, bool linked) {
    const float pos[3] = {x, y, z};
    const float mins[3] = {ObjectManager.boxMin.x, ObjectManager.boxMin.y, ObjectManager.boxMin.z};
    const float extents[3] = {ObjectManager.extent.x, ObjectManager.extent.y, ObjectManager.extent.z};
    const float cells[3] = {ObjectManager.cellSize.x, ObjectManager.cellSize.y, ObjectManager.cellSize.z};
    uint32_t idx[3];
    float off[3];
    for (int a = 0; a < 3; ++a) {
        float r = pos[a] - mins[a];
        if (!(r >= 0.0f)) r = 0.0f; // negative or NaN
        if (r > extents[a] - CELL_EDGE_MARGIN) r = extents[a] - CELL_EDGE_MARGIN;
        idx[a] = static_cast<uint32_t>(FloatToInt(r / cells[a]));
        float o = r - static_cast<float>(idx[a]) * cells[a];
        while (o > cells[a]) o -= cells[a];
        while (o < 0.0f) o += cells[a];
        off[a] = o;
    }
    // Taken before the cell fields change, because they are the only record of which list holds
    // the object.
    const uint32_t oldSector = SectorIndexOf(object);
    object->cellOffset = {off[0], off[1], off[2]};
    StoreClampedCell(object, idx[0], idx[1], idx[2]);
    if (linked && SectorIndexOf(object) != oldSector) {
        UnlinkFromSector(object, oldSector);
        LinkToSector(object);
    }
    // The position is rebuilt from cell and offset, so node, body and grid agree even when the
    // request lay outside the box. With minimum -50 and cell size 10, x = -20 gives cell 3, offset
    // 0 and -20 again.
    const Vec3 world = {
        static_cast<float>(object->cell[0]) * cells[0] + object->cellOffset.x + mins[0],
        static_cast<float>(object->cell[1]) * cells[1] + object->cellOffset.y + mins[1],
        static_cast<float>(object->cell[2]) * cells[2] + object->cellOffset.z + mins[2],
    };
    object->node->SetSceneNodePosition(world.x, world.y, world.z);
    // On the first placement the record is freshly zeroed, so previousPosition becomes the origin.
    object->body.previousPosition = object->body.position;
    object->body.position = world;
}

// Does not destroy nodes, so live objects must be deleted first. It also serves a half-finished
// start, since freeing a null pointer does nothing.
void ReleaseStorage() {
    std::free(ObjectManager.sectors);
    std::free(ObjectManager.pool);
    ObjectManager = {};
}

} // namespace

// x runs fastest, then y, then z. In a 4 x 3 x 2 grid, cell (1, 2, 1) gives (1 * 3 + 2) * 4 + 1 =
// 21.
uint32_t SectorIndexOf(const SceneObject* object) {
    return (object->cell[2] * ObjectManager.ny + object->cell[1]) * ObjectManager.nx + object->cell[0];
}

// Compares addresses as integers and reads inUse only once the pointer is known to fall on a
// record of the pool, so a foreign pointer is never dereferenced.
bool IsLiveSceneObject(const SceneObject* object) {
    if (!object || !ObjectManager.pool) return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(ObjectManager.pool);
    const uintptr_t p = reinterpret_cast<uintptr_t>(object);
    if (p < base || p >= base + sizeof(SceneObject) * ObjectManager.capacity) return false;
    if ((p - base) % sizeof(SceneObject) != 0) return false;
    return object->inUse != 0;
}

int32_t InitObjectManager(uint32_t /*reserved*/, uint32_t nx, uint32_t ny, uint32_t nz,
                          float minX, float minY, float minZ,
                          float maxX, float maxY, float maxZ) {
    // A second start deletes every object of the first, so old object pointers must not be kept
    // across it.
    if (ObjectManager.pool) ShutdownObjectManager();
    ObjectManager = {};
    if (nx == 0 || ny == 0 || nz == 0) return 1;
    ObjectManager.boxMin = {minX, minY, minZ};
    ObjectManager.boxMax = {maxX, maxY, maxZ};
    ObjectManager.extent = {maxX - minX, maxY - minY, maxZ - minZ};
    ObjectManager.capacity = MAXOBJECTS;

    ObjectManager.pool = static_cast<SceneObject*>(std::calloc(MAXOBJECTS, sizeof(SceneObject)));
    if (!ObjectManager.pool) {
        Print("MAXOBJECTS Allocation Error");
        return 1;
    }
    // Free records are chained through liveNext. The last one keeps the null from calloc, which
    // ends the chain.
    for (uint32_t i = 0; i + 1 < MAXOBJECTS; ++i) ObjectManager.pool[i].liveNext = &ObjectManager.pool[i + 1];
    ObjectManager.freeHead = &ObjectManager.pool[0];

    ObjectManager.nx = nx;
    ObjectManager.ny = ny;
    ObjectManager.nz = nz;
    ObjectManager.cellSize = {ObjectManager.extent.x / static_cast<float>(nx),
                              ObjectManager.extent.y / static_cast<float>(ny),
                              ObjectManager.extent.z / static_cast<float>(nz)};

    // Widened before multiplying: 65536 x 65536 x 1 would wrap to 0 in 32 bits, but here exceeds
    // the limit and is refused. 256 x 256 x 256 is just allowed.
    const uint64_t sectorCount = static_cast<uint64_t>(nx) * ny * nz;
    if (sectorCount > (uint64_t{1} << 24)) {
        Print("SectorList Allocation Error");
        ReleaseStorage();
        return 1;
    }
    ObjectManager.sectors = static_cast<SceneObject**>(std::calloc(sectorCount, sizeof(SceneObject*)));
    if (!ObjectManager.sectors) {
        Print("SectorList Allocation Error");
        ReleaseStorage();
        return 1;
    }
    return 0;
}

// Each deletion moves liveHead on, which ends the loop. The storage goes last because deletion
// still needs the pool and the sector lists.
int32_t ShutdownObjectManager() {
    while (ObjectManager.liveHead) DeleteSceneObject(ObjectManager.liveHead);
    ReleaseStorage();
    return 0;
}

int32_t CreateSceneObject(SceneObject** out, const SceneObjectDesc* desc) {
    if (out) *out = nullptr;
    if (!ObjectManager.pool || !desc) return 1;
    // Stops at 199 live objects: with count 199, 199 + 1 reaches MAXOBJECTS and the call fails.
    if (ObjectManager.count + 1 >= MAXOBJECTS || !ObjectManager.freeHead) {
        Print("Can not allocate another object");
        return 1;
    }
    // Allocated before a record is taken, so a failure here leaves the free list and count
    // untouched.
    SceneNode* node = new (std::nothrow) SceneNode();
    if (!node) return 1;

    SceneObject* object = ObjectManager.freeHead;
    // The next free link must be read before the memset below wipes it.
    ObjectManager.freeHead = object->liveNext;
    ++ObjectManager.count;

    std::memset(object, 0, sizeof *object);
    object->inUse = 1;
    object->liveNext = ObjectManager.liveHead;
    if (ObjectManager.liveHead) ObjectManager.liveHead->livePrev = object;
    ObjectManager.liveHead = object;

    // Names longer than 31 characters are cut.
    const size_t len = strnlen(desc->name, OBJECT_NAME_SIZE - 1);
    std::memcpy(object->name, desc->name, len);
    object->name[len] = '\0';
    object->type = desc->type;
    object->node = node;

    // Not linked yet, so placement only sets the cell fields; LinkToSector then picks the list
    // from them.
    PlaceSceneObject(object, desc->x, desc->y, desc->z, false);
    LinkToSector(object);
    if (out) *out = object;
    return 0;
}

int32_t DeleteSceneObject(SceneObject* object) {
    if (!IsLiveSceneObject(object)) return 1;
    // Finds the list from the current cell fields, so code that changes them must relink the
    // object as well.
    UnlinkFromSector(object, SectorIndexOf(object));
    if (object->livePrev) {
        object->livePrev->liveNext = object->liveNext;
    } else {
        ObjectManager.liveHead = object->liveNext;
    }
    if (object->liveNext) object->liveNext->livePrev = object->livePrev;
    if (object->node) {
        object->node->DestroySceneNode();
        delete object->node;
        object->node = nullptr;
    }
    object->inUse = 0;
    object->livePrev = nullptr;
    // liveNext now leads into the free list, so a walk over live objects must not follow it from a
    // deleted record. This record is also the next one handed out.
    object->liveNext = ObjectManager.freeHead;
    ObjectManager.freeHead = object;
    --ObjectManager.count;
    return 0;
}

namespace {

// Folds only A to Z. A shorter name fails at its terminating zero, so prefixes do not match.
bool NamesEqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

} // namespace

int32_t FindSceneObject(const char* name, SceneObject** out) {
    if (out) *out = nullptr;
    const size_t len = name ? strnlen(name, OBJECT_NAME_SIZE + 1) : 0;
    // A 32-character name passes this check but matches nothing, because stored names hold at most
    // 31.
    if (len == 0 || len > OBJECT_NAME_SIZE) {
        Print("ObjectName too long or zero sized");
        return 1;
    }
    // The list runs newest first, so among equal names the latest created object is returned.
    for (SceneObject* o = ObjectManager.liveHead; o; o = o->liveNext) {
        if (NamesEqualIgnoringCase(o->name, name)) {
            if (out) *out = o;
            return 0;
        }
    }
    return 2;
}

int32_t SetSceneObjectBehaviour(SceneObject* object, SceneObjectBehaviour behaviour) {
    if (!IsLiveSceneObject(object)) return 1;
    // Null is accepted and switches the behaviour off, as UpdateSceneObjects skips objects without
    // one.
    object->behaviour = behaviour;
    return 0;
}

int32_t SetSceneObjectMatrix(SceneObject* object, const float* matrix) {
    if (!IsLiveSceneObject(object) || !matrix) return 1;
    // Goes to the node alone: body.position, the cell and the sector list are not updated here.
    object->node->SetSceneNodeMatrix(matrix);
    return 0;
}

int32_t GetSceneObjectMatrix(SceneObject* object, float* matrix) {
    if (!IsLiveSceneObject(object) || !matrix) return 1;
    // Copies the world matrix as it stands, without UpdateSceneNodeMatrix, so it can lag behind a
    // change made since the last update.
    for (int i = 0; i < 16; ++i) matrix[i] = object->node->worldMatrix.m[i];
    return 0;
}

int32_t SetSceneObjectPosition(SceneObject* object, float x, float y, float z) {
    if (!IsLiveSceneObject(object)) return 1;
    // Already in a sector list, so placement moves it to another list when its sector changes.
    PlaceSceneObject(object, x, y, z, true);
    return 0;
}

int32_t GetSceneObjectPosition(SceneObject* object, Vec3* out) {
    if (!IsLiveSceneObject(object) || !out) return 1;
    *out = object->body.position;
    return 0;
}

// Changes only the cell, and the offset of an axis that was cut; node and body.position stay where
// they were.
int32_t ClampSceneObjectCell(SceneObject* object, uint32_t ix, uint32_t iy, uint32_t iz) {
    if (!IsLiveSceneObject(object)) return 1;
    // Keep the sector lists in step with the cell fields, which deletion relies on.
    UnlinkFromSector(object, SectorIndexOf(object));
    StoreClampedCell(object, ix, iy, iz);
    LinkToSector(object);
    return 0;
}
