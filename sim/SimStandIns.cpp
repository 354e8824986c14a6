#include "sim/SimStandIns.h"

#include <cstring>

#include "sim/BikeBody.h"

SimGameSettings SimSettings;

namespace {

// First and last frame of clips 1-36 in the rider mesh.
constexpr int16_t kClipFrames[RIDER_CLIPS][2] = {
    {40, 52},   {54, 68},   {70, 88},   {90, 106},  {108, 126}, {128, 152}, {154, 180}, {182, 200}, {200, 214},
    {216, 238}, {240, 256}, {258, 270}, {272, 284}, {286, 300}, {302, 324}, {326, 336}, {338, 348}, {350, 360},
    {362, 388}, {390, 390}, {392, 414}, {416, 428}, {430, 466}, {468, 498}, {500, 526}, {528, 558}, {560, 586},
    {588, 598}, {600, 622}, {624, 634}, {636, 646}, {648, 662}, {664, 676}, {678, 690}, {692, 706}, {708, 722},
};

}  // namespace

int32_t RiderClipFrameSpan(int32_t clip) {
    if (clip < 1 || clip > RIDER_CLIPS) return 0;
    return kClipFrames[clip - 1][1] - kClipFrames[clip - 1][0];
}

void StartRiderClip(RiderModelInstance* model, int32_t clip) {
    if (!model) return;
    model->clipNumber = clip >= 1 && clip <= RIDER_CLIPS ? clip : 0;
    model->clipTime = 0;
}

void StopRiderClip(RiderModelInstance* model) {
    if (model) model->clipNumber = 0;
}

bool IsRiderClipDone(const RiderModelInstance* model) { return !model || model->clipNumber == 0; }


void EmitBikeParticles(RiderEntity*) {}
int32_t GetWaterHeight(float, float, float*) { return 0; }
