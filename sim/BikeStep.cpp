// The fixed 5 ms step of a bike body and the stages without a module of
// their own: score count-up, scrape sound, body dynamics, air-rotation
// scoring, the one-wheel correction and the scaled integration.

#include "base/ConfigRecord.h"
#include "sim/BikeParticles.h"
#include "sim/BikeBody.h"
#include "sim/BikeStepInternal.h"
#include "sim/Stunts.h"
#include "world/WorldList.h"

namespace {

constexpr float kTurnsPerRadian = 0.15915494f;

void Normalised(const Vec3& v, Vec3* out) {
    *out = v;
    NormalizeVec3(out);
}

int32_t Truncate(float v) { return static_cast<int32_t>(FloatToInt(v)); }

bool IsRecordedKind(int32_t kind) { return kind == BODY_PLAYER || kind == BODY_REPLAY; }

void CountUpScore(BikeBody* body) {
    // The score sound is one shared sound: only the player's body may touch it.
    SoundObject* sound = body->kind == BODY_PLAYER ? body->scoreSound : nullptr;
    if (body->displayedScore == body->score) {
        if (sound) StopEventSound(sound);
        return;
    }
    // The shown score moves by 2 per step and snaps when less than 2 away, so it cannot swing
    // around the target. A gain of 100 takes 50 steps, a quarter of a second.
    const float gap = body->score - body->displayedScore;
    if (gap > -2.0f && gap < 2.0f) {
        body->displayedScore = body->score;
    } else {
        body->displayedScore += gap > 0.0f ? 2.0f : -2.0f;
    }
    if (sound && CurrentEvent && CurrentEvent->category == 2 && Config.eventMode != 2)
        PlayEventLoop(sound, body->centre);
}

// Clears the sound and its id together; -1 is the id for no scrape, and UpdateScrapeSound relies
// on the pair agreeing.
void ForgetScrape(BikeBody* body) {
    if (body->scrapePlaying) StopEventSound(body->scrapePlaying);
    body->scrapePlaying = nullptr;
    body->scrapePlayingId = -1;
}

void UpdateScrapeSound(BikeBody* body) {
    // Only a positive hold counts down, and the scrape ends when it reaches 0; a negative hold
    // neither counts down nor ends it.
    if (body->scrapeHold > 0) --body->scrapeHold;
    if (!IsRecordedKind(body->kind) || body->speed <= 10.0f || body->scrapeHold == 0 || body->scrapeWanted == -1) {
        ForgetScrape(body);
        return;
    }
    // A change of wanted sound stops the old loop first, since the start below runs only when
    // nothing is playing. If the lookup gives null, it is tried again on the next step.
    if (body->scrapePlaying && body->scrapePlayingId != body->scrapeWanted) ForgetScrape(body);
    if (!body->scrapePlaying) {
        SoundObject* s = GetEventSound(body->scrapeWanted);
        if (s) {
            PlayEventLoop(s, body->centre);
            body->scrapePlaying = s;
            body->scrapePlayingId = body->scrapeWanted;
        }
    }
}

// With exactly one wheel down, takes sideways motion and force out of the particles so that the
// bike stays in its plane during a wheelie or a nose wheelie.
void OneWheelCorrection(BikeBody* body) {
    if (!(body->contactBits == 1 || body->contactBits == 2) || !body->riding) return;
    const Vec3 s = body->oneWheelSide;
    const float d0 = DotVec3(&s, &body->worldUp);
    // The cut weakens as the side axis tips towards vertical: a level axis gives k = 1, and a dot
    // product of 0.6 with world up leaves k = 0.4.
    const float k = 1.0f - (d0 < 0.0f ? -d0 : d0);
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        SpringParticle& p = body->spring.particles[i];
        Vec3* vs[2] = {&p.velocity, &p.force};
        for (Vec3* v : vs) {
            float d = DotVec3(v, &s);
            if (d > 3.0f) d = 3.0f;
            if (d != 0.0f) {
                const Vec3 cut = ScaleVector(s, k * d);
                SubtractVec3(v, &cut, v);
            }
        }
    }
}

// Scales about the origin, not the bike's centre, and leaves the force untouched.
void ScaleParticles(BikeBody* body, float factor) {
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        SpringParticle& p = body->spring.particles[i];
        ScaleVec3(&p.position, &p.position, factor);
        ScaleVec3(&p.velocity, &p.velocity, factor);
    }
}

// Brings a braked bike to rest: a touching wheel slower than 10 loses half its velocity on each
// step, 8 to 4 to 2. Steering input switches this off, and a wheel in the air is skipped.
void BrakeStop(BikeBody* body) {
    if (!body->brake || body->contactBits == 0 || body->steerLeft || body->steerRight) return;
    for (int32_t w = 0; w < 2; ++w) {
        if (!(body->contactBits & (1 << w))) continue;
        SpringParticle& p = body->spring.particles[w];
        if (GetVec3Length(&p.velocity) < 10.0f) ScaleVec3(&p.velocity, &p.velocity, 0.5f);
    }
}

void HandOverToSounds(BikeBody* body) {
    BikeSoundSet* s = body->soundSet;
    if (!s) return;
    s->centre = body->centre;
    s->contactBits = body->contactBits;
    s->brake = body->brake;
    s->slide = body->sliding;
    s->topSpeedFraction = body->topSpeedFraction;
    s->riding = body->riding;
    if (body->throttle) {
        s->throttle = 1;
        s->releaseTime = 0;
    } else {
        // The release time is set only on the step where the throttle goes from 1 to 0. Writing it
        // on every step without throttle would undo the countdown in UpdateBikeSounds, and the
        // tickover would never come in.
        if (s->throttle == 1) s->releaseTime = 1000;
        s->throttle = 0;
    }
}

void ClearControls(BikeBody* body) {
    body->throttle = body->brake = body->steerLeft = body->steerRight = 0;
    body->leanBack = body->leanForward = body->hop = body->spinLeft = body->spinRight = 0;
}

// Drops points not yet banked and blanks the owner's stunt display; the score itself is not
// changed.
void ClearAirRotation(BikeBody* body) {
    body->airTimer = 0;
    body->airMultiplier = 0.0f;
    body->pendingPoints = 0.0f;
    if (RiderEntity* o = body->owner) {
        o->stuntDisplayTime = 0;
        o->stuntMultiplier = 0.0f;
        o->stuntPoints = 0;
        o->stuntTotal = 0;
    }
}

// Player and replay bodies score air rotation, and lose what is unbanked as soon as they stop
// riding. Other bodies skip scoring, and take the at-rest preset before the start whether riding
// or not.
void RunControls(BikeBody* body) {
    if (IsRecordedKind(body->kind)) {
        if (!body->riding) {
            ClearAirRotation(body);
            return;
        }
        UpdateAirRotationScore(body);
        if (body->beforeStart) {
            ApplyAtRestPreset(body);
            UpdateRiderPose(body);
            UpdateLeanControl(body);
            return;
        }
    } else {
        if (body->beforeStart) {
            ApplyAtRestPreset(body);
            UpdateRiderPose(body);
            UpdateLeanControl(body);
            return;
        }
        if (!body->riding) return;
    }
    ApplyRiderControls(body);
    UpdateRiderPose(body);
    UpdateLeanControl(body);
}

// Moves by at most amount, which must not be negative, and assigns the target itself once within
// reach. SmoothRiderPose depends on this when it compares pose values with exactly 0.
void MoveTowards(float* v, float target, float amount) {
    const float d = target - *v;
    if (d <= amount && d >= -amount) {
        *v = target;
    } else {
        *v += d > 0.0f ? amount : -amount;
    }
}

// Eases the model's pose towards poseTargets. The states are tried in order: stunt about to start,
// stunt award, slide, then normal riding, and the first that applies returns.
void SmoothRiderPose(BikeBody* body) {
    if (!body->owner || !body->owner->model) return;
    float* pose = body->owner->model->pose;
    const float* t = body->poseTargets;
    float& foreAft = pose[POSE_FORE_AFT];
    float& side = pose[POSE_SIDE];
    float& crouch = pose[POSE_CROUCH];
    float& firstFoot = pose[POSE_FIRST_FOOT];
    float& secondFoot = pose[POSE_SECOND_FOOT];
    MoveTowards(&pose[POSE_FOURTH], -t[0], 0.015f);
    // Ahead of a stunt the body goes to neutral at 0.035 per step, so a full deflection of 1 is
    // gone after 29 steps.
    if (body->stuntStartDelay > 0) {
        MoveTowards(&side, 0.0f, 0.035f);
        MoveTowards(&foreAft, 0.0f, 0.035f);
        MoveTowards(&crouch, 0.0f, 0.035f);
        return;
    }
    if (body->stuntAwardDelay > 0) {
        MoveTowards(&side, t[2], 0.035f);
        MoveTowards(&foreAft, t[1], 0.035f);
        MoveTowards(&crouch, t[3], 0.035f);
        return;
    }
    if (body->sliding) {
        MoveTowards(&side, 0.0f, 0.015f);
        MoveTowards(&foreAft, 0.0f, 0.015f);
        MoveTowards(&crouch, 0.0f, 0.015f);
        // A foot goes out only once the body is fully neutral, and only after the other foot is
        // back at 0, so the two are not extended together. A steering angle of exactly 0 uses the
        // second foot.
        if (side == 0.0f && foreAft == 0.0f && crouch == 0.0f) {
            if (body->steeringAngle > 0.0f) {
                MoveTowards(&secondFoot, 0.0f, 0.025f);
                if (secondFoot == 0.0f) MoveTowards(&firstFoot, 1.0f, 0.025f);
            } else {
                MoveTowards(&firstFoot, 0.0f, 0.025f);
                if (firstFoot == 0.0f) MoveTowards(&secondFoot, 1.0f, 0.025f);
            }
        }
        return;
    }
    // Body lean follows its targets only with both feet in; otherwise the code at the end first
    // centres the body and then draws the feet back.
    if (firstFoot == 0.0f && secondFoot == 0.0f) {
        MoveTowards(&side, t[2], 0.005f);
        MoveTowards(&foreAft, t[1], 0.01f);
        float rate;
        // A hop crouches faster than normal riding, and quickest in the last 100 counts of its
        // timer. Outside a hop the value rises at 0.01 and falls at 0.02.
        if (body->hopTimer > 100) {
            rate = 0.05f;
        } else if (body->hopTimer >= 1) {
            rate = 0.08f;
        } else {
            rate = crouch < t[3] ? 0.01f : 0.02f;
        }
        MoveTowards(&crouch, t[3], rate);
        return;
    }
    MoveTowards(&side, 0.0f, 0.015f);
    MoveTowards(&foreAft, 0.0f, 0.015f);
    MoveTowards(&crouch, 0.0f, 0.015f);
    if (side == 0.0f && foreAft == 0.0f && crouch == 0.0f) {
        MoveTowards(&firstFoot, 0.0f, 0.025f);
        MoveTowards(&secondFoot, 0.0f, 0.025f);
    }
}

// Dot product of two triangle normals, each the cross product of two edges given as end minus
// start. It goes negative when the triangles face more than 90 degrees apart; UpdateBodyDynamics
// uses that to detect a frame folded along a diagonal and ends the ride.
float Crossed(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, const Vec3& c0, const Vec3& c1,
              const Vec3& d0, const Vec3& d1) {
    Vec3 a, b, c, d, n1, n2;
    SubtractVec3(&a0, &a1, &a);
    SubtractVec3(&b0, &b1, &b);
    CrossVec3(&a, &b, &n1);
    SubtractVec3(&c0, &c1, &c);
    SubtractVec3(&d0, &d1, &d);
    CrossVec3(&c, &d, &n2);
    return DotVec3(&n1, &n2);
}

}  // namespace

void ApplyAtRestPreset(BikeBody* body) {
    body->poseTargets[1] = 1.0f;
    // Must come before the brake is set, because it clears the brake along with the other
    // controls.
    ClearControls(body);
    body->brake = 1;
    body->wheelGains[0] = 30.0f;
    body->wheelGains[1] = 1.0f;
    body->wheelGains[2] = 30.0f;
    body->wheelGains[3] = 1.0f;
}

// Derives the step's axes, contact bits, speeds and wheel spin from the four particles. The later
// stages of StepBikeBody read these results, so it has to run ahead of them. It can end the ride
// but does not restore it.
void UpdateBodyDynamics(BikeBody* body) {
    SpringParticle* p = body->spring.particles;
    if (!p) return;
    ComputeBikeFrame(body);
    const Vec3 &p0 = p[0].position, &p1 = p[1].position, &p2 = p[2].position, &p3 = p[3].position;
    // N1.N2 with N1 = (p1-p0)x(p2-p0), N2 = (p0-p2)x(p3-p2); N3.N4 likewise.
    if (Crossed(p1, p0, p2, p0, p0, p2, p3, p2) < 0.0f || Crossed(p2, p3, p1, p3, p3, p1, p0, p1) < 0.0f)
        body->riding = 0;

    Vec3 tf, back, ts, tu;
    SubtractVec3(&p3, &p2, &tf);
    NormalizeVec3(&tf);
    // This vector only fixes the plane. Crossing the side with the forward axis again gives an up
    // axis at a true right angle, even when the frame is skewed.
    SubtractVec3(&p2, &p0, &back);
    CrossVec3(&tf, &back, &ts);
    NormalizeVec3(&ts);
    CrossVec3(&ts, &tf, &tu);
    NormalizeVec3(&tu);
    body->topForward = tf;
    body->topSide = ts;
    body->topUp = tu;

    // Saved before the new bits are computed; UpdateAirRotationScore recognises a take-off by
    // comparing the two.
    body->previousContactBits = body->contactBits;
    body->contactBits = (p[0].contactTimer != 0 ? 1 : 0) + (p[1].contactTimer != 0 ? 2 : 0);
    // Only a change between no wheel and some wheel resets the count; going from one wheel to two
    // does not. The increment below makes it 1 on the step of the change.
    if ((body->previousContactBits == 0) != (body->contactBits == 0)) body->stepsSinceContactChange = 0;
    if (body->stepsSinceContactChange < 1000000) ++body->stepsSinceContactChange;

    Vec3 c = {0, 0, 0}, v = {0, 0, 0};
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        AddVec3(&c, &p[i].position, &c);
        AddVec3(&v, &p[i].velocity, &v);
    }
    // The factor 0.25 is the mean of four particles and would have to change with their number.
    ScaleVec3(&c, &body->centre, 0.25f);
    ScaleVec3(&v, &body->meanVelocity, 0.25f);
    Vec3 dv;
    SubtractVec3(&body->meanVelocity, &body->previousMeanVelocity, &dv);
    ScaleVec3(&dv, &body->meanAcceleration, 100.0f);
    body->previousMeanVelocity = body->meanVelocity;
    // With the factor of 100, the limit of 1500 is a change of 15 in mean velocity along the
    // forward axis within one step. A harder jolt, forwards or backwards, throws the rider.
    const float along = DotVec3(&body->meanAcceleration, &body->forward);
    if (along > 1500.0f || along < -1500.0f) body->riding = 0;

    if (body->contactBits != 0) {
        const Vec3& n = p[0].contactNormal;
        Vec3 fn, t;
        CrossVec3(&body->forward, &n, &fn);
        // The double cross product is the forward axis laid into the ground plane. Speed on the
        // ground is therefore signed, negative when rolling backwards, while in the air it is the
        // plain length of the velocity.
        CrossVec3(&n, &fn, &t);
        NormalizeVec3(&t);
        body->speed = DotVec3(&body->meanVelocity, &t);
    } else {
        body->speed = GetVec3Length(&body->meanVelocity);
    }
    body->speedFraction = body->speed / 150.0f;
    body->absSpeedFraction = body->speedFraction < 0.0f ? -body->speedFraction : body->speedFraction;
    // Needs a topSpeed other than 0. UpdateSet picks the constant-speed loop from this fraction.
    body->topSpeedFraction = body->speed / body->topSpeed;
    body->absTopSpeedFraction = body->topSpeedFraction < 0.0f ? -body->topSpeedFraction : body->topSpeedFraction;

    if (!body->riding) {
        LimitRelativeVelocities(body, 20.0f, 0.0f);
    } else {
        Vec3 r;
        SubtractVec3(&p[3].position, &p[0].position, &r);
        // Pushes particle 3 back into the plane through particle 0 at right angles to the side
        // axis, which keeps the frame from twisting while ridden. Only the position changes, not
        // the velocity.
        const float d = DotVec3(&r, &body->side);
        if (d != 0.0f) {
            const Vec3 cut = ScaleVector(body->side, d);
            SubtractVec3(&p[3].position, &cut, &p[3].position);
        }
        if (body->contactBits == 0) {
            if (body->analogSteering && body->handling.controlScheme == 1 && body->noLandingAssist) {
                ApplyAnalogAirControl(body, body->axes[AXIS_STEER] * -10.0f, body->axes[AXIS_LEAN] * -10.0f,
                                      body->axes[AXIS_THIRD] * -12.0f);
            } else {
                LimitRelativeVelocities(body, 10.0f, 0.0f);
            }
        }
    }

    const Vec3& rn = p[0].contactNormal;
    const Vec3& fnrm = p[1].contactNormal;
    Vec3 t1, t2;
    CrossVec3(&body->forward, &rn, &t1);
    Normalised(t1, &body->rearSide);
    CrossVec3(&rn, &t1, &t2);
    Normalised(t2, &body->driveDirection);
    CrossVec3(&body->forward, &fnrm, &t1);
    Normalised(t1, &body->frontSide);

    // A wheel on the ground turns with the bike's speed; in the air its rate drops by 1% per step,
    // leaving about 37% after 100 steps.
    body->rearSpinRate = p[0].contactTimer != 0 ? body->speed * 0.0026179939f : body->rearSpinRate * 0.99f;
    body->rearWheelAngle += body->rearSpinRate;
    body->frontSpinRate = p[1].contactTimer != 0 ? body->speed * 0.0026179939f : body->frontSpinRate * 0.99f;
    body->frontWheelAngle += body->frontSpinRate;

    if (body->contactBits == 3 && body->riding) {
        // In a slide the lean depends on steering alone, otherwise it grows with speed. A steering
        // angle of 20 gives 16 when sliding and 7 at speed 75, approached by at most 0.5 per step.
        const float target = body->sliding ? body->steeringAngle * 0.8f
                                           : body->steeringAngle * body->speedFraction * 0.7f;
        MoveTowards(&body->targetLean, target, 0.5f);
    }

    SideLeanHistory& h = body->sideLeanHistory;
    // Keeps the capacity within 1-10, since it is used as a divisor in the index arithmetic below.
    if (h.capacity <= 0 || h.capacity > 10) h.capacity = 10;
    if (h.count < h.capacity) {
        h.values[(h.start + h.count) % h.capacity] = body->poseTargets[2];
        ++h.count;
    } else {
        // When the ring is full, the oldest value is overwritten and the start moves on, so the
        // mean covers the latest values. With a capacity of 10, a target that jumps from 0 to 1
        // and stays there comes through as 0.1, 0.2 and so on.
        h.values[h.start] = body->poseTargets[2];
        h.start = (h.start + 1) % h.capacity;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < h.count; ++i) sum += h.values[(h.start + i) % h.capacity];
    body->poseTargets[2] = sum / static_cast<float>(h.count);

    SmoothRiderPose(body);
}

// A positive airTimer counts down to the next rotation sample, a negative one is the wait after
// landing, and 0 is settled. Taking off again during the wait keeps the multiplier, so jumps in
// quick succession build on each other.
void UpdateAirRotationScore(BikeBody* body) {
    if (body->contactBits == 0 && body->previousContactBits != 0) {
        body->airTimer = 20;
        body->airSnapshot[0] = body->forward;
        body->airSnapshot[1] = body->side;
        body->airSnapshot[2] = body->up;
        if (body->airMultiplier == 0.0f) body->airMultiplier = 1.0f;
    }
    if (body->airTimer > 0) {
        if (body->contactBits != 0) {
            // Too little rotation falls back to 1 on landing and to 0 when the wait runs out, so a
            // plain hop earns nothing by itself.
            if (body->airMultiplier < 1.25f) body->airMultiplier = 1.0f;
            body->airTimer = -50;
        } else if (--body->airTimer == 1) {
            body->airTimer = 20;
            const Vec3 now[3] = {body->forward, body->side, body->up};
            for (int32_t i = 0; i < 3; ++i) {
                float c = DotVec3(&body->airSnapshot[i], &now[i]);
                if (c > 1.0f) c = 1.0f;
                if (c < -1.0f) c = -1.0f;
                // A quarter turn of one axis adds 0.25 * 0.45, about 0.11. The arc cosine sees at
                // most half a turn, so rotation is summed over short intervals, with the snapshot
                // renewed each time. The clamp above keeps rounding from pushing the cosine out of
                // range.
                body->airMultiplier += MathAcos(c) * kTurnsPerRadian * 0.45f;
                body->airSnapshot[i] = now[i];
            }
        }
    } else if (body->airTimer < 0) {
        // From -50 the wait takes 49 steps, about a quarter of a second. ScoreAirRotation, called
        // below, can bank on the very step it ends.
        if (++body->airTimer == -1) {
            body->airTimer = 0;
            if (body->airMultiplier < 1.25f) body->airMultiplier = 0.0f;
        }
    }
    ScoreAirRotation(body);
}

void ScoreAirRotation(BikeBody* body) {
    RiderEntity* o = body->owner;
    const float m = body->airMultiplier, p = body->pendingPoints;
    const float f = body->handling.landingAssist != 0 ? 0.5f : 1.0f;
    // Banks the result once the bike is down, no trick is running and the wait is over. Rotation
    // alone is worth 50 times the multiplier: 1.5 gives 75. With 100 pending points, landing
    // assist and a multiplier of 1.5, the points are 50 and the total 75.
    if (body->contactBits != 0 && body->trick == 0 && body->airTimer == 0 && (m != 0.0f || p != 0.0f)) {
        int32_t points, total;
        float multiplier;
        if (p == 0.0f) {
            points = 50;
            multiplier = m;
            total = Truncate(m * 50.0f);
        } else if (m == 0.0f) {
            points = Truncate(f * p);
            multiplier = 1.0f;
            total = Truncate(f * p);
        } else {
            points = Truncate(f * p);
            multiplier = m;
            total = Truncate(p * m * f);
        }
        if (o) {
            o->stuntDisplayTime = 2000;
            o->stuntPoints = points;
            o->stuntMultiplier = multiplier;
            o->stuntTotal = total;
        }
        if (body->kind == BODY_PLAYER) body->score += static_cast<float>(total);
        // Cleared after banking, or the same jump would pay out again on the next step.
        body->airMultiplier = 0.0f;
        body->pendingPoints = 0.0f;
        return;
    }
    // From here on the display only previews what is building up; the score is not touched. Each
    // step renews the display time, so it stays up while the stunt lasts.
    if (!(m >= 1.25f || body->trick != 0 || p != 0.0f)) return;
    const float s = body->wobble.points;
    int32_t points, total;
    if (body->trick != 0) {
        points = Truncate(f * s);
        total = m != 0.0f ? Truncate(s * m * f) : Truncate(f * s);
    } else if (p != 0.0f) {
        points = Truncate(f * p);
        // With no multiplier the pending points are the total, not the wobble's.
        total = m != 0.0f ? Truncate(p * m * f) : Truncate(f * p);
    } else {
        points = 0;
        total = m != 0.0f ? Truncate(f * m * 50.0f) : Truncate(f * s);
    }
    if (o) {
        o->stuntDisplayTime = 2000;
        o->stuntPoints = points;
        o->stuntMultiplier = m;
        o->stuntTotal = total;
    }
}

// Runs one whole step in a fixed order: derived state, controls, wheel forces, integration, then
// the hand-over to the sounds.
void StepBikeBody(BikeBody* body) {
    if (!body->spring.particles || !body->spring.springs) return;
    if (body->riding) body->progressResult = UpdateTrackProgress(body);
    CountUpScore(body);
    UpdateScrapeSound(body);
    UpdateBodyDynamics(body);
    if (body->kind == BODY_PLAYER && body->trick != 0 && body->riding) {
        if (body->wobbleActive) body->riding = UpdateBalanceWobble(&body->wobble);
        const bool grounded = body->contactBits != 0;
        // Without a model the progress is 0, so place rule 1 cannot apply.
        const float progress = body->owner && body->owner->model ? body->owner->model->clipProgress : 0.0f;
        if ((body->stuntPlaceRule == 1 && grounded && progress > 0.2f && progress < 0.8f && body->speed < 50.0f) ||
            (body->stuntPlaceRule == 2 && grounded)) {
            // Touching the ground where the stunt does not allow it costs two extra wobble updates
            // in this step, even when wobbleActive is off. The result becomes the riding flag, so
            // a 0 ends the ride.
            body->riding = UpdateBalanceWobble(&body->wobble);
            body->riding = UpdateBalanceWobble(&body->wobble);
        }
    }
    RunControls(body);
    UpdateStunt(body);
    ApplyWheelFriction(body);
    UpdateWheelContacts(body);
    OneWheelCorrection(body);
    // Taken before the scaling, so it is in world units.
    body->rearBeforeStep = body->spring.particles[0].position;
    ScaleParticles(body, body->bodyScale);
    StepSpringBody(&body->spring);
    // Runs before the particles are scaled back, so its speed limit of 10 applies to velocities in
    // the body's scale.
    BrakeStop(body);
    ScaleParticles(body, body->worldScale);
    EmitBikeParticles(body->owner);
    // Must come before the controls are cleared, or the sounds would see neither throttle nor
    // brake. The centre handed over is the one computed before the integration.
    HandOverToSounds(body);
    // Controls last for one step only; whatever drives the body has to set them again for the
    // next.
    ClearControls(body);
}
