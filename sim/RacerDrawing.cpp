/*
 * Loads the meshes and textures the racers share, and draws a racer from its body and frame
 * matrices. Loading fills SharedRacerAssets for the drawing code; freeing empties it and also runs
 * at the start of a reload. Drawing first rebuilds the bike frame from the shown pose, drops a
 * racer outside the view, then draws way marks for the watched racer, the bike, the rider and last
 * a shadow laid over the terrain. A crashed rider is drawn through its own callback instead, from
 * the ragdoll's joints.
 */
#include "base/ConfigRecord.h"
#include "sim/RacerDrawing.h"

#include <new>

#include "os/Log.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/DynamicLights.h"
#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/BikeModel.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/LightMaps.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

SharedRacerAssetsState SharedRacerAssets;

namespace {

constexpr float kVisibleMargin = -5.0f;
constexpr float kShadowLift = 0.0030517578f;
constexpr int32_t kShadowAlphaSide = 64;

// Returns the texture number, or 0 on failure. It takes over alphaImage: the image goes to
// SetTextureAlpha or is destroyed here, also when the bitmap itself cannot be loaded, so the
// caller must not use it afterwards. A given alphaImage wins over alphaFile.
int32_t LoadPicture(RenderDeviceAdapter* adapter, const char* textureName, const char* file, const char* alphaFile,
                    ImageBuffer* alphaImage) {
    ImageBuffer* image = LoadCachedBitmap(file);
    if (!image) {
        DestroyImage(alphaImage);
        return 0;
    }
    int32_t number = 0;
    if (adapter->LoadTexture(textureName, image, &number, 0) != 0) number = 0;
    ImageBuffer* alpha = alphaImage ? alphaImage : (alphaFile ? LoadCachedBitmap(alphaFile) : nullptr);
    if (alpha) {
        if (number != 0)
            adapter->SetTextureAlpha(number, alpha, 1);
        else
            DestroyImage(alpha);
    }
    return number;
}

// Tests one point, not a volume, so the margin stands in for the racer's size: a signed distance
// of -4 from a plane still passes, -6 does not.
bool Visible(const RenderContext* c, const Vec3& p) {
    for (const FrustumPlane& plane : c->planes)
        if (DotVec3(&plane.normal, &p) + plane.d < kVisibleMargin) return false;
    return true;
}

Vec3 Row(const Matrix4& m, int32_t r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

void SetRow(Matrix4* m, int32_t row, Vec3 v, float w) {
    m->m[4 * row] = v.x;
    m->m[4 * row + 1] = v.y;
    m->m[4 * row + 2] = v.z;
    m->m[4 * row + 3] = w;
}

// The "Sun" while a racer is drawn: lit as bright as the light map is there.
struct SunScope {
    DynamicLight* sun = nullptr;
    float kept = 0.0f;
    explicit SunScope(float x, float y) {
        SceneObject* o = nullptr;
        if (FindSceneObject("Sun", &o) != 0 || !o) return;
        sun = static_cast<DynamicLight*>(o->behaviourData);
        if (!sun) return;
        kept = sun->intensity;
        // Brings the light map's sample to the 0 to 1 range: a sample of 51 gives an intensity of
        // 0.2.
        SetLightIntensity(sun, static_cast<float>(SampleLightMap(x, y)) / 255.0f);
    }
    // Restoring in the destructor gives the sun its old intensity on every way out of the scope,
    // so the next object is not lit with this racer's value.
    ~SunScope() {
        if (sun) SetLightIntensity(sun, kept);
    }
};

bool IsWatched(const RiderEntity* e) {
    SceneObject* o = nullptr;
    if (FindSceneObject("Main Camera", &o) != 0 || !o) return false;
    const auto* camera = static_cast<const CameraObject*>(o->behaviourData);
    return camera && camera->target == e;
}

// Both ends are put 2 above the terrain, so the arrow tilts with the slope between them. The rows
// are built as side, forward, up: a heading of (0, 1, 0) gives side (1, 0, 0) and up (0, 0, 1),
// which leaves the mesh unturned.
void DrawArrow(RenderContext* context, Vec3 p, Vec3 q) {
    p.z = GetTerrainHeight(p.x, p.y) + 2.0f;
    q.z = GetTerrainHeight(q.x, q.y) + 2.0f;
    // A next point straight above or below gives no heading.
    if (q.x == p.x && q.y == p.y) return;
    Vec3 forward = {q.x - p.x, q.y - p.y, q.z - p.z};
    NormalizeVec3(&forward);
    const Vec3 z = {0.0f, 0.0f, 1.0f};
    Vec3 side, up;
    CrossVec3(&forward, &z, &side);
    NormalizeVec3(&side);
    CrossVec3(&side, &forward, &up);
    NormalizeVec3(&up);
    Matrix4 m;
    SetRow(&m, 0, side, 0.0f);
    SetRow(&m, 1, forward, 0.0f);
    SetRow(&m, 2, up, 0.0f);
    SetRow(&m, 3, p, 1.0f);
    SharedRacerAssets.arrow->Draw(context, &m, 1, nullptr);
}

void DrawWayMarks(RiderEntity* e, RenderContext* context) {
    const BikeBody* b = e->body;
    if (Config.eventMode == 2) {
        if (!SharedRacerAssets.marker) return;
        Matrix4 m;
        SetIdentityMatrix4(&m);
        m.m[0] = 1.5f;
        m.m[5] = 1.5f;
        SetRow(&m, 3, {b->targetPoint.x, b->targetPoint.y, b->targetPoint.z - 10.0f}, 1.0f);
        SharedRacerAssets.marker->Draw(context, &m, 1, nullptr);
        return;
    }
    if (!SharedRacerAssets.arrow || (CurrentEvent && CurrentEvent->category == 2)) return;
    const int32_t sequence = b->targetSequence;
    const int32_t n = GetAiTrackAlternativeCount(sequence);
    // After the largest sequence the course starts again at 0, so the last arrow points at the
    // first node.
    int32_t nextSequence = sequence + 1;
    if (nextSequence > GetAiTrackMaxSequence()) nextSequence = 0;
    const AiTrackNode* next = GetAiTrackNode(nextSequence, 0);
    auto drawAt = [&](int32_t alternative) {
        const AiTrackNode* node = GetAiTrackNode(sequence, alternative);
        if (!node) return;
        const Vec3 p = node->target;
        // Without a next node the arrow points along positive y; using p itself would make
        // DrawArrow give up.
        const Vec3 q = next ? next->target : Vec3{p.x, p.y + 1.0f, p.z};
        DrawArrow(context, p, q);
    };
    // These riders have already picked one alternative, so only that one is marked; for other
    // kinds each alternative of the sequence gets an arrow.
    if (b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE) {
        drawAt(b->chosenAlternative);
        return;
    }
    for (int32_t a = 0; a < n; ++a) drawAt(a);
}

void DrawShadow(const RiderEntity* e, RenderContext* context) {
    SharedRacerAssetsState& s = SharedRacerAssets;
    RenderDeviceAdapter* adapter = context->adapter;
    // Without its texture the shadow would be a white rectangle.
    if (!adapter || s.shadowTexture == 0) return;
    const Vec3 c = Row(e->bikeFrame, 3), f = Row(e->bikeFrame, 1), side = Row(e->bikeFrame, 0);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            TLVertex& v = s.shadowIn[5 * i + j];
            // Along the bike the grid runs from -2 to 7 (i = 4 gives 2.25 * 4 - 2), across it from
            // -2 to 2. Only the horizontal components of the axes are used; the height comes from
            // the terrain at each vertex, so the shadow follows the ground.
            const float a = 2.25f * static_cast<float>(i) - 2.0f, b = static_cast<float>(j) - 2.0f;
            v.x = c.x + f.x * a + side.x * b;
            v.y = c.y + f.y * a + side.y * b;
            v.z = GetTerrainHeight(v.x, v.y);
        }
    for (TLVertex& v : s.shadowOut) v.diffuse = 0xFFFFFFFFu;
    adapter->TransformVertices(nullptr, s.shadowOut, SHADOW_GRID_VERTICES, s.shadowIn, TRANSFORM_KEEP_DIFFUSE);
    // Pulls the transformed vertices slightly nearer in depth, or the shadow would fight with the
    // terrain it lies on.
    for (TLVertex& v : s.shadowOut) v.z -= kShadowLift;
    adapter->SetTexture(s.shadowTexture);
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 1);
    adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, SHADOW_GRID_VERTICES, s.shadowOut, SHADOW_GRID_INDICES,
                                  s.shadowIndices, 0);
    // Blending goes back off because the state would otherwise carry over to whatever is drawn
    // next.
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 0);
}

}  // namespace

// Returns a new image that the caller owns, or null when none could be created; LoadPicture
// accepts that null and then sets no alpha.
ImageBuffer* CreateShadowAlphaImage() {
    ImageBuffer* image = CreateImage(kShadowAlphaSide, kShadowAlphaSide, IMAGE_GREY8, "shadow alpha");
    if (!image) return nullptr;
    const float h = (kShadowAlphaSide - 1) * 0.5f;
    for (int32_t y = 0; y < kShadowAlphaSide; ++y)
        for (int32_t x = 0; x < kShadowAlphaSide; ++x) {
            const float dx = (static_cast<float>(x) - h) / h, dy = (static_cast<float>(y) - h) / h;
            // An ellipse-like soft blob: the grid is longer than wide already.
            const float d = dx * dx + dy * dy;
            // The value falls with the squared distance: d = 0.25, halfway out, gives 142. Cutting
            // off at d >= 1 also keeps the corners, where d is 2, from turning negative before the
            // cast to a byte.
            const float a = d >= 1.0f ? 0.0f : (1.0f - d) * 190.0f;
            image->pixels[static_cast<size_t>(y) * image->rowBytes + static_cast<size_t>(x)] =
                static_cast<uint8_t>(a);
        }
    return image;
}

// Fills what stays the same for every racer; DrawShadow rewrites only the positions and the
// transformed vertices. u runs across the bike and v along it, each from 0 to 1 in quarters.
void FillShadowGrid(SharedRacerAssetsState& s) {
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            const int32_t k = 5 * i + j;
            s.shadowIn[k] = TLVertex{};
            s.shadowIn[k].u = static_cast<float>(j) * 0.25f;
            s.shadowIn[k].v = static_cast<float>(i) * 0.25f;
            s.shadowOut[k] = TLVertex{};
            s.shadowOut[k].diffuse = 0xFFFFFFFFu;
        }
    int32_t at = 0;
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const auto a = static_cast<uint16_t>(5 * i + j);
            // Each cell becomes two triangles sharing a diagonal: the first cell gives 0, 5, 1 and
            // 1, 5, 6. The 16 cells fill exactly the 96 indices.
            const uint16_t tri[6] = {a, static_cast<uint16_t>(a + 5), static_cast<uint16_t>(a + 1),
                                     static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 5),
                                     static_cast<uint16_t>(a + 6)};
            for (uint16_t t : tri) s.shadowIndices[at++] = t;
        }
}

// Returns 0 on success. A mesh file that fails to load gives the same code as a failed allocation.
// What was loaded before a failure stays in SharedRacerAssets until FreeSharedRacerAssets runs.
// With a null adapter the meshes are still loaded, but no textures.
int32_t LoadSharedRacerAssets(RenderDeviceAdapter* adapter) {
    FreeSharedRacerAssets();
    SharedRacerAssetsState& s = SharedRacerAssets;
    // Stored before any texture is loaded, because FreeSharedRacerAssets needs it to release them,
    // even after a load that stopped halfway.
    s.adapter = adapter;
    LoadRiderModel(adapter);
    LoadBikeModel(adapter);
    s.marker = new (std::nothrow) MeshModel(adapter);
    if (!s.marker) return RACER_ASSETS_OUT_OF_MEMORY;
    if (s.marker->Load("ZADA\\ainode.JM5", 0) != 1) {
        os::Log(os::LogLevel::Error, "racers", "no course marker ZADA\\ainode.JM5");
        delete s.marker;
        s.marker = nullptr;
        return RACER_ASSETS_OUT_OF_MEMORY;
    }
    if (adapter) {
        s.markerTexture = LoadPicture(adapter, "Zada", "ZADA\\ainode.bmp", "ZADA\\ainode_a.bmp", nullptr);
        s.marker->SetMaterialTexture(0, static_cast<uint32_t>(s.markerTexture));
    }
    s.arrow = new (std::nothrow) MeshModel(adapter);
    if (!s.arrow) return RACER_ASSETS_OUT_OF_MEMORY;
    if (s.arrow->Load("dirarow\\arrow.JM5", 0) != 1) {
        os::Log(os::LogLevel::Error, "racers", "no direction arrow dirarow\\arrow.JM5");
        delete s.arrow;
        s.arrow = nullptr;
        return RACER_ASSETS_OUT_OF_MEMORY;
    }
    if (adapter) {
        s.arrowTexture = LoadPicture(adapter, "TrackArrow", "dirarow\\arrow.bmp", nullptr, nullptr);
        s.arrow->SetMaterialTexture(0, static_cast<uint32_t>(s.arrowTexture));
    }
    s.arrow->Scale(0.05f, 0.05f, 0.05f);
    if (adapter)
        s.shadowTexture = LoadPicture(adapter, "Shadow", "Textures\\shadow.bmp", nullptr, CreateShadowAlphaImage());
    FillShadowGrid(s);
    return 0;
}

int32_t FreeSharedRacerAssets() {
    SharedRacerAssetsState& s = SharedRacerAssets;
    delete s.marker;
    delete s.arrow;
    s.marker = s.arrow = nullptr;
    // Textures can only be released through the adapter that holds them, so this comes before the
    // adapter is cleared. Zeroing the numbers afterwards keeps a second call from releasing them
    // twice.
    if (s.adapter)
        for (int32_t* t : {&s.markerTexture, &s.arrowTexture, &s.shadowTexture})
            if (*t != 0) s.adapter->ReleaseTexture(*t);
    s.markerTexture = s.arrowTexture = s.shadowTexture = 0;
    s.adapter = nullptr;
    FreeBikeModel();
    FreeRiderModel();
    return 0;
}

int32_t AttachRiderModel(const RiderEntityDesc* desc, RiderEntity* entity) {
    return CreateRiderModelInstance(entity, desc);
}

int32_t DetachRiderModel(RiderEntity* entity) { return FreeRiderModelInstance(entity); }

int32_t DrawRiderEntity(SceneObject* object, RenderContext* context) {
    auto* e = object ? static_cast<RiderEntity*>(object->behaviourData) : nullptr;
    if (!e || !e->body) return 0;
    BikeBody* b = e->body;
    // Runs before the context and visibility checks, so the frame is current even when nothing is
    // drawn. A showcase body is left out because UpdateShowcaseRider has already built its frame
    // from a centred pose.
    if (b->kind != BODY_SHOWCASE) ComputeBikeFrame(e, &b->poseSnapshots[SNAPSHOT_SHOWN]);
    if (!context) return 0;
    const Vec3 c = Row(e->bikeFrame, 3);
    if (!Visible(context, c)) return 0;
    {
        // The inner block ends the sun's local intensity before the shadow is drawn.
        SunScope sun(c.x, c.y);
        if (IsWatched(e)) DrawWayMarks(e, context);
        DrawBikeModel(e, context, b->kind == BODY_PASSIVE ? e->name : nullptr);
        // While a crashed rider is present, DrawRagdollEntity draws it; drawing it here too would
        // show it twice.
        if (!b->crashedRiderPresent) DrawRiderModel(e->model, &e->riderFrame, context);
    }
    SceneObject* sun = nullptr;
    const bool hasSun = FindSceneObject("Sun", &sun) == 0 && sun;
    // The shadow needs a sun in the scene, and the world with SHADOWLESS_WORLD_ID gets none.
    if (hasSun && !(CurrentEvent && CurrentEvent->trackId == SHADOWLESS_WORLD_ID)) DrawShadow(e, context);
    return 0;
}

int32_t DrawRagdollEntity(SceneObject* object, RenderContext* context) {
    auto* e = object ? static_cast<RiderEntity*>(object->behaviourData) : nullptr;
    if (!e || !e->body || !context) return 0;
    Vec3 p;
    GetSceneObjectPosition(object, &p);
    // Visibility goes by the ragdoll object's own position, as the rider may lie far from the
    // bike; the light is still sampled at the bike.
    if (!Visible(context, p)) return 0;
    const Vec3 c = Row(e->bikeFrame, 3);
    SunScope sun(c.x, c.y);
    DrawRiderFromJoints(e->body->ragdoll, e->model, context);
    return 0;
}
