// Level-of-detail children: copies of a mesh with its short edges
// collapsed, each taking over at the distance where its collapses stop
// showing (200 times the edge length).
#include "render/MeshModel.h"

#include <algorithm>
#include <bit>
#include <set>
#include <tuple>
#include <utility>

namespace {

constexpr float COST_PER_LENGTH = 200.0f;
constexpr float COLLAPSE_FRACTION = 0.005f;  // of the threshold: 1 / 200


float Distance(const MeshVertex& a, const MeshVertex& b) {
    const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    return GetVec3Length(&d);
}

// Global vertex indices of every triangle, from the batch-relative ones.
std::vector<int32_t> GlobalCorners(const MeshModel& mesh) {
    std::vector<int32_t> corners(mesh.triangles.size());
    int32_t tri = 0, base = 0;
    for (const MeshBatch& batch : mesh.batches) {
        for (int32_t k = 0; k < batch.triangleCount; ++k, ++tri)
            for (int c = 0; c < 3; ++c) corners[size_t(tri) * 3 + c] = base + mesh.triangles[size_t(tri) * 3 + c];
        base += batch.vertexCount;
    }
    return corners;
}

float TriangleCost(const MeshVertex* p, const int32_t* i) {
    return COST_PER_LENGTH *
           std::min({Distance(p[i[0]], p[i[1]]), Distance(p[i[1]], p[i[2]]), Distance(p[i[2]], p[i[0]])});
}

// The edge the measure pass collapses: (0, 1) when strictly shortest, else
// (2, 0) when not longer than (1, 2), else (1, 2).
std::pair<int32_t, int32_t> ChosenEdge(const MeshVertex* p, const int32_t* i) {
    const float e01 = Distance(p[i[0]], p[i[1]]), e12 = Distance(p[i[1]], p[i[2]]), e20 = Distance(p[i[2]], p[i[0]]);
    if (e01 < e12 && e01 < e20) return {i[0], i[1]};
    if (e20 <= e12) return {i[2], i[0]};
    return {i[1], i[2]};
}

// Collapses the cheapest triangles' edges, one at a time, on a copy of frame
// 0; after n collapses the cost of the next one is the threshold of a level
// that keeps n triangles' worth of detail. Every level's run is a prefix of
// the next level's, so one run serves them all. The entries stay ordered;
// only those whose triangle touches a moved vertex are taken out and put back.
class CollapseRun {
public:
    CollapseRun(const MeshModel& mesh, const std::vector<int32_t>& corners,
                const std::vector<std::vector<int32_t>>& trianglesOfVertex)
        : corners_(corners), trianglesOfVertex_(trianglesOfVertex),
          p_(mesh.Frame(0), mesh.Frame(0) + mesh.vertexCount), cost_(static_cast<size_t>(mesh.triangleCount)),
          isOpen_(static_cast<size_t>(mesh.triangleCount), 1) {
        // Within this range no square, sum or midpoint overflows, so no cost
        // is ever NaN: the entries go on a heap whose stale copies are skipped.
        // Beyond it they stay in an ordered set looked up by value, whose
        // order NaN keys decide.
        constexpr float kSafe = 1e18f;
        onHeap_ = std::all_of(p_.begin(), p_.end(), [](const MeshVertex& q) {
            return q.x > -kSafe && q.x < kSafe && q.y > -kSafe && q.y < kSafe && q.z > -kSafe && q.z < kSafe;
        });
        for (int32_t t = 0; t < mesh.triangleCount; ++t) {
            cost_[t] = TriangleCost(p_.data(), &corners_[size_t(t) * 3]);
            if (onHeap_) heap_.push_back({cost_[t], t});
            else open_.insert({cost_[t], t});
        }
        std::make_heap(heap_.begin(), heap_.end(), Later);
    }

    // The cost of the next collapse once n have been made (0 when none is left).
    float ThresholdAfter(int32_t n) {
        while (steps_ < n && !Empty()) Step();
        return Empty() ? 0.0f : Front().first;
    }

private:
    using Entry = std::pair<float, int32_t>;
    // The heap keeps the least (cost, triangle) in front, as the set orders them.
    static bool Later(const Entry& a, const Entry& b) { return b < a; }

    bool Empty() {
        if (!onHeap_) return open_.empty();
        // A copy is stale once its triangle is collapsed or costs another amount.
        while (!heap_.empty() && (!isOpen_[heap_.front().second] || heap_.front().first != cost_[heap_.front().second])) {
            std::pop_heap(heap_.begin(), heap_.end(), Later);
            heap_.pop_back();
        }
        return heap_.empty();
    }
    Entry Front() const { return onHeap_ ? heap_.front() : *open_.begin(); }

    void Step() {
        ++steps_;
        const int32_t t = Front().second;
        if (onHeap_) {
            std::pop_heap(heap_.begin(), heap_.end(), Later);
            heap_.pop_back();
        } else {
            open_.erase(open_.begin());
        }
        isOpen_[t] = 0;
        const auto [a, b] = ChosenEdge(p_.data(), &corners_[size_t(t) * 3]);
        const float mx = (p_[a].x + p_[b].x) * 0.5f, my = (p_[a].y + p_[b].y) * 0.5f, mz = (p_[a].z + p_[b].z) * 0.5f;
        for (int32_t v : {a, b}) {
            p_[v].x = mx;
            p_[v].y = my;
            p_[v].z = mz;
        }
        for (int32_t v : {a, b}) {
            for (int32_t u : trianglesOfVertex_[v]) {
                if (onHeap_) {
                    if (!isOpen_[u]) continue;
                    cost_[u] = TriangleCost(p_.data(), &corners_[size_t(u) * 3]);
                    heap_.push_back({cost_[u], u});
                    std::push_heap(heap_.begin(), heap_.end(), Later);
                    continue;
                }
                auto it = open_.find({cost_[u], u});
                if (it == open_.end()) continue;
                open_.erase(it);
                cost_[u] = TriangleCost(p_.data(), &corners_[size_t(u) * 3]);
                open_.insert({cost_[u], u});
            }
        }
    }

    const std::vector<int32_t>& corners_;
    const std::vector<std::vector<int32_t>>& trianglesOfVertex_;
    std::vector<MeshVertex> p_;
    std::vector<float> cost_;
    std::vector<uint8_t> isOpen_;
    std::vector<Entry> heap_;
    std::set<Entry> open_;
    bool onHeap_ = false;
    int32_t steps_ = 0;
};

// Exact frame-0 position as a map key (both zeros alike).
uint64_t PositionKey(const MeshVertex& v) {
    auto bits = [](float f) { return f == 0.0f ? 0ull : uint64_t{std::bit_cast<uint32_t>(f)}; };
    uint64_t h = bits(v.x);
    h = h * 0x9E3779B97F4A7C15ull ^ bits(v.y);
    h = h * 0x9E3779B97F4A7C15ull ^ bits(v.z);
    return h;
}

bool SamePosition(const MeshVertex& a, const MeshVertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The vertices standing at each exact frame-0 position, kept as vertices
// move: an open-addressed table of positions, each heading a linked list of
// its vertices, so a move costs no allocation.
class PositionLists {
public:
    PositionLists(int32_t vertices, size_t moves) : next_(size_t(vertices), -1), prev_(size_t(vertices), -1),
                                                     slotOf_(size_t(vertices), -1) {
        size_t size = 16;
        while (size < 2 * (size_t(vertices) + moves)) size <<= 1;
        keys_.assign(size, 0);
        heads_.assign(size, -1);
        used_.assign(size, 0);
        mask_ = size - 1;
    }
    void Add(int32_t k, uint64_t key) {
        const size_t slot = Slot(key);
        slotOf_[k] = static_cast<int32_t>(slot);
        prev_[k] = -1;
        next_[k] = heads_[slot];
        if (heads_[slot] >= 0) prev_[heads_[slot]] = k;
        heads_[slot] = k;
    }
    void Remove(int32_t k) {
        if (slotOf_[k] < 0) return;
        if (prev_[k] >= 0) next_[prev_[k]] = next_[k];
        else heads_[size_t(slotOf_[k])] = next_[k];
        if (next_[k] >= 0) prev_[next_[k]] = prev_[k];
        slotOf_[k] = -1;
    }
    void Move(int32_t k, uint64_t key) {
        Remove(k);
        Add(k, key);
    }
    // The vertices at key, copied, since following a seam moves them.
    void Collect(uint64_t key, std::vector<int32_t>* out) const {
        out->clear();
        size_t slot = key & mask_;
        while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & mask_;
        if (!used_[slot]) return;
        for (int32_t k = heads_[slot]; k >= 0; k = next_[k]) out->push_back(k);
    }

private:
    size_t Slot(uint64_t key) {
        size_t slot = key & mask_;
        while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & mask_;
        if (!used_[slot]) {
            used_[slot] = 1;
            keys_[slot] = key;
        }
        return slot;
    }
    std::vector<uint64_t> keys_;
    std::vector<int32_t> heads_;
    std::vector<uint8_t> used_;
    std::vector<int32_t> next_, prev_, slotOf_;
    size_t mask_ = 0;
};

// One child: the full mesh with every edge shorter than threshold / 200
// collapsed, walking the triangles from the last. Deleted triangles and
// vertices are marked and squeezed out at the end, which leaves the same
// order as deleting them one by one.
std::unique_ptr<MeshModel> BuildChild(const MeshModel& full, const std::vector<int32_t>& corners,
                                      float threshold) {
    std::unique_ptr<MeshModel> child = full.CopyGeometry();
    const int32_t v = child->vertexCount, t = child->triangleCount, frames = child->frameCount;
    std::vector<int32_t> uses(static_cast<size_t>(v), 0);
    for (int32_t c : corners) ++uses[c];
    std::vector<uint8_t> triangleGone(static_cast<size_t>(t), 0), vertexGone(static_cast<size_t>(v), 0);
    // Each collapse makes at most two new positions.
    PositionLists atPosition(v, 2 * static_cast<size_t>(t));
    MeshVertex* p0 = child->Frame(0);
    for (int32_t k = 0; k < v; ++k) atPosition.Add(k, PositionKey(p0[k]));
    auto relocate = [&](int32_t k, uint64_t) { atPosition.Move(k, PositionKey(p0[k])); };
    std::vector<int32_t> here;

    for (int32_t tri = t - 1; tri >= 0; --tri) {
        const int32_t* i = &corners[size_t(tri) * 3];
        if (i[0] == i[1] || i[1] == i[2] || i[2] == i[0]) continue;
        int32_t a = -1, b = -1;
        for (int e = 0; e < 3 && a < 0; ++e) {
            const int32_t x = i[e], y = i[(e + 1) % 3];
            if (Distance(p0[x], p0[y]) < COLLAPSE_FRACTION * threshold) {
                a = x;
                b = y;
            }
        }
        if (a < 0) continue;
        triangleGone[tri] = 1;
        const MeshVertex oldA = p0[a], oldB = p0[b];
        const uint64_t keyA = PositionKey(oldA), keyB = PositionKey(oldB);
        for (int32_t f = 0; f < frames; ++f) {
            MeshVertex* p = child->Frame(f);
            const float mx = (p[a].x + p[b].x) * 0.5f, my = (p[a].y + p[b].y) * 0.5f, mz = (p[a].z + p[b].z) * 0.5f;
            p[a].x = p[b].x = mx;
            p[a].y = p[b].y = my;
            p[a].z = p[b].z = mz;
        }
        relocate(a, keyA);
        relocate(b, keyB);
        // Seams: vertices that sat where an end vertex was follow it.
        for (const auto& [key, old, end] : {std::tuple{keyA, oldA, a}, std::tuple{keyB, oldB, b}}) {
            atPosition.Collect(key, &here);
            for (int32_t w : here) {
                if (w == a || w == b || !SamePosition(p0[w], old)) continue;
                for (int32_t f = 0; f < frames; ++f) {
                    MeshVertex* p = child->Frame(f);
                    p[w].x = p[end].x;
                    p[w].y = p[end].y;
                    p[w].z = p[end].z;
                }
                relocate(w, key);
            }
        }
        for (int c = 0; c < 3; ++c) {
            if (--uses[i[c]] == 0) {
                vertexGone[i[c]] = 1;
                atPosition.Remove(i[c]);
            }
        }
    }

    // Squeeze out what went, batch by batch.
    std::vector<int32_t> newIndex(static_cast<size_t>(v), -1);
    std::vector<MeshBatch> batches = child->batches;
    int32_t kept = 0, base = 0;
    for (MeshBatch& batch : batches) {
        int32_t inBatch = 0;
        for (int32_t k = base; k < base + batch.vertexCount; ++k)
            if (!vertexGone[k]) newIndex[k] = inBatch++, ++kept;
        base += batch.vertexCount;
        batch.vertexCount = static_cast<uint16_t>(inBatch);
    }
    std::vector<MeshVertex> frameData(static_cast<size_t>(frames + 1) * kept);
    for (int32_t f = 0; f <= frames; ++f) {
        const MeshVertex* p = child->Frame(f);
        size_t out = size_t(f) * kept;
        for (int32_t k = 0; k < v; ++k)
            if (!vertexGone[k]) frameData[out++] = p[k];
    }
    std::vector<uint16_t> tris;
    std::vector<uint16_t> materials;
    std::vector<Vec3> normals;
    int32_t tri = 0;
    for (MeshBatch& batch : batches) {
        int32_t inBatch = 0;
        for (int32_t k = 0; k < batch.triangleCount; ++k, ++tri) {
            if (triangleGone[tri]) continue;
            for (int c = 0; c < 3; ++c) tris.push_back(static_cast<uint16_t>(newIndex[corners[size_t(tri) * 3 + c]]));
            materials.push_back(child->triangleMaterials[tri]);
            normals.push_back(child->faceNormals[tri]);
            ++inBatch;
        }
        batch.triangleCount = static_cast<uint16_t>(inBatch);
    }
    child->batches = std::move(batches);
    child->frames = std::move(frameData);
    child->triangles = std::move(tris);
    child->triangleMaterials = std::move(materials);
    child->faceNormals = std::move(normals);
    child->vertexCount = kept;
    child->triangleCount = static_cast<int32_t>(child->triangleMaterials.size());
    child->transformed.assign(static_cast<size_t>(kept), TLVertex{});
    child->currentFrame = child->frames.empty() ? nullptr : child->Frame(0);
    return child;
}

}  // namespace

int32_t CompareCollapseCost(const CollapseCostEntry* a, const CollapseCostEntry* b) {
    return a->cost > b->cost ? 1 : -1;
}

void MeshModel::BuildLods() {
    for (auto& child : lodChildren) child.reset();
    hasLod = 0;
    lodCount = 0;
    std::fill(std::begin(lodThresholds), std::end(lodThresholds), 0.0f);
    // No triangles: nothing to simplify (the kept fraction would be 0 / 0).
    if (triangleCount <= 0 || frames.empty()) return;

    const std::vector<int32_t> corners = GlobalCorners(*this);
    std::vector<std::vector<int32_t>> trianglesOfVertex(static_cast<size_t>(vertexCount));
    for (int32_t t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c) {
            std::vector<int32_t>& list = trianglesOfVertex[corners[size_t(t) * 3 + c]];
            if (list.empty() || list.back() != t) list.push_back(t);
        }

    CollapseRun run(*this, corners, trianglesOfVertex);
    for (int32_t level = 0; level < MESH_MAX_LODS; ++level) {
        const float r = triangleCount < 10 ? static_cast<float>(level) / static_cast<float>(triangleCount)
                                           : static_cast<float>(level + 1) * 0.1f;
        if (r >= 1.0f) break;
        const auto n = static_cast<int32_t>(
            std::clamp<int64_t>(FloatToInt(static_cast<float>(triangleCount) * r), 0, triangleCount - 1));
        const float threshold = run.ThresholdAfter(n);
        if (threshold > MESH_LOD_FAR) break;
        // Collapses shorten other edges, so a later level can measure a lower
        // threshold than the one before: its range would be empty and the
        // levels after it could hold more triangles. Such a level is left out.
        if (lodCount > 0 && threshold <= lodThresholds[lodCount - 1]) continue;
        std::unique_ptr<MeshModel> child = BuildChild(*this, corners, threshold);
        if (child->vertexCount == 0 || child->triangleCount == 0) break;
        if (lodCount > 0 && child->triangleCount > lodChildren[lodCount - 1]->triangleCount) continue;
        child->GroupCoincidentVertices();
        lodThresholds[lodCount] = threshold;
        lodChildren[lodCount] = std::move(child);
        ++lodCount;
        hasLod = 1;
    }
    lodThresholds[lodCount] = MESH_LOD_FAR;

    auto drop = [&](int32_t at) {
        for (int32_t j = at; j + 1 < lodCount; ++j) lodChildren[j] = std::move(lodChildren[j + 1]);
        lodChildren[lodCount - 1].reset();
        for (int32_t j = at; j < lodCount; ++j) lodThresholds[j] = lodThresholds[j + 1];
        lodThresholds[lodCount] = 0.0f;
        --lodCount;
    };
    while (lodCount > 0 && lodChildren[0]->triangleCount == triangleCount) drop(0);
    for (int32_t j = 0; j + 1 < lodCount;) {
        if (lodChildren[j]->triangleCount == lodChildren[j + 1]->triangleCount)
            drop(j);
        else
            ++j;
    }
    if (lodCount == 0) hasLod = 0;
}
