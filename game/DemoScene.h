// The stand-in game flow's test scene: a camera "Main Camera" circling a
// marker post over a textured, fogged ground, two see-through panels that
// float in front of the camera, and a 2D overlay. Every piece is drawn
// through the render-device adapter from the frame hooks, so a look at the
// screen shows whether the renderer works end to end.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class RenderDeviceAdapter;
struct CameraObject;
struct RenderContext;
struct SceneObject;

// Pictures of the packed data file the scene uses (drawn untextured when missing).
inline constexpr const char* DEMO_GROUND_PICTURE = "SCENE\\GROUND.BMP";
inline constexpr const char* DEMO_BADGE_PICTURE = "SCENE\\BADGE.BMP";

// The orbit: the camera circles the origin at this radius and height, always
// looking at a point above the post's foot, so the screen layout of the
// scene is the same at every angle (the ground texture turns under it).
inline constexpr float DEMO_ORBIT_RADIUS = 160.0f;
inline constexpr float DEMO_ORBIT_HEIGHT = 45.0f;
inline constexpr float DEMO_ORBIT_TARGET_HEIGHT = 8.0f;
inline constexpr float DEMO_ORBIT_RADIANS_PER_MS = 6.2831855f / 60000.0f;  // one turn a minute

// Where the row of demo meshes starts and its heading: it runs along y away
// from the post, across the view when the orbit starts.
inline constexpr Vec3 DEMO_MESH_ROW_START = {0.0f, 12.0f, 0.0f};
inline constexpr float DEMO_MESH_ROW_HEADING = 1.5707964f;

// Ground: square cells of the texture out to this half size.
inline constexpr float DEMO_GROUND_HALF_SIZE = 600.0f;
inline constexpr float DEMO_GROUND_CELL = 25.0f;
inline constexpr float DEMO_GROUND_TEXTURE_REPEAT = 50.0f;  // world units per copy of the picture

// Vertex fog and the colour the far ground fades into (also the sky at the horizon).
inline constexpr float DEMO_FOG_START = 40.0f;
inline constexpr float DEMO_FOG_END = 450.0f;
inline constexpr uint32_t DEMO_FOG_COLOUR = 0xFFAAB9C8u;
inline constexpr uint32_t DEMO_SKY_TOP_COLOUR = 0xFF4670B4u;

// A see-through panel, in view space (x right, y forward, z up), facing the camera.
struct DemoPanel {
    float left, right;   // x
    float top, bottom;   // z
    float depth;         // y
    uint32_t colour;     // ARGB, alpha below 255
};
// Drawn in this order: the near one first, so only the back-to-front sort
// of the deferred triangles puts it on top.
inline constexpr DemoPanel DEMO_PANELS[2] = {
    {-8.4375f, 28.125f, 47.8125f, 25.3125f, 90.0f, 0x8000FF00u},   // near, green
    {-45.0f, 3.75f, 75.0f, 45.0f, 120.0f, 0x80FF0000u},            // far, red
};

// The overlay, in screen fractions: a picture in the top right corner and a
// darkened strip along the bottom with a frame-rate bar in it.
inline constexpr float DEMO_BADGE_RECT[4] = {0.78f, 0.04f, 0.97f, 0.17f};
inline constexpr float DEMO_STRIP_TOP = 0.92f;
inline constexpr uint32_t DEMO_STRIP_COLOUR = 0x80000000u;

// The demo data set's track in the tracks folder: when it (or the world named
// on the command line) loads, the game rides it instead of showing the scene.
inline constexpr const char* DEMO_TRACK_FILE = "MxValley.wld";

struct DemoSceneState {
    CameraObject* camera = nullptr;
    CameraObject* previousCamera = nullptr;
    float orbitAngle = 0.0f;
    int32_t groundTexture = 0;  // adapter texture numbers, 0 = none
    int32_t badgeTexture = 0;
    int32_t loaded = 0;
};
extern DemoSceneState DemoScene;

// Creates the camera and loads the pictures; 0, or the camera's status.
int32_t LoadDemoScene(RenderDeviceAdapter* adapter);
// Destroys the camera (the previous one becomes active again) and frees the
// textures.
void UnloadDemoScene(RenderDeviceAdapter* adapter);

// The camera's behaviour: moves it on along the orbit.
int32_t UpdateOrbitCamera(SceneObject* object, uint32_t stepMs, void* data);
// Places the camera at an orbit angle round the post.
void PlaceOrbitCamera(CameraObject* camera, float angle);

// Pre-render hook: sky, the fogged ground and post and the panels (deferred).
void DrawDemoSceneWorld(RenderContext* context);
// Post-render hook: the deferred panels back to front, then the 2D overlay.
void DrawDemoSceneOverlay(RenderContext* context);
