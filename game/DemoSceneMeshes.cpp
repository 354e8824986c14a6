/*
 * Loads the demo meshes with their pictures, stands them in a row as scene objects and animates
 * the banner. Everything is kept in DemoMeshRow under one index per mesh, so a mesh that failed to
 * load is a null slot that the later steps pass over. Meshes and textures are loaded first and
 * placed afterwards; the scene objects only borrow the meshes, so they have to go before the
 * meshes are deleted. Once placed, the objects draw themselves through a callback, and the
 * banner's behaviour callback moves its wave on.
 */
#include "game/DemoSceneMeshes.h"
#include "os/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/MeshModel.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ObjectManager.h"
#include "world/SceneNode.h"

DemoMeshRowState DemoMeshRow;

namespace {

// Black texels of the picture become see-through for colour keying.
ImageBuffer* KeyAlphaOf(const ImageBuffer* image) {
    // Only 24-bit pictures can be keyed, since the loop below steps three bytes a pixel; others
    // get no alpha and are loaded opaque.
    if (!image || image->format != IMAGE_RGB24) return nullptr;
    ImageBuffer* alpha = CreateImage(image->width, image->height, IMAGE_GREY8, "");
    if (!alpha) return nullptr;
    const size_t count = size_t{image->width} * image->height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image->pixels + i * 3;
        // A texel is see-through only when all three channels are exactly 0; even 1, 0, 0 stays
        // opaque.
        alpha->pixels[i] = (p[0] | p[1] | p[2]) ? 255 : 0;
    }
    return alpha;
}

// Returns the adapter's texture number, or 0 when the picture is missing or the adapter gave none,
// which callers treat as untextured.
int32_t LoadPicture(RenderDeviceAdapter* adapter, const char* name, bool keyed) {
    ImageBuffer* image = LoadCachedBitmap(name);
    if (!image) return 0;
    ImageBuffer* alpha = keyed ? KeyAlphaOf(image) : nullptr;
    int32_t number = 0;
    adapter->LoadTexture(name, image, &number, 0);
    // The alpha image is handed to the adapter along with the texture; without a texture nobody
    // takes it, so it is destroyed here.
    if (alpha) {
        if (number != 0)
            adapter->SetTextureAlpha(number, alpha, 0);
        else
            DestroyImage(alpha);
    }
    return number;
}

int32_t DrawRowObject(SceneObject* object, RenderContext* context) {
    auto* mesh = static_cast<MeshModel*>(object->behaviourData);
    if (!mesh || !object->node) return 0;
    mesh->Draw(context, &object->node->worldMatrix, 0, nullptr);
    return 0;
}

int32_t WaveBanner(SceneObject*, uint32_t stepMs, void*) {
    AdvanceDemoBanner(stepMs);
    return 0;
}

}  // namespace

// Clears the previous row first, so it can be called again. Without an adapter the meshes are
// still loaded, with texture 0.
int32_t LoadDemoMeshes(RenderDeviceAdapter* adapter) {
    FreeDemoMeshes(adapter);
    int32_t loaded = 0;
    for (int32_t i = 0; i < DEMO_MESH_COUNT; ++i) {
        auto* mesh = new MeshModel(adapter);
        if (mesh->Load(DEMO_MESH_FILES[i], 1) != 1) {
            os::Log(os::LogLevel::Error, "game", "no mesh %s", DEMO_MESH_FILES[i]);
            delete mesh;
            continue;
        }
        const int32_t texture = adapter ? LoadPicture(adapter, DEMO_MESH_PICTURES[i], i == DEMO_MESH_TREE) : 0;
        // The single picture goes on all the mesh's materials.
        for (int32_t m = 0; m < mesh->materialCount; ++m) mesh->SetMaterialTexture(m, static_cast<uint32_t>(texture));
        DemoMeshRow.meshes[i] = mesh;
        DemoMeshRow.textures[i] = texture;
        ++loaded;
    }
    return loaded;
}

// The scene objects go first because their behaviourData points at the meshes deleted in the loop.
void FreeDemoMeshes(RenderDeviceAdapter* adapter) {
    RemoveDemoMeshRow();
    for (int32_t i = 0; i < DEMO_MESH_COUNT; ++i) {
        delete DemoMeshRow.meshes[i];
        if (adapter && DemoMeshRow.textures[i]) adapter->ReleaseTexture(DemoMeshRow.textures[i]);
    }
    DemoMeshRow = DemoMeshRowState{};
}

int32_t PlaceDemoMeshRow(Vec3 start, float heading) {
    RemoveDemoMeshRow();
    Matrix4 turn;
    SetRotationMatrixZ(&turn, -heading);  // +heading turns the row anticlockwise
    // Offsets are measured along this unit direction. Starting at y = 12 with a heading of a
    // quarter turn, the meshes stand at y = 12, 18, 27 and 39. A missing mesh leaves a gap and
    // doesn't move the others.
    const float dx = std::cos(heading), dy = std::sin(heading);
    int32_t placed = 0;
    for (int32_t i = 0; i < DEMO_MESH_COUNT; ++i) {
        if (!DemoMeshRow.meshes[i]) continue;
        SceneObjectDesc desc{};
        std::snprintf(desc.name, sizeof desc.name, "Demo mesh %d", static_cast<int>(i));
        desc.x = start.x + dx * DEMO_MESH_ROW_OFFSETS[i];
        desc.y = start.y + dy * DEMO_MESH_ROW_OFFSETS[i];
        desc.z = start.z;
        SceneObject* object = nullptr;
        if (CreateSceneObject(&object, &desc) != 0 || !object) continue;
        SetSceneObjectMatrix(object, turn.m);
        // A borrowed pointer, which DrawRowObject casts back to MeshModel; nothing else may be
        // stored here for a row object.
        object->behaviourData = DemoMeshRow.meshes[i];
        object->draw = DrawRowObject;
        if (i == DEMO_MESH_BANNER) object->behaviour = WaveBanner;
        DemoMeshRow.objects[i] = object;
        ++placed;
    }
    return placed;
}

// Deletes only objects the scene still knows as live, and clears each slot through the reference,
// so a second call does nothing.
void RemoveDemoMeshRow() {
    for (SceneObject*& object : DemoMeshRow.objects) {
        if (object && IsLiveSceneObject(object)) DeleteSceneObject(object);
        object = nullptr;
    }
}

void AdvanceDemoBanner(uint32_t stepMs) {
    MeshModel* banner = DemoMeshRow.meshes[DEMO_MESH_BANNER];
    // With a single frame the period would be 0 and the wrapping loop below would never end.
    if (!banner || banner->frameCount < 2) return;
    // The wave's frames repeat: after frame F-1 comes frame 0 again.
    const float period = static_cast<float>(banner->frameCount - 1);
    // With 17 frames the period is 16 and a wave takes 2000 ms. From 15.9 a step of 20 ms adds
    // 0.16 and wraps to 0.06; a long step may wrap several times.
    DemoMeshRow.bannerFrame += static_cast<float>(stepMs) * DEMO_BANNER_FRAMES_PER_MS;
    while (DemoMeshRow.bannerFrame >= period) DemoMeshRow.bannerFrame -= period;
    banner->BlendFrames(DemoMeshRow.bannerFrame);
}

void DrawDemoMesh(int32_t which, RenderContext* context, const Matrix4* objectMatrix) {
    if (which < 0 || which >= DEMO_MESH_COUNT || !DemoMeshRow.meshes[which]) return;
    DemoMeshRow.meshes[which]->Draw(context, objectMatrix, 0, nullptr);
}
