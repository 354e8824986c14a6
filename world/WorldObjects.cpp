// The "OBJT" reader, the free and the accessors the dynamic objects use.
#include "world/WorldObjects.h"

#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "render/MeshModel.h"
#include "render/RenderDeviceAdapter.h"
#include "render/TextureBlock.h"
#include "base/ConfigRecord.h"
#include "world/EventSounds.h"

// One chunk body becomes the global state in file order: textures, meshes, instances, then
// optional hit-sound names. Radii come last because they need both the meshes and the instance
// scales. Reads are bounded by BodyReader beforehand or, where a loader reads the stream itself,
// checked with it afterwards, and a failure empties the state, so a caller gets the whole set or
// nothing. The accessors search or index that same state, so their pointers and places hold only
// until it changes. BuildWorldObjects must run after a load before matrices and grid mean
// anything.
WorldObjectState WorldObjects;

namespace {

// Reads inside the chunk body only: every count is checked against what is
// left of it before anything is allocated.
class BodyReader {
public:
    // The start is the stream's place at construction, so the reader must be made with the stream
    // at the body's first byte.
    BodyReader(DataStream* stream, uint32_t size) : stream_(stream), start_(stream->Tell()), size_(size) {}
    // Gives 0 rather than wrapping when the stream is outside the body: with size 100 and 104
    // bytes used, any further non-empty read is refused.
    uint64_t Left() const {
        const int64_t used = static_cast<int64_t>(stream_->Tell()) - start_;
        return used < 0 || static_cast<uint64_t>(used) > size_ ? 0 : size_ - static_cast<uint64_t>(used);
    }
    // Needed because the texture and mesh loaders move the stream without asking this reader;
    // going too far shows only afterwards.
    bool Overran() const { return static_cast<int64_t>(stream_->Tell()) - start_ > static_cast<int64_t>(size_); }
    bool Done() const { return static_cast<int64_t>(stream_->Tell()) - start_ == static_cast<int64_t>(size_); }
    // The narrowing cast loses nothing, since n is at most Left(), which never exceeds the 32-bit
    // body size.
    bool Bytes(void* out, uint64_t n) {
        if (n > Left()) return false;
        return n == 0 || stream_->Read(out, static_cast<uint32_t>(n)) == kStreamOk;
    }
    bool Skip(uint64_t n) {
        if (n > Left()) return false;
        return stream_->Seek(static_cast<int32_t>(n), SEEK_CUR) == kStreamOk;
    }
    bool U32(uint32_t* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *out = ReadU32LE(b);
        return true;
    }

private:
    DataStream* stream_;
    int64_t start_;
    uint64_t size_;
};

// The least a mesh can take, 156 bytes, used to bound the mesh count before the resize: 1000 bytes
// left admit at most 6 meshes.
constexpr uint64_t kEmbeddedMeshMinimum = 8 + 128 + 20;

// Reads all 56 bytes without a check, so the caller must supply a full buffer, zero-filled where
// the stored record was shorter.
void DecodeRecord(const uint8_t* b, WorldObjectRecord* r) {
    r->position = {ReadF32LE(b), ReadF32LE(b + 4), ReadF32LE(b + 8)};
    r->rotationX = ReadF32LE(b + 12);
    r->rotationY = ReadF32LE(b + 16);
    r->rotationZ = ReadF32LE(b + 20);
    r->scale = ReadF32LE(b + 24);
    r->heightOffset = ReadF32LE(b + 28);
    r->mesh = ReadU32LE(b + 32);
    r->direction = {ReadF32LE(b + 36), ReadF32LE(b + 40), ReadF32LE(b + 44)};
    r->flags = ReadU32LE(b + 48);
    r->id = ReadU32LE(b + 52);
}

// Measured from the mesh's origin, not its middle, and before scaling; a mesh without a current
// frame gives 0.
float PositionRadius(const MeshModel& mesh) {
    float radius = 0.0f;
    const MeshVertex* v = mesh.currentFrame;
    if (!v) return 0.0f;
    for (int32_t k = 0; k < mesh.vertexCount; ++k) {
        const Vec3 p{v[k].x, v[k].y, v[k].z};
        const float d = GetVec3Length(&p);
        if (d > radius) radius = d;
    }
    return radius;
}

// The stored normals point the other way in y and z.
void FlipNormals(MeshModel* mesh) {
    for (int32_t f = 0; f < mesh->frameCount; ++f) {
        MeshVertex* v = mesh->Frame(f);
        for (int32_t k = 0; k < mesh->vertexCount; ++k) {
            v[k].ny = -v[k].ny;
            v[k].nz = -v[k].nz;
        }
    }
}

bool ReadName(BodyReader& r, std::string* out) {
    uint32_t length = 0;
    if (!r.U32(&length)) return false;
    // The length word leaves out the closing byte, so "None" has length 4 and takes 5 bytes.
    // Adding in 64 bits keeps 0xFFFFFFFF from wrapping to 0.
    const uint64_t n = uint64_t{length} + 1;
    if (n > r.Left()) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    if (!r.Bytes(bytes.data(), n)) return false;
    // Up to the first zero, whatever the length word said.
    bytes.resize(std::strlen(bytes.c_str()));
    *out = bytes;
    return true;
}

// Drops what was read so far, textures included, so each failing step can simply return this
// result.
int32_t Reject(RenderDeviceAdapter* adapter, const char* what) {
    std::printf("World objects: %s; the chunk is left out\n", what);
    FreeWorldObjects(adapter);
    return WORLD_OBJECT_E_DAMAGED;
}

// With duplicate ids the first in load order wins. The pointer dies when the instance vector is
// erased from or replaced.
WorldObjectInstance* FirstWithId(uint32_t id) {
    for (WorldObjectInstance& i : WorldObjects.instances)
        if (i.file.id == id) return &i;
    return nullptr;
}

}  // namespace

int32_t LoadWorldObjects(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, WorldProgressRelay) {
    // Comes before the argument check, so even a call without a stream clears the previous track's
    // objects.
    FreeWorldObjects(adapter);
    if (!stream || !adapter) return WORLD_OBJECT_E_DAMAGED;
    BodyReader r(stream, bodySize);

    // Textures: the table holds at most 255, and each chunk's bytes must lie in the body.
    uint8_t head[12];
    if (!r.Bytes(head, sizeof head)) return Reject(adapter, "no texture block");
    const uint32_t textureCount = ReadU32LE(head + 8);
    if (textureCount > WORLD_OBJECT_MAX_TEXTURES || textureCount > r.Left() / 8)
        return Reject(adapter, "too many textures");
    const int32_t halfSize = Config.textureDetail == 0 ? 1 : 0;
    WorldObjects.textures.reserve(textureCount);
    for (uint32_t t = 0; t < textureCount; ++t) {
        int32_t number = 0;
        // The adapter reads the stream directly, so the overrun is tested after the call and ahead
        // of the status. Any other failure hands the adapter's own status to the caller.
        const int32_t status = adapter->CreateTableTextureFromStream(&WorldObjectTextures, stream, &number, 0, halfSize);
        if (r.Overran()) return Reject(adapter, "a texture runs past the chunk");
        if (status < 0) {
            std::printf("World objects: texture %u failed (0x%08X)\n", t, static_cast<unsigned>(status));
            FreeWorldObjects(adapter);
            return status;
        }
        WorldObjects.textures.push_back(number);
        adapter->SetTableTexture(&WorldObjectTextures, number);
    }

    uint32_t meshCount = 0;
    if (!r.Skip(8) || !r.U32(&meshCount)) return Reject(adapter, "no mesh block");
    if (meshCount > r.Left() / kEmbeddedMeshMinimum) return Reject(adapter, "more meshes than the chunk holds");
    WorldObjects.meshes.resize(meshCount);
    for (WorldObjectMesh& m : WorldObjects.meshes) {
        m.model = std::make_unique<MeshModel>(adapter);
        if (r.Left() < kEmbeddedMeshMinimum || m.model->LoadFromStream(stream, 1) != 0 || r.Overran())
            return Reject(adapter, "a mesh cannot be read");
        FlipNormals(m.model.get());
        m.model->textureTable = &WorldObjectTextures;
        // Detail levels have vertices of their own, so each needs the same flip and texture table
        // as its parent.
        for (auto& child : m.model->lodChildren) {
            if (!child) continue;
            FlipNormals(child.get());
            child->textureTable = &WorldObjectTextures;
        }
    }

    uint32_t instanceCount = 0;
    if (!r.Skip(4) || !r.U32(&instanceCount)) return Reject(adapter, "no instance block");
    // Each instance has at least its 4-byte length word: 40 bytes left allow no more than 10
    // instances.
    if (instanceCount > r.Left() / 4) return Reject(adapter, "more instances than the chunk holds");
    WorldObjects.instances.resize(instanceCount);
    for (WorldObjectInstance& instance : WorldObjects.instances) {
        uint32_t length = 0;
        if (!r.U32(&length) || length > r.Left()) return Reject(adapter, "an instance runs past the chunk");
        uint8_t bytes[WORLD_OBJECT_RECORD_SIZE] = {};
        // A length of 60 keeps 56 bytes and skips 4. A length of 36 leaves direction, flags and id
        // at zero, and a zero direction later counts as up.
        const uint32_t kept = length < WORLD_OBJECT_RECORD_SIZE ? length : WORLD_OBJECT_RECORD_SIZE;
        // Bytes past the file part belong to a longer record of a later tool.
        if (!r.Bytes(bytes, kept) || !r.Skip(length - kept)) return Reject(adapter, "an instance cannot be read");
        DecodeRecord(bytes, &instance.file);
        // Later code indexes the meshes with this number unchecked, so it has to be refused here.
        if (instance.file.mesh >= meshCount) return Reject(adapter, "an instance names a mesh the chunk lacks");
    }

    for (int list = 0; list < 2; ++list) {
        // The names come as one full pass of first sounds, then one of second sounds. A body may
        // end before either pass, leaving "None", but not inside one.
        if (r.Done()) break;
        for (WorldObjectMesh& m : WorldObjects.meshes)
            if (!ReadName(r, list == 0 ? &m.hitSound1 : &m.hitSound2))
                return Reject(adapter, "a hit-sound name runs past the chunk");
    }

    // A furthest vertex at (3, 4, 0) with scale 2 gives a radius of 10.
    for (WorldObjectInstance& instance : WorldObjects.instances)
        instance.radius = PositionRadius(*WorldObjects.meshes[instance.file.mesh].model) * instance.file.scale;
    return 0;
}

// Textures go first because their numbers are lost with the state. Assigning a fresh state then
// destroys the meshes, instances and grid.
void FreeWorldObjects(RenderDeviceAdapter* adapter) {
    if (adapter)
        for (int32_t number : WorldObjects.textures)
            if (number > 0) adapter->ReleaseTableTexture(&WorldObjectTextures, number);
    WorldObjects = WorldObjectState{};
}

// Copies the record and radius out before erasing, and leaves both untouched for an unknown id.
// Later instances move down one place, so indices from FindWorldObject must be looked up again.
void RemoveWorldObject(uint32_t id, WorldObjectRecord* file, float* radius) {
    auto& list = WorldObjects.instances;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].file.id != id) continue;
        if (file) *file = list[i].file;
        if (radius) *radius = list[i].radius;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        // The grid refers to instances by their place: a late removal rebuilds it.
        if (WorldObjects.grid.columns > 0) BuildWorldObjects();
        return;
    }
}

void SetWorldObjectVisible(uint32_t id, int32_t visible) {
    if (WorldObjectInstance* i = FirstWithId(id)) i->visible = visible;
}

void GetWorldObjectRecord(uint32_t id, WorldObjectRecord* file, float* radius) {
    const WorldObjectInstance* i = FirstWithId(id);
    if (!i) return;
    if (file) *file = i->file;
    if (radius) *radius = i->radius;
}

int32_t FindWorldObject(uint32_t id) {
    for (size_t i = 0; i < WorldObjects.instances.size(); ++i)
        if (WorldObjects.instances[i].file.id == id) return static_cast<int32_t>(i);
    return -1;
}

// Only the two 4x4 matrices need renewing: the 3x3 ones hold no translation, the vertices and
// planes are relative to it, and the grid uses x and y alone. An index out of range changes
// nothing.
float SetWorldObjectHeight(int32_t index, float z) {
    if (index < 0 || static_cast<size_t>(index) >= WorldObjects.instances.size()) return z;
    WorldObjectInstance& i = WorldObjects.instances[static_cast<size_t>(index)];
    i.file.position.z = z;
    WorldObjectMatrices(i.file, &i.rotation, &i.world);
    return z;
}

MeshModel* GetWorldObjectMesh(int32_t mesh) {
    if (mesh < 0 || static_cast<size_t>(mesh) >= WorldObjects.meshes.size()) return nullptr;
    return WorldObjects.meshes[static_cast<size_t>(mesh)].model.get();
}

// Looks the second hit sound up by name on each call instead of using the index stored by
// BuildWorldObjects, so it doesn't depend on the build having run.
SoundObject* GetWorldObjectMeshSound(int32_t mesh) {
    if (mesh < 0 || static_cast<size_t>(mesh) >= WorldObjects.meshes.size()) return nullptr;
    const std::string& name = WorldObjects.meshes[static_cast<size_t>(mesh)].hitSound2;
    if (name == WORLD_OBJECT_NO_SOUND) return nullptr;
    return GetEventSound(FindEventSound(name.c_str()));
}
