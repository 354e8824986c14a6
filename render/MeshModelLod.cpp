// Level-of-detail children: copies of a mesh with its short edges
// collapsed, each taking over at the distance where its collapses stop
// showing (200 times the edge length).
#include "render/MeshModel.h"

#include <algorithm>
#include <bit>
#include <set>
#include <tuple>
#include <unordered_map>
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

// Collapses the cheapest n triangles' edges on a copy of frame 0 and gives
// the cost of the next one. The entries stay ordered; only those whose
// triangle touches a moved vertex are taken out and put back.
float MeasureThreshold(const MeshModel& mesh, const std::vector<int32_t>& corners,
                       const std::vector<std::vector<int32_t>>& trianglesOfVertex, int32_t n) {
    std::vector<MeshVertex> p(mesh.Frame(0), mesh.Frame(0) + mesh.vertexCount);
    std::vector<float> cost(static_cast<size_t>(mesh.triangleCount));
    std::set<std::pair<float, int32_t>> open;
    for (int32_t t = 0; t < mesh.triangleCount; ++t) {
        cost[t] = TriangleCost(p.data(), &corners[size_t(t) * 3]);
        open.insert({cost[t], t});
    }
    for (int32_t step = 0; step < n && !open.empty(); ++step) {
        const int32_t t = open.begin()->second;
        open.erase(open.begin());
        const auto [a, b] = ChosenEdge(p.data(), &corners[size_t(t) * 3]);
        const float mx = (p[a].x + p[b].x) * 0.5f, my = (p[a].y + p[b].y) * 0.5f, mz = (p[a].z + p[b].z) * 0.5f;
        for (int32_t v : {a, b}) {
            p[v].x = mx;
            p[v].y = my;
            p[v].z = mz;
        }
        for (int32_t v : {a, b}) {
            for (int32_t u : trianglesOfVertex[v]) {
                auto it = open.find({cost[u], u});
                if (it == open.end()) continue;
                open.erase(it);
                cost[u] = TriangleCost(p.data(), &corners[size_t(u) * 3]);
                open.insert({cost[u], u});
            }
        }
    }
    return open.empty() ? 0.0f : open.begin()->first;
}

// Exact frame-0 position as a map key (both zeros alike).
uint64_t PositionKey(const MeshVertex& v) {
    auto bits = [](float f) { return f == 0.0f ? 0ull : uint64_t{std::bit_cast<uint32_t>(f)}; };
    uint64_t h = bits(v.x);
    h = h * 0x9E3779B97F4A7C15ull ^ bits(v.y);
    h = h * 0x9E3779B97F4A7C15ull ^ bits(v.z);
    return h;
}

bool SamePosition(const MeshVertex& a, const MeshVertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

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
    std::unordered_map<uint64_t, std::vector<int32_t>> atPosition;
    MeshVertex* p0 = child->Frame(0);
    for (int32_t k = 0; k < v; ++k) atPosition[PositionKey(p0[k])].push_back(k);
    auto relocate = [&](int32_t k, uint64_t from) {
        std::vector<int32_t>& list = atPosition[from];
        list.erase(std::find(list.begin(), list.end(), k));
        atPosition[PositionKey(p0[k])].push_back(k);
    };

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
            const std::vector<int32_t> here = atPosition[key];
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
                std::vector<int32_t>& list = atPosition[PositionKey(p0[i[c]])];
                list.erase(std::find(list.begin(), list.end(), i[c]));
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

    for (int32_t level = 0; level < MESH_MAX_LODS; ++level) {
        const float r = triangleCount < 10 ? static_cast<float>(level) / static_cast<float>(triangleCount)
                                           : static_cast<float>(level + 1) * 0.1f;
        if (r >= 1.0f) break;
        const auto n = static_cast<int32_t>(
            std::clamp<int64_t>(FloatToInt(static_cast<float>(triangleCount) * r), 0, triangleCount - 1));
        const float threshold = MeasureThreshold(*this, corners, trianglesOfVertex, n);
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
