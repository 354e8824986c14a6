// Rider control inputs to forces, steering, lean and rider-pose targets.

#include "sim/BikeBody.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = 0.017453292f;

// The kinds whose inputs GroundControls takes from UpdateAiBrain. They also skip the landing
// assist and the trick inputs in ApplyRiderControls.
bool AiLike(const BikeBody* b) { return b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE; }

bool AnyDirection(const BikeBody* b) {
    return b->steerLeft || b->steerRight || b->leanBack || b->leanForward || b->spinLeft || b->spinRight;
}

void Push(BikeBody* b, uint32_t particle, const Vec3& dir, float magnitude) {
    const Vec3 f = ScaleVector(dir, magnitude);
    AddParticleForce(&b->spring, particle, &f);
}

// Takes one share per particle, in particle order, all along the same direction. The callers pass
// shares that add up to zero, so the bike is turned without being pushed along as a whole.
void Couple(BikeBody* b, const Vec3& dir, float f0, float f1, float f2, float f3, float magnitude) {
    const float f[4] = {f0, f1, f2, f3};
    for (uint32_t i = 0; i < 4; ++i)
        if (f[i] != 0.0f) Push(b, i, dir, f[i] * magnitude);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float Abs(float v) { return v < 0.0f ? -v : v; }

// Beyond the limit by less than 50: the limit; by more, 50 comes off.
float ClampSoft(float v, float limit) {
    // With a limit of 1, 1.4 becomes 1 but 60 becomes 10, so a far outlier is still beyond the
    // limit after one call.
    if (v > limit) return v - limit < 50.0f ? limit : v - 50.0f;
    if (v < -limit) return -limit - v < 50.0f ? -limit : v + 50.0f;
    return v;
}

// Moves by at most amount and lands exactly on the target once it is within reach, so a value at
// rest does not flicker around it.
void Towards(float* v, float target, float amount) {
    const float d = target - *v;
    if (d <= amount && d >= -amount) {
        *v = target;
    } else {
        *v += d > 0.0f ? amount : -amount;
    }
}

void GainTowardsOne(float* g, float s) {
    if (*g < 1.0f - s || *g > 1.0f + s) {
        *g += *g < 1.0f ? s : -s;
    } else {
        *g = 1.0f;
    }
}

// Adds or removes a single turn, which is enough for the difference of two angles that each lie
// within pi. 3.5 becomes about -2.78.
float WrapPi(float a) {
    if (a > kPi) a -= 2.0f * kPi;
    if (a < -kPi) a += 2.0f * kPi;
    return a;
}

// Positive angles are left and the unit is degrees. Steering flags ramp the angle up over several
// steps, while an analog stick sets it directly and leaves the rate alone.
void Steer(BikeBody* b) {
    float& a = b->steeringAngle;
    float& r = b->steeringRate;
    if (b->analogSteering) {
        a = b->axes[AXIS_STEER] * -30.0f;
    } else if (b->steerLeft) {
        // The rate grows by 0.5 per step up to 2, so a tap steers finely. From rest the angle runs
        // 0.5, 1.5, 3, 5, 7 and so on to 29, where the test against 30 - r stops it before it can
        // pass 30.
        r = r + 0.5f > 2.0f ? 2.0f : r + 0.5f;
        if (a < 30.0f - r) a += r;
    } else if (b->steerRight) {
        r = r + 0.5f > 2.0f ? 2.0f : r + 0.5f;
        if (a > r - 30.0f) a -= r;
    } else {
        // Releasing both sides resets the ramp and brings the angle back by 1 degree per step.
        r = 0.0f;
        Towards(&a, 0.0f, 1.0f);
    }
    // An angle outside the range comes back by 1 degree per step instead of jumping to the limit.
    if (a < -30.0f) a = a <= -31.0f ? a + 1.0f : -30.0f;
    if (a > 30.0f) a = a >= 31.0f ? a - 1.0f : 30.0f;
}

// Pushes all four particles equally along the drive direction. The force is a blend of two speed
// curves, weighted by engineMix and reduced on climbs.
void Drive(BikeBody* b) {
    const float x = Clamp(b->speed / 150.0f, 0.0f, 1.0f);
    const float dz = b->driveDirection.z;
    float g = 1.0f;
    // Only climbs steeper than 0.2 cost force. At dz = 0.5 the factor is 0.5, or 0.875 while
    // wasAirborne is set, which SurfaceContact does when a wheel takes a new contact.
    if (dz > 0.2f) g = b->wasAirborne ? 1.0f - dz * dz * dz : 1.0f - dz;
    if (g > 1.0f) g = 1.0f;
    const float w1 = b->handling.independence, w2 = b->handling.engineMix;
    // independence pulls the slope factor back towards 1: with g = 0.5 and independence 0.5 the
    // factor is 0.75, and with independence 1 slopes cost nothing.
    const float m = (1.0f - w1) * g + w1;
    const bool cat1 = CurrentEvent && CurrentEvent->category == 1;
    const float low = EvaluateCurve(cat1 ? &DriveCurveLowCat1 : &DriveCurveLow, x);
    const float high = EvaluateCurve(cat1 ? &DriveCurveHighCat1 : &DriveCurveHigh, x);
    const float force = ((1.0f - w2) * low + w2 * high) * m;
    // There is no drive unless the rear wheel has touched recently, and none during a trick or at
    // and above the cut-off speed.
    if (b->spring.particles[BIKE_REAR].contactTimer != 0 && b->speed < b->driveCutOff && b->throttle && b->trick == 0)
        for (uint32_t i = 0; i < 4; ++i) Push(b, i, b->driveDirection, force);
}

// Chooses between sliding, straight braking and recovery. Gains 1 and 3 are changed by a slide,
// gains 0 and 2 by braking; a slide leaves 0 and 2 at their last values.
void BrakeAndSlide(BikeBody* b) {
    float* gains = b->wheelGains;
    const bool down = b->contactBits != 0;
    const bool steering = b->steerLeft || b->steerRight;
    // A slide needs throttle or more than 0.2 of full speed to begin, but once sliding is set it
    // goes on without either until the test below ends it.
    if (b->trick == 0 && down && b->brake && steering && (b->sliding || b->throttle || b->speedFraction > 0.2f)) {
        if (b->kind == BODY_COMPUTER) {
            gains[3] = 1.0f;
            gains[1] = 0.7f;
            b->sliding = 1;
            return;
        }
        if (!b->sliding) {
            // The speed at entry is kept for the whole slide, because it picks the gains below
            // even after the bike has slowed down.
            b->slideStart = b->absSpeedFraction < 1.0f ? b->absSpeedFraction : 1.0f;
            b->sliding = 1;
        }
        // Too slow to go on: the gains return to 1 at once, and the next step no longer meets the
        // slide condition unless the throttle opens.
        if (b->speedFraction < 0.2f && !b->throttle) {
            gains[1] = gains[3] = 1.0f;
            b->sliding = 0;
        } else if (b->slideStart >= 0.2f) {
            gains[3] = 0.4f;
            gains[1] = 0.3f;
        } else if (b->speedFraction > 0.05f) {
            gains[3] = 3.0f;
            gains[1] = 0.2f;
        }
    } else if (b->brake && down) {
        // Braking builds up slowly: the first step from zero gives a gain of 0.03, 100 steps give
        // 3, and the ceiling is 60. Letting go drains the ramp 50 times faster than it filled.
        b->slideRamp = b->slideRamp + 0.001f > 2.0f ? 2.0f : b->slideRamp + 0.001f;
        gains[0] = gains[2] = b->slideRamp * 30.0f;
        b->sliding = 0;
        GainTowardsOne(&gains[1], 0.008f);
        GainTowardsOne(&gains[3], 0.008f);
    } else {
        b->slideRamp = b->slideRamp - 0.05f < 0.0f ? 0.0f : b->slideRamp - 0.05f;
        GainTowardsOne(&gains[1], 0.015f);
        GainTowardsOne(&gains[3], 0.015f);
        gains[0] = gains[2] = 1.0f;
        b->sliding = 0;
    }
}

void GroundControls(BikeBody* b) {
    if (AiLike(b)) {
        // The brain runs first, so the lean flags set here are added to its choice. A computer
        // rider on one wheel leans towards the wheel that is in the air.
        UpdateAiBrain(b);
        if (b->contactBits == 2) b->leanBack = 1;
        if (b->contactBits == 1) b->leanForward = 1;
    } else if (b->contactBits == 3) {
        Steer(b);
    }
    // Starts the countdown that UpdateRiderPose works off. A new hop has to wait until it reaches
    // zero, and the lean forces are left out on this one step.
    if (b->hop && b->hopTimer == 0) {
        b->hopTimer = 150;
        return;
    }
    const float lean = b->analogLean ? b->axes[AXIS_LEAN] : 1.0f;
    if (b->leanBack) {
        // hopPending marks a bike tipped onto its front wheel. Leaning back then pulls the seat
        // down even in a slide, and with double force outside one.
        if (b->hopPending) Push(b, BIKE_SEAT, b->up, -150.0f * lean);
        if (!b->sliding) {
            Push(b, BIKE_SEAT, b->up, -150.0f * lean);
            if (b->throttle) Push(b, BIKE_BAR, b->up, 130.0f * lean);
        }
    } else if (b->leanForward) {
        // The lean axis is negative when leaning forward, so it is negated to keep the force
        // factors positive.
        const float fwd = b->analogLean ? -b->axes[AXIS_LEAN] : 1.0f;
        if (!b->sliding) {
            if (b->hopPending) {
                Push(b, BIKE_SEAT, b->up, 120.0f * fwd);
            } else if (b->brake) {
                Push(b, BIKE_SEAT, b->up, 70.0f * fwd);
            }
            Push(b, BIKE_BAR, b->up, -80.0f * fwd);
        }
    }
}

void AirControls(BikeBody* b) {
    // Disarmed by UpdateLeanControl when a direction is held at take-off, so that input for the
    // ground does not tumble the bike until it is released.
    if (!b->airControlArmed) return;
    const int32_t scheme = b->handling.controlScheme;
    if (b->brake || (scheme == 1 && !AnyDirection(b))) {
        LimitRelativeVelocities(b, -1.0f, 0.975f);
        return;
    }
    // airControl scales both strengths over a fixed minimum: at 0.5, m is 20 for the sideways
    // couples and pm is 75 for pitching. With analog input the flags only choose the couple and
    // the axis sets its size.
    const float a = b->handling.airControl;
    const float m = 30.0f * a + 5.0f;
    const bool analog = b->analogSteering != 0;
    const float third = b->axes[AXIS_THIRD], steer = b->axes[AXIS_STEER];
    if (b->spinLeft) Couple(b, b->side, 1, -1, 1, -1, m * (analog ? -third : 1.0f));
    if (b->steerLeft) Couple(b, b->side, 1, 1, -1, -1, m * (analog ? -steer : 1.0f));
    if (b->spinRight) Couple(b, b->side, -1, 1, -1, 1, m * (analog ? third : 1.0f));
    if (b->steerRight) Couple(b, b->side, -1, -1, 1, 1, m * (analog ? steer : 1.0f));
    const float pm = 90.0f * a + 30.0f;
    const float lean = b->axes[AXIS_LEAN];
    if (b->leanBack) {
        Couple(b, b->up, -1, 0, 0, 1, pm * (b->analogLean ? lean : 1.0f));
    } else if (b->leanForward) {
        Couple(b, b->up, 1, 0, 0, -1, pm * (b->analogLean ? -lean : 1.0f));
    }
}

}  // namespace

// Runs at most one source of air control per step: the landing assist, the rider's couples or the
// brain. noLandingAssist links the first block to the later branches, so it must be settled before
// them.
void ApplyRiderControls(BikeBody* b) {
    const int32_t scheme = b->handling.controlScheme;
    if (b->trick == 0 && !AiLike(b) && scheme != 0) {
        if (b->handling.landingAssist == 0 || b->contactBits != 0 || b->spinLeft || b->spinRight) {
            b->noLandingAssist = 1;
        } else {
            // This height memory is the controls' own; the assist keeps another.
            const float h = b->centre.z - GetTerrainHeight(b->centre.x, b->centre.y);
            const float dh = h - b->previousHeight;
            b->previousHeight = h;
            // The assist steps in only below 30 units and while sinking: at height 20 after 22 it
            // takes over, and AirControls is then skipped further down.
            b->noLandingAssist = (h < 30.0f && dh < 0.0f) ? 0 : 1;
            if (b->noLandingAssist == 0) {
                if (b->hasTarget && b->handling.landingAssist == 2) {
                    UpdateAiBrain(b);
                } else {
                    AssistLanding(b);
                }
            }
        }
    }
    // During a trick the directions only nudge the wobble; GroundControls and AirControls are not
    // reached.
    if (b->trick != 0 && !AiLike(b)) {
        if (b->contactBits == 0 && scheme == 0) {
            AssistLanding(b);
        } else if (b->brake) {
            LimitRelativeVelocities(b, -1.0f, 0.975f);
        }
        if (b->steerLeft || b->spinLeft) NudgeWobbleLeft(&b->wobble);
        if (b->steerRight || b->spinRight) NudgeWobbleRight(&b->wobble);
        if (b->leanBack) NudgeWobbleBack(&b->wobble);
        if (b->leanForward) NudgeWobbleForward(&b->wobble);
    } else if (b->contactBits != 0) {
        GroundControls(b);
    } else if ((scheme == 2 || (scheme == 1 && !b->analogSteering)) && b->noLandingAssist == 1) {
        AirControls(b);
    } else if (scheme == 0 || b->kind == BODY_SHOWCASE) {
        UpdateAiBrain(b);
    }
    Drive(b);
    BrakeAndSlide(b);
}

// Builds the four pose targets from the bike's motion and inputs, and also applies the forces that
// come from weight shift, braking and the hop. The targets start at zero each step, while the
// accumulators and hopTimer carry over.
void UpdateRiderPose(BikeBody* b) {
    float* t = b->poseTargets;
    t[0] = t[1] = t[2] = t[3] = 0.0f;
    const float along = DotVec3(&b->meanAcceleration, &b->forward);
    // Gravity's share along the bike is taken out, so pm shows braking and drive even on a slope,
    // while q keeps the raw acceleration. Both reach 1 at 80 units.
    const float pm = Clamp((along - b->forward.z * b->spring.gravity.z) * 0.0125f, -1.0f, 1.0f);
    const float q = Clamp(along * 0.0125f, -1.0f, 1.0f);
    b->pitchMeasure = pm;
    b->absPitchMeasure = Abs(pm);
    const float l2 = b->spring.springs[2].lastLength, l3 = b->spring.springs[3].lastLength;
    // Compressed springs lower this target: a combined length of 14 gives 0, 11 gives -1.5 and 8
    // gives -3.
    t[3] -= (1.0f - ((l2 + l3) - 8.0f) / 6.0f) * 3.0f;
    if (!(b->contactBits & 2)) t[0] += b->side.z * 1.5f;
    t[1] += b->forward.z * 1.5f;
    t[3] += b->forward.z;
    t[2] -= b->side.z * 2.5f;
    const float tsf = b->topSpeedFraction;
    if (b->contactBits == 0) {
        t[3] = 1.0f;
        t[1] -= tsf * 0.5f + 0.2f;
    } else if (!b->throttle) {
        if (Abs(b->speedFraction) < 0.015f) {
            t[3] = -1.0f;
            // A slow sway between 0.075 and 0.125 while standing, repeating about every 628 steps.
            t[1] = MathSin(static_cast<float>(b->idleCounter) * 0.01f) * 0.025f + 0.1f;
            ++b->idleCounter;
        } else {
            b->idleCounter = 0;
            t[1] += (pm - 0.1f) * 0.6f - tsf * 0.8f;
            t[3] -= Abs(pm) * 0.7f + tsf * 0.7f;
            if (pm < 0.0f && b->brake && !b->sliding) {
                if (b->leanForward) {
                    Push(b, BIKE_BAR, b->up, q * 650.0f);
                    // The clearing further down undoes this in the same step while the rear wheel
                    // touches, so the flag lasts only once that wheel has lifted.
                    b->hopPending = 1;
                } else {
                    Push(b, BIKE_BAR, b->up, q * 600.0f);
                    Push(b, BIKE_SEAT, b->up, q * 450.0f);
                }
                t[3] += 2.0f * pm;
            }
        }
    } else {
        t[1] += pm * 2.5f + tsf * 0.3f;
        t[3] -= pm * 1.6f + tsf * 0.5f;
        if (b->contactBits == 3 && tsf >= 0.0f && pm >= 0.0f) {
            // The load shift fades out towards top speed. With brake and throttle together it has
            // a fixed size; otherwise it grows with the measured acceleration.
            const Vec3 w = ScaleVector(b->up, 100.0f * b->axes[AXIS_FOURTH] * (1.0f - tsf));
            if (b->brake) {
                Push(b, BIKE_REAR, w, 1.0f);
                Push(b, BIKE_SEAT, w, -1.5f);
            } else {
                Push(b, BIKE_REAR, w, 3.0f * pm);
                Push(b, BIKE_SEAT, w, -3.0f * pm);
            }
        }
    }
    if (b->contactBits & 1) b->hopPending = 0;

    if (b->airControlArmed) {
        if (b->steerRight || b->spinRight) {
            // Held input fills an accumulator by 1 per step and release empties it by 2, so the
            // rider moves over in 30 steps and returns in 15.
            Towards(&b->sideAccumulator, 30.0f, 1.0f);
        } else if (b->steerLeft || b->spinLeft) {
            Towards(&b->sideAccumulator, -30.0f, 1.0f);
        } else {
            Towards(&b->sideAccumulator, 0.0f, 2.0f);
        }
        if (b->leanForward) {
            Towards(&b->foreAftAccumulator, 32.0f, 1.0f);
        } else if (b->leanBack) {
            Towards(&b->foreAftAccumulator, -32.0f, 1.0f);
        } else {
            Towards(&b->foreAftAccumulator, 0.0f, 2.0f);
        }
        if (b->trick == 0) {
            if (b->contactBits == 0) {
                const float v = Abs(b->axes[AXIS_STEER] + b->axes[AXIS_THIRD]) * b->sideAccumulator * 0.15f;
                t[0] -= v;
                t[2] += 3.0f * v;
            } else {
                // Full steering gives 2, shared out by speed: at a quarter of top speed 1.5 goes
                // to the first target and 0.5 to the third.
                const float v = -b->steeringAngle / 15.0f;
                t[0] += v * (1.0f - tsf);
                t[2] += v * tsf;
            }
        }
        t[1] += Abs(b->axes[AXIS_LEAN]) * b->foreAftAccumulator * 0.05f;
        if (b->sideAccumulator != 0.0f || b->foreAftAccumulator != 0.0f)
            for (int32_t i = 0; i < 3; ++i) t[i] = ClampSoft(t[i], 0.5f);
    }

    if (b->hopTimer != 0) {
        --b->hopTimer;
        // A hop has three phases: 49 steps of pressing down, 20 steps of pushing off if a wheel
        // touches, then a pause until zero allows the next.
        if (b->hopTimer > 100) {
            Push(b, BIKE_SEAT, b->up, -150.0f);
            Push(b, BIKE_BAR, b->up, -150.0f);
            t[3] = -1.0f;
        } else {
            t[3] = 0.0f;
        }
        // The normal is taken once, at the start of the push, so the jump keeps its direction
        // while the bike tilts. On one wheel it is that wheel's own normal.
        if (b->hopTimer == 100 && b->contactBits != 0) {
            b->hopNormal = b->contactBits == 3 ? b->contactNormal
                         : b->spring.particles[b->contactBits == 1 ? BIKE_REAR : BIKE_FRONT].contactNormal;
        }
        if (b->hopTimer >= 81 && b->hopTimer <= 100 && b->contactBits != 0) {
            Push(b, BIKE_SEAT, b->hopNormal, 650.0f);
            Push(b, BIKE_BAR, b->hopNormal, 650.0f);
        }
    }
    for (int32_t i = 0; i < 4; ++i) t[i] = ClampSoft(t[i], 1.0f);
}

// Keeps the bike balanced with both wheels down, follows take-off and landing, and turns the bike
// by the steering angle. previousContactBits is only read here and has to hold the bits of the
// step before.
void UpdateLeanControl(BikeBody* b) {
    b->leanAngle = 0.0f;
    if (b->contactBits == 3) {
        Vec3 n;
        if (b->up.z <= 0.1f) {
            n = b->contactNormal;
        } else {
            // The upright direction moves from world up at a standstill to the ground normal at
            // full speed, so a fast bike follows a banked surface.
            const Vec3 a = ScaleVector(b->worldUp, 1.0f - b->speedFraction);
            const Vec3 c = ScaleVector(b->contactNormal, b->speedFraction);
            AddVec3(&a, &c, &n);
            NormalizeVec3(&n);
        }
        Vec3 nf, u, uu;
        // The two cross products remove the part of n that lies along the bike, leaving only
        // sideways lean in the angle.
        CrossVec3(&n, &b->forward, &nf);
        CrossVec3(&b->forward, &nf, &u);
        NormalizeVec3(&u);
        // Rounding can push the dot product just past 1, where the arc cosine has no value; the
        // clamp prevents that.
        float angle = MathAcos(Clamp(DotVec3(&u, &b->up), -1.0f, 1.0f));
        CrossVec3(&b->up, &u, &uu);
        if (DotVec3(&uu, &b->forward) < 0.0f) angle = -angle;
        b->leanAngle = angle;
        if (!b->leanTracking) {
            b->leanError = 0.0f;
            // Kept as it always was: a radian value lands in the degree field.
            b->targetLean = b->leanAngle;
        }
        b->leanTracking = 1;
    } else {
        b->leanTracking = 0;
    }
    const int32_t now = b->contactBits, before = b->previousContactBits;
    // Taken only on the change to one wheel, so the side stays fixed for as long as that wheel
    // balances.
    if ((now == 1 || now == 2) && (before == 0 || before == 3))
        b->oneWheelSide = b->sliding ? Vec3{0.0f, 0.0f, 0.0f} : b->side;
    if (now == 0) {
        if (before != 0) {
            ClearLandingAssistMemory(b);
            LimitRelativeVelocities(b, 0.3f, 0.0f);
            b->airSteps = 0;
            if (AnyDirection(b)) b->airControlArmed = 0;
        }
        ++b->airSteps;
        // After 200 steps in the air the bike gets 14 steps of the same couple as leaning forward.
        if (b->airSteps >= 201 && b->airSteps <= 214) Couple(b, b->up, 1, 0, 0, -1, 90.0f);
        if (!AnyDirection(b)) b->airControlArmed = 1;
    } else {
        b->airControlArmed = 1;
    }
    // The limit is 72 degrees: a bike leaning further than that with both wheels down falls over,
    // and balancing stops at once.
    if (now == 3 && Abs(b->leanAngle) > 1.2566371f && b->up.z > 0.2f) {
        b->riding = 0;
        b->leanTracking = 0;
    }
    if (b->leanTracking) {
        const float previous = b->leanError;
        const float e = WrapPi(b->targetLean * kDegree - b->leanAngle);
        b->leanError = e;
        const float r = WrapPi(e - previous);
        b->leanErrorRate = r;
        if (e != 0.0f) {
            // A spring and damper on the lean error. An error of 0.1 rad gives 50, and growing by
            // 0.001 in the step adds 20. Wheels and upper particles are pushed opposite ways,
            // which rolls the bike.
            const float f = 500.0f * e + 20000.0f * r;
            Push(b, BIKE_REAR, b->rearSide, f);
            Push(b, BIKE_FRONT, b->frontSide, f);
            Push(b, BIKE_SEAT, b->side, -f);
            Push(b, BIKE_BAR, b->side, -f);
        }
    }
    if (b->leanTracking && b->trick == 0 && b->riding) {
        const float a = b->steeringAngle;
        // The bike turns only once the angle has come over to the side being steered, so a quick
        // change of direction does not keep turning the old way.
        if ((b->steerLeft && a >= 0.0f) || (b->steerRight && a <= 0.0f)) {
            float c;
            if (b->speedFraction >= 0.0f) {
                c = EvaluateCurve(&TurnRateCurve, Clamp(b->speedFraction, 0.0f, 1.0f));
            } else {
                // The curve takes positive speeds only, so rolling backwards looks up the mirrored
                // value and reverses the turn.
                c = -EvaluateCurve(&TurnRateCurve, -Clamp(b->speedFraction, -1.0f, 0.0f));
            }
            if (a < 0.0f) c = -c;
            // At 30 degrees and a curve value of 1 this turns the bike by 0.007 rad per step.
            RotateBikeBody(b, &b->contactNormal, Abs(a) * c * 0.00023333334f);
        }
    }
}

// Works on velocities directly, where AirControls applies forces. The sign patterns match its
// couples: roll splits particles 0 and 1 from 2 and 3, spin and pitch split even from odd. The
// relative velocities are measured once, before any correction.
void ApplyAnalogAirControl(BikeBody* b, float roll, float pitch, float spin) {
    SpringParticle* p = b->spring.particles;
    Vec3 r[4];
    for (int32_t i = 0; i < 4; ++i) SubtractVec3(&p[i].velocity, &b->meanVelocity, &r[i]);
    struct Target {
        const Vec3* dir;
        float t[4];
    };
    const Target targets[3] = {{&b->side, {roll, roll, -roll, -roll}},
                               {&b->side, {spin, -spin, spin, -spin}},
                               {&b->up, {pitch, -pitch, pitch, -pitch}}};
    for (const Target& tg : targets) {
        for (int32_t i = 0; i < 4; ++i) {
            const float d = DotVec3(&r[i], tg.dir);
            if (d != tg.t[i]) {
                const Vec3 dv = ScaleVector(*tg.dir, tg.t[i] - d);
                AddVec3(&p[i].velocity, &dv, &p[i].velocity);
            }
        }
    }
}
