/*
 * Builds the collision body in two passes over the same list: first a fixed-size header for each
 * mesh, then the shapes. Shapes carry no mesh index, so both passes must keep the same order for
 * the header counts to find them.
 */
#include "tools/CollisionWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> CollisionBody(const std::vector<CollisionMeshDesc>& meshes) {
    ByteWriter w;
    w.Pad(4 + 256);
    w.U32(static_cast<uint32_t>(meshes.size()));
    for (const CollisionMeshDesc& m : meshes) {
        // Longer names are cut at 255, which leaves at least one padding byte in the 256-byte
        // field.
        const size_t n = m.name.size() < 255 ? m.name.size() : 255;
        w.Bytes(m.name.data(), n);
        w.Pad(256 - n);
        w.U32(0);
        // Each count is followed by a word the game's own writer filled with
        // an address; zero here.
        w.U32(static_cast<uint32_t>(m.spheres.size()));
        w.U32(0);
        w.U32(static_cast<uint32_t>(m.capsules.size()));
        w.U32(0);
        w.U32(static_cast<uint32_t>(m.boxes.size()));
        w.U32(0);
    }
    for (const CollisionMeshDesc& m : meshes) {
        for (const CollisionSphereDesc& s : m.spheres) {
            for (float v : {s.x, s.y, s.z, s.radius, s.response}) w.F32(v);
        }
        for (const CollisionCapsuleDesc& c : m.capsules) {
            for (float v : {c.x, c.y, c.z, c.radius, c.length, c.angleX, c.angleY, c.response}) w.F32(v);
        }
        for (const CollisionBoxDesc& b : m.boxes) {
            for (float v : {b.x, b.y, b.z, b.sizeX, b.sizeY, b.sizeZ, b.angleX, b.angleY, b.angleZ}) w.F32(v);
            // Ends the box record: nine floats and this word make 40 bytes.
            w.U32(0);
        }
    }
    return w.Data();
}

}  // namespace tools
