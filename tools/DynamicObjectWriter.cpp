/*
 * Turns descriptions of dynamic objects into the bytes of a chunk body. DynamicObjectsBody writes
 * the version, the count and one record per object, then appends the stored paths in the same
 * order through AnimTrackBytes. The override fields change only the counts written, so a body can
 * claim more or fewer entries than it holds.
 */
#include "tools/DynamicObjectWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

// Points come in threes, so 7 floats give n = 2, drop the last one and make 24 + 2 x 16 = 56
// bytes.
std::vector<uint8_t> AnimTrackBytes(const AnimTrackDesc& t) {
    ByteWriter w;
    const uint32_t n = static_cast<uint32_t>(t.points.size() / 3);
    w.U32(0);
    w.U32(n);
    w.U32(0);
    w.U32(0);
    w.F32(t.length);
    w.I32(t.looped);
    for (uint32_t i = 0; i < n * 3; ++i) w.F32(t.points[i]);
    for (uint32_t i = 0; i < n; ++i) w.F32(i < t.times.size() ? t.times[i] : 0.0f);
    return w.Data();
}

std::vector<uint8_t> DynamicObjectsBody(const DynamicChunkDesc& d) {
    ByteWriter w;
    w.U32(d.version);
    w.U32(d.countOverride >= 0 ? static_cast<uint32_t>(d.countOverride) : static_cast<uint32_t>(d.objects.size()));
    const size_t size = d.version == 1 ? 292 : d.version == 2 ? 312 : 316;
    for (const DynamicObjectDesc& o : d.objects) {
        const size_t start = w.Size();
        w.U32(o.id);
        for (float p : o.params) w.F32(p);
        w.U32(0);
        w.F32(o.animationRate);
        w.I32(o.word44);
        w.I32(o.amount);
        w.Pad(32);
        for (int32_t v : o.firstFrame) w.I32(v);
        for (int32_t v : o.lastFrame) w.I32(v);
        for (int32_t v : o.weight) w.I32(v);
        w.I32(o.kind);
        w.I32(o.hasPath ? 1 : 0);
        w.I32(o.followGround);
        w.U32(0);
        w.I32(o.level);
        w.I32(o.hasSound);
        w.F32(o.soundMin);
        w.F32(o.soundMax);
        w.F32(o.soundVolume);
        w.U32(0);
        // The fields are written once for the longest record and cut here: version 1 ends after
        // the zero word behind followGround (292), version 2 after soundVolume (312).
        w.Data().resize(start + size);
        if (size != 316) continue;
        std::vector<float> bank = o.bank;
        if (bank.empty() && o.hasPath) bank.assign(o.path.points.size() / 3, 0.0f);
        w.U32(o.bankCountOverride >= 0 ? static_cast<uint32_t>(o.bankCountOverride) : static_cast<uint32_t>(bank.size()));
        for (float a : bank) w.F32(a);
    }
    for (const DynamicObjectDesc& o : d.objects)
        if (o.hasPath) w.Bytes(AnimTrackBytes(o.path));
    return w.Data();
}

}  // namespace tools
