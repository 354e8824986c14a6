// The graphics performance test: a fixed scene drawn for ten seconds; from
// the triangles drawn and the card's video memory it chooses the detail
// settings of the settings record.
#pragma once

#include <cstdint>
#include <functional>

struct ConfigRecord;
struct RenderContext;

constexpr uint32_t PERFORMANCE_TEST_MS = 10000;
// How long the test draws (tests shorten it); PERFORMANCE_TEST_MS unless set.
extern uint32_t PerformanceTestLengthMs;

// The scene's parts (the showcase rider, the loading screen behind it and the
// test's text), installed by the program's wiring; each may be empty.
struct PerformanceScene {
    std::function<void()> create;
    std::function<void(RenderContext* context)> drawBackground;
    std::function<void(RenderContext* context)> drawText;
    std::function<void(RenderContext* context)> advanceRider;
    std::function<void()> destroy;
    // After create: whether the scene has what the test measures (its rider);
    // a scene without it changes no setting. Empty: always.
    std::function<bool()> measurable;
    // Stores the settings record once the test has set it (the program's entry registers it).
    std::function<void()> saveConfig;
};
extern PerformanceScene PerformanceTestScene;

// Scene detail from the triangles counted over the test.
int32_t PerformanceSceneDetail(uint64_t triangles);
// Sets scene, particle, texture and terrain detail and trilinear filtering.
void ApplyPerformanceResult(ConfigRecord& config, uint64_t triangles, uint64_t videoMemory);
// Runs the test and sets the fields; the caller saves the record. A run that
// drew no frame changes nothing.
void RunPerformanceAutoDetect();
// What the last run counted.
struct PerformanceTestStats {
    uint64_t triangles = 0;
    uint32_t frames = 0;
    uint32_t framesDrawn = 0;
    bool measured = false;  // some frame was drawn, so the settings were set
    uint64_t videoMemory = 0;
    bool closed = false;  // the window asked to close during the test
};
extern PerformanceTestStats PerformanceStats;
