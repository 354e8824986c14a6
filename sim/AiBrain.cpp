/*
 * Rides a bike towards its target by setting throttle, brake and steering flags, with the sign of
 * progressResult deciding the side to turn to. UpdateAiBrain first picks a speed limit, a
 * tolerance band and a stunt hint from the event mode or the track node. It then hands them to
 * GroundBrain while any contact bit is set, or to AirBrain otherwise.
 */
#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"
#include "sim/SimRandom.h"
#include "sim/Stunts.h"
#include "sim/TrackProgress.h"
#include "world/AiTrack.h"
#include "world/WorldList.h"

const int32_t AiStuntChoices[AI_STUNT_CHOICES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                  15, 19, 24, 25, 26, 27, 29, 32, 33, 34, 35, 36};

namespace {

constexpr float kDegree = 0.017453292f;

// Moves by at most amount and lands exactly on the target once it is in reach, so the value does
// not swing around it.
void Towards(float* v, float target, float amount) {
    const float d = target - *v;
    if (d <= amount && d >= -amount) {
        *v = target;
    } else {
        *v += d > 0.0f ? amount : -amount;
    }
}

void GroundBrain(BikeBody* b, float band, int32_t speedLimit) {
    const float top = b->topSpeed;
    // Between the cut-off and 10 above it neither flag is set and the bike coasts: with a cut-off
    // of 90 it accelerates below 90 and brakes above 100.
    const float cutOff = static_cast<float>(speedLimit) < top ? static_cast<float>(speedLimit) : top;
    b->driveCutOff = cutOff;
    if (b->speed > cutOff + 10.0f) {
        b->brake = 1;
    } else if (b->speed < cutOff) {
        b->throttle = 1;
    }
    const float e = b->progressResult;
    if (e > band) {
        b->steerRight = 1;
        if (b->leanAngle <= 0.0f) b->brake = 1;
        Towards(&b->steeringAngle, -30.0f, 0.3f);
    } else if (e < -band) {
        b->steerLeft = 1;
        if (b->leanAngle >= 0.0f) b->brake = 1;
        Towards(&b->steeringAngle, 30.0f, 0.3f);
    } else if (e > 0.0f) {
        b->steerRight = 1;
        // Inside the band the steering target grows with the error: a band of 20 and an error of
        // 10 give -15, approached by at most 0.3 a call.
        Towards(&b->steeringAngle, -30.0f * e / band, 0.3f);
    } else if (e < 0.0f) {
        b->steerLeft = 1;
        Towards(&b->steeringAngle, -30.0f * e / band, 0.3f);
    }
}

void AirBrain(BikeBody* b, bool aiLike, int32_t stuntHint) {
    const float e = b->progressResult;
    bool requested = false;
    // The random draw comes after the hint test, so bodies without a hint use up no random
    // numbers; reordering would change the sequence.
    if (aiLike && stuntHint != 0 && SimRand() % 200 == 0 && b->contactBits == 0 && b->stuntStartDelay == 0) {
        RequestStunt(b, AiStuntChoices[SimRand() % AI_STUNT_CHOICES]);
        requested = true;
    }
    if (!requested && e != 0.0f) {
        const bool categoryTwo = CurrentEvent && CurrentEvent->category == 2;
        if (aiLike || (!categoryTwo && b->gatePassed) || Config.eventMode == 2) {
            // Caps the turn at half a degree a call, however large the error is.
            const float c = e < -0.5f ? -0.5f : e > 0.5f ? 0.5f : e;
            RotateBikeBody(b, &b->worldUp, -c * kDegree);
            if (e > 0.0f) {
                b->steerRight = 1;
            } else {
                b->steerLeft = 1;
            }
        }
    }
    AssistLanding(b);
}

}  // namespace

void UpdateAiBrain(BikeBody* b) {
    if (!b->hasTarget) return;
    const bool aiLike = b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE;
    float band = 20.0f;
    // The integer top speed, held to what a node's byte can say.
    const int32_t top = static_cast<int32_t>(b->topSpeed);
    int32_t speedLimit = top > 255 ? 255 : top < 0 ? 0 : top;
    int32_t stuntHint = 0;
    if (Config.eventMode == 2) {
        speedLimit = 255;
    } else if (aiLike) {
        if (const AiTrackNode* n = GetAiTrackNode(b->targetSequence, b->chosenAlternative)) {
            if (n->kind == 1) b->targetPoint = n->target;
            if (n->kind == 2) {
                band = 5.0f;
                b->targetPoint = n->target;
            }
            // A hint2 of 0 means the node sets no limit, so the bike's own top speed stays.
            if (n->hint2 != 0) speedLimit = n->hint2;
            stuntHint = n->hint1;
        }
    }
    if (b->contactBits != 0) {
        GroundBrain(b, band, speedLimit);
    } else {
        AirBrain(b, aiLike, stuntHint);
    }
}
