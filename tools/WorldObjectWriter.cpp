/*
 * Serialises textures, meshes, placed instances and hit-sound names into one chunk body, in that
 * order. The sound lists follow the mesh order and carry no count of their own, so they line up
 * with the meshes by position.
 */
#include "tools/WorldObjectWriter.h"

#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

std::vector<uint8_t> WorldObjectsBody(const WorldObjectsDesc& desc) {
    ByteWriter w;
    w.Bytes(WriteTextureBlock(desc.textureChunks));
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<uint32_t>(desc.meshes.size()));
    for (const WorldObjectMeshDesc& m : desc.meshes) w.Bytes(WriteEmbeddedMesh(m.mesh, m.name, m.textures));
    w.U32(0);
    w.U32(static_cast<uint32_t>(desc.instances.size()));
    for (const WorldObjectPlacement& p : desc.instances) {
        ByteWriter r;
        for (float f : {p.x, p.y, p.z, p.rotationX, p.rotationY, p.rotationZ, p.scale, p.heightOffset}) r.F32(f);
        r.U32(p.mesh);
        for (float f : {p.directionX, p.directionY, p.directionZ}) r.F32(f);
        r.U32(p.flags);
        r.U32(p.id);
        std::vector<uint8_t> record = r.Data();
        // The fourteen fields make 56 bytes: a length of 52 drops the id, and 60 appends four
        // zeros.
        record.resize(p.length, 0);
        w.U32(p.length);
        w.Bytes(record);
    }
    for (int32_t list = 0; list < desc.soundLists && list < 2; ++list) {
        for (const WorldObjectMeshDesc& m : desc.meshes) {
            const std::string& name = list == 0 ? m.hitSound1 : m.hitSound2;
            // The length leaves out the closing zero, so "None" takes 4 + 4 + 1 = 9 bytes.
            w.U32(static_cast<uint32_t>(name.size()));
            w.Bytes(name.data(), name.size());
            w.U8(0);
        }
    }
    return w.Data();
}

}  // namespace tools
