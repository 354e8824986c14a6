// Drawing a mesh: the detail level for the distance, the transform, then one
// triangle call per batch with its material's states.
#include "render/MeshModel.h"

#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

// Picks the detail level first and transforms vertices second, so a distant mesh spends no work on
// its full geometry. When a child is chosen, the same method runs on it and this mesh draws
// nothing itself. Otherwise the current frame is transformed once as a whole into the shared
// output array, and each batch then draws its own slice of it.
void MeshModel::Draw(RenderContext* context, const Matrix4* objectMatrix, uint32_t drawFlags,
                     const uint32_t* colours) {
    if (!adapter || frames.empty() || !currentFrame) return;
    if (hasLod && context && objectMatrix) {
        const Vec3 offset{context->position.x - objectMatrix->m[12], context->position.y - objectMatrix->m[13],
                          context->position.z - objectMatrix->m[14]};
        // Measured from the bounding sphere, not the centre: at distance 550 with radius 50, d is
        // 500.
        const float d = GetVec3Length(&offset) - radius;
        if (d >= lodThresholds[0]) {
            const uint32_t* childColours = colours ? colours + vertexCount : nullptr;
            // Child i covers lodThresholds[i] up to lodThresholds[i + 1]. With thresholds 150, 400
            // and 2000, d = 500 fails child 0 and draws child 1.
            for (int32_t i = 0; i < lodCount; ++i) {
                MeshModel* child = lodChildren[i].get();
                if (!child) break;
                if (d < lodThresholds[i + 1]) {
                    child->Draw(context, objectMatrix, drawFlags, childColours);
                    return;
                }
                // Skipped children still own a stretch of the colour array, so the pointer must
                // pass over it.
                if (childColours) childColours += child->vertexCount;
            }
            // At or beyond the last threshold nothing is drawn.
            return;
        }
    }

    if ((drawFlags & MESH_DRAW_COLOURS) && colours)
        for (int32_t i = 0; i < vertexCount; ++i) transformed[i].diffuse = colours[i];
    if (!coincident.empty())
        adapter->TransformVertexList(objectMatrix, transformed.data(), vertexCount, currentFrame, drawFlags & 3,
                                     coincident.data());
    else
        adapter->TransformVertices(objectMatrix, transformed.data(), vertexCount, currentFrame, drawFlags & 3);

    uint32_t texture = 0;
    int32_t vertexBase = 0, triangleBase = 0;
    for (const MeshBatch& batch : batches) {
        if (batch.triangleCount > 0) {
            if (batch.materialFlags & MESH_MATERIAL_COLOUR_KEY) {
                // The cull mode stays as the previous draw left it.
                adapter->SetRenderState(RS_COLORKEYENABLE, 1);
            } else {
                adapter->SetRenderState(RS_COLORKEYENABLE, 0);
                adapter->SetRenderState(RS_CULLMODE,
                                        (batch.materialFlags & MESH_MATERIAL_NO_CULL) ? CULL_NONE : CULL_CCW);
            }
            adapter->SetRenderState(RS_ALPHABLENDENABLE, (batch.materialFlags & MESH_MATERIAL_ALPHA) ? 1 : 0);
            if (batch.texture != texture) {
                if (textureTable)
                    adapter->SetTableTexture(textureTable, static_cast<int32_t>(batch.texture));
                else
                    adapter->SetTexture(static_cast<int32_t>(batch.texture));
                texture = batch.texture;
            }
            adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, batch.vertexCount, transformed.data() + vertexBase,
                                          3 * batch.triangleCount, triangles.data() + 3 * size_t(triangleBase),
                                          drawFlags & MESH_DRAW_TRIANGLE_FLAGS);
        }
        // Both bases advance even for a batch without triangles, since it may still own vertices
        // that later batches must skip.
        vertexBase += batch.vertexCount;
        triangleBase += batch.triangleCount;
    }
}
