// The countdown's numbers in the race overlay: drawn in phases 4-7 from their
// picture, and left out (not drawn as blank boxes) when the picture is missing.
#include <gtest/gtest.h>

#include "game/RaceSession.h"
#include "render/QuadBatcher.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RaceGlobals.h"

namespace {

// Counts the triangle draws that RaceRenderOverlay sends through a stub adapter, taking the racing
// phase as the baseline for each countdown phase.
class CountingAdapter : public RenderDeviceAdapter {
public:
    int32_t draws = 0;
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        ++draws;
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTexture(int32_t) override { return 0; }
};

TEST(RaceCountdown, TheNumbersAreDrawnOnlyWithTheirPicture) {
    CountingAdapter adapter;
    ASSERT_EQ(InitQuadBatch(&adapter, 16), 0);
    RaceSession = RaceSessionRecord{};
    RaceSession.hudToggles[0] = RaceSession.hudToggles[1] = 0;
    RenderContext context{};
    context.adapter = &adapter;
    auto drawsIn = [&](int32_t phase, int32_t texture) {
        RacePhase = phase;
        RaceSession.countdownTexture = texture;
        // Cleared on each call, so the result covers a single overlay pass.
        adapter.draws = 0;
        RaceRenderOverlay(&context);
        return adapter.draws;
    };
    // The checks are relative to this count: a countdown phase with texture 7 must add exactly one
    // draw, and with texture 0 none.
    const int32_t racing = drawsIn(RACE_PHASE_RACING, 7);
    for (int32_t phase = RACE_PHASE_THREE; phase <= RACE_PHASE_GO; ++phase) {
        EXPECT_EQ(drawsIn(phase, 7), racing + 1) << phase;
        EXPECT_EQ(drawsIn(phase, 0), racing) << phase;
    }
    // The session and the phase are globals, so they are reset before another test in the same
    // process reads them.
    RaceSession = RaceSessionRecord{};
    RacePhase = 0;
    FreeQuadBatch();
}

}  // namespace
