// The behaviours of dynamic objects, run every simulation step: path
// following (with its random redraws and the sound repeats), the lift, the
// animated scenery, the pickups and collecting them.
#include <cstdio>

#include "base/SimRandom.h"
#include "net/NetSession.h"
#include "os/Rand.h"
#include "platform/SoundObject.h"
#include "world/DynamicObjects.h"
#include "world/EventSounds.h"
#include "world/PickupProfile.h"
#include "world/Terrain.h"

namespace {

DynamicObjectState* StateOf(void* data) { return static_cast<DynamicObjectState*>(data); }

// Path points and the standing sound are relative to this place, so the height offset counts for
// both.
Vec3 InstancePlace(const DynamicObjectState* s) {
    return {s->instance.position.x, s->instance.position.y, s->instance.position.z + s->instance.heightOffset};
}

void SoundAt(DynamicObjectState* s, const Vec3& p) {
    if (s->sound) s->sound->SetPosition(p);
}

// Fewer than four points make no usable curve, and the callers then treat the object as standing
// still.
bool Moving(const DynamicObjectState* s) { return s->path && s->path->curve.count >= 4; }

// Every point but the first moves by up to the randomisation from the record's
// path. The riders meet these paths, so the draws come from the simulation's stream.
void RedrawPath(DynamicObjectState* s, float randomise) {
    // Offsets start from the record's own path, not from the last redraw, so they do not add up
    // lap after lap. The smaller count keeps the index inside both curves.
    const AnimTrack* from = s->record->path;
    AnimTrack* to = s->path;
    const int32_t n = to->curve.count < from->curve.count ? to->curve.count : from->curve.count;
    for (int32_t k = 1; k < n; ++k) {
        // A draw of 0 gives 1 and a draw of 32767 gives about -1. The braces fix the order x, y,
        // z, and with the distance below a point takes four draws; changing that number or order
        // shifts what later users of the stream get.
        Vec3 v{1.0f - static_cast<float>(SimRand()) * 6.103888e-05f, 1.0f - static_cast<float>(SimRand()) * 6.103888e-05f,
               1.0f - static_cast<float>(SimRand()) * 6.103888e-05f};
        NormalizeVec3(&v);
        const float r = static_cast<float>(SimRand()) / 32767.0f * randomise;
        const Vec3& p = from->curve.points[k];
        to->curve.points[k] = {p.x + v.x * r, p.y + v.y * r, p.z + v.z * r};
    }
    // Moved points change the distances between them, so the old times no longer fit the curve.
    RebuildAnimTrackTimes(to);
}

// Steps 2 to 8 of the path motion; P is where the object goes, M its matrix.
void MoveAlongPath(DynamicObjectState* s, uint32_t stepMs, Vec3* P, Matrix4* M) {
    DynamicObject& d = *s->record;
    const PathFields f = DynamicPathFields(d.kind);
    // Both are references into the record, so the rate and the parameter last from one step to the
    // next.
    float& rate = d.params[f.rate];
    float& parameter = d.params[f.parameter];
    const float speed = d.params[f.speed], randomise = d.params[f.randomise];
    if (rate == 0.0f) {
        // Worked out once and then kept in the record. It uses the record's path, so a redraw does
        // not alter the rate. A speed of 10 on a length of 200 gives 0.00005 per millisecond, or
        // 0.001 for a step of 20 ms.
        const float length = GetAnimTrackLength(d.path);
        // A path of no length (or none that can be measured) stands still.
        if (length > 0.0f && length - length == 0.0f) rate = speed / length * 0.001f;
    }
    float t = static_cast<float>(stepMs) * rate + parameter;
    // The difference is zero just for finite numbers, so a NaN or an infinity sends the object
    // back to the start.
    if (!(t - t == 0.0f)) t = 0.0f;
    if (t > 1.0f || t < 0.0f) {
        // The excess is dropped: 1.003 becomes 0, not 0.003. A negative rate runs the path
        // backwards and restarts from 1. The redraw happens here, at the jump between ends, and
        // not in mid-path.
        t = t > 1.0f ? 0.0f : 1.0f;
        if (randomise != 0.0f) RedrawPath(s, randomise);
    }
    parameter = t;
    Vec3 p{0, 0, 0}, q{0, 0, 0};
    SampleAnimTrack(s->path, t, &p);
    // The object looks at a point one hundredth of the path ahead. Near the end this wraps to the
    // start: at 0.995 it looks towards 0.005.
    float tq = t + 0.01f;
    if (tq > 1.0f) tq -= 1.0f;
    SampleAnimTrack(s->path, tq, &q);
    const Vec3 base = InstancePlace(s);
    p = {p.x + base.x, p.y + base.y, p.z + base.z};
    q = {q.x + base.x, q.y + base.y, q.z + base.z};
    if (d.followGround) {
        // The path keeps its height over the ground as it had at the instance: with ground at 5
        // there and at 8 under the point, the point rises by 3.
        const float ground = GetTerrainHeight(s->instance.position.x, s->instance.position.y);
        p.z += GetTerrainHeight(p.x, p.y) - ground;
        q.z += GetTerrainHeight(q.x, q.y) - ground;
    }
    int32_t i = 0;
    float fraction = 0.0f;
    FindAnimTrackSegment(s->path, t, &i, &fraction);
    float bank = 0.0f;
    const int32_t n = s->path->curve.count;
    // Skipped unless the record has a bank for each path point. Between 0.2 and 0.6 at a fraction
    // of 0.25 the bank is 0.3; the modulo pairs the last point with the first.
    if (static_cast<int32_t>(d.bank.size()) >= n && n > 0) {
        const float a = d.bank[static_cast<size_t>(i)], b = d.bank[static_cast<size_t>((i + 1) % n)];
        bank = a + (b - a) * fraction;
    }
    // With equal heights the look direction has no slope, so the object does not pitch. This must
    // come before the matrix is built.
    if (d.level) q.z = p.z;
    // BuildLookMatrix may refuse and leave its output untouched; M then still holds the object's
    // present orientation.
    GetSceneObjectMatrix(s->object, M->m);
    Matrix4 look;
    if (BuildLookMatrix(p, q, {0.0f, 0.0f, 1.0f}, &look)) {
        if (bank != 0.0f) {
            Matrix4 turn;
            SetRotationMatrixY(&turn, bank);
            MultiplyMatrix4(&look, &turn, M);
        } else {
            *M = look;
        }
    }
    // M carries rotation alone. The position goes back through P, and the caller has to apply it.
    M->m[12] = M->m[13] = M->m[14] = 0.0f;
    M->m[15] = 1.0f;
    SetSceneObjectMatrix(s->object, M->m);
    *P = p;
}

void StepAnimation(DynamicObjectState* s, uint32_t stepMs) {
    if (s->animated) StepRandomStateAnimator(s, stepMs);
}

// Whether the player already owns what the pickup unlocks.
bool Owned(int32_t kind) {
    // Without an active profile nothing counts as owned. The bits tested below must match those
    // UnlockBit returns.
    if (!PickupProfileActive()) return false;
    const uint32_t bits = GetPickupProfileControl(PICKUP_PROFILE_UNLOCKS);
    switch (kind) {
        case PICKUP_TRACK_1: return (bits & 1u) != 0;
        case PICKUP_TRACK_2: return (bits & 2u) != 0;
        case PICKUP_TRACK_4: return (bits & 4u) != 0;
        case PICKUP_SPECIAL_BIKE: return (bits & 8u) != 0;
        default: return false;
    }
}

uint32_t UnlockBit(int32_t kind) {
    switch (kind) {
        case PICKUP_TRACK_1: return 1u;
        case PICKUP_TRACK_2: return 2u;
        case PICKUP_TRACK_4: return 4u;
        case PICKUP_SPECIAL_BIKE: return 8u;
        default: return 0u;
    }
}

// Alternates between two countdowns in milliseconds kept in the record, the time left playing and
// the pause after it. The caller makes sure that the sound exists.
void RepeatSound(DynamicObjectState* s, uint32_t stepMs) {
    DynamicObject& d = *s->record;
    float& playing = d.params[6];
    float& pause = d.params[7];
    float shortest = d.params[2], longest = d.params[3];
    // The limits are seconds. Negative, NaN and infinite values become 0, and a longest pause
    // below the shortest is raised to it, so the random range below is not negative.
    if (!(shortest >= 0.0f) || shortest - shortest != 0.0f) shortest = 0.0f;
    if (!(longest >= 0.0f) || longest - longest != 0.0f) longest = 0.0f;
    if (longest < shortest) longest = shortest;
    if (playing > 0.0f) {
        playing -= static_cast<float>(stepMs);
        if (playing <= 0.0f) {
            const float r = static_cast<float>(os::Rand()) / 32767.0f;
            // Adding the overshoot, which is zero or negative here, keeps the timing from
            // drifting. With limits 2 and 5, the highest draw and an overshoot of -4 ms, the pause
            // is 5000 - 4 = 4996 ms.
            pause = (static_cast<float>(FloatToInt(r * (longest - shortest))) + shortest) * 1000.0f + playing;
            playing = 0.0f;
        }
        return;
    }
    pause -= static_cast<float>(stepMs);
    if (pause > 0.0f) return;
    SoundObject* sound = s->sound;
    const uint32_t rate = sound->format.samplesPerSec ? sound->format.samplesPerSec : 22050;
    // 44100 frames at 22050 per second last 2000 ms.
    playing = static_cast<float>(sound->sampleFrames) * 1000.0f / static_cast<float>(rate);
    // A sound of no length would play again every step.
    if (!(playing > 0.0f)) playing = 1.0f;
    sound->Stop();
    sound->SetPlayPosition(0);
    sound->Play(0);
}

}  // namespace

int32_t UpdatePathFollower(SceneObject* object, uint32_t stepMs, void* data) {
    DynamicObjectState* s = StateOf(data);
    if (!s || !object) return 0;
    if (!Moving(s)) {
        StepAnimation(s, stepMs);
        SoundAt(s, InstancePlace(s));
        return 0;
    }
    // MoveAlongPath sets the object's matrix but not its position, so the new place is handed to
    // the spheres and the sound here.
    Vec3 p;
    Matrix4 m;
    MoveAlongPath(s, stepMs, &p, &m);
    StepAnimation(s, stepMs);
    TransformObjectSpheres(s, object, p, m);
    SoundAt(s, p);
    return 0;
}

// The path step runs first, so a sound that starts again does so at the new place.
int32_t UpdatePathFollowerVariant(SceneObject* object, uint32_t stepMs, void* data) {
    UpdatePathFollower(object, stepMs, data);
    DynamicObjectState* s = StateOf(data);
    if (s && s->sound) RepeatSound(s, stepMs);
    return 0;
}

// The lift runs between two heights relative to the instance, and t is the share of the way from a
// to b. It moves the world object through liftIndex, so the scene object is not needed.
int32_t UpdatePingPongMover(SceneObject*, uint32_t stepMs, void* data) {
    DynamicObjectState* s = StateOf(data);
    if (!s) return 0;
    DynamicObject& d = *s->record;
    const float a = d.params[0], b = d.params[1], speed = d.params[2];
    float& t = d.params[3];
    int32_t& direction = d.word44;
    if (direction != -1) direction = 1;
    const float span = b > a ? b - a : a - b;
    // Equal ends: the lift stands.
    if (span > 0.0f) {
        // Ends 0 and 10 with speed 2 and a step of 50 ms move t by 0.01. Dividing by the span
        // makes the speed a distance per second, however far apart the ends are.
        float next = static_cast<float>(stepMs) * speed / span * static_cast<float>(direction) * 0.001f + t;
        if (!(next - next == 0.0f)) next = t;
        // The lift stops exactly at the end it passed and turns round; the excess is not carried
        // into the way back.
        if (next < 0.0f) {
            next = 0.0f;
            direction = 1;
        } else if (next > 1.0f) {
            next = 1.0f;
            direction = -1;
        }
        t = next;
    }
    // Also catches a bad parameter that came with the record when the ends are equal and the block
    // above did not run.
    if (!(t - t == 0.0f)) t = 0.0f;
    const float height = (b - a) * t + s->instance.position.z + a;
    SetWorldObjectHeight(s->liftIndex, height);
    SoundAt(s, {s->instance.position.x, s->instance.position.y, height});
    return 0;
}

int32_t UpdateRandomAnimator(SceneObject* object, uint32_t stepMs, void* data) {
    DynamicObjectState* s = StateOf(data);
    if (!s || !object) return 0;
    StepAnimation(s, stepMs);
    CollideSceneObject(object);
    SoundAt(s, InstancePlace(s));
    return 0;
}

bool PickupEnabled(const DynamicObjectState* s) {
    if (!s) return false;
    // Point pickups are never owned, so the replay and network tests alone can switch them off.
    if (PickupReplayUsed() || GetNetSessionState() != 0) return false;
    return !Owned(s->record->word44);
}

int32_t UpdatePickupMover(SceneObject* object, uint32_t stepMs, void* data) {
    DynamicObjectState* s = StateOf(data);
    if (!s || !object) return 0;
    // Before the collision, so that a replay or a network game never pays.
    if (!PickupEnabled(s)) object->body.contact = nullptr;
    if (Moving(s)) {
        Vec3 p;
        Matrix4 m;
        MoveAlongPath(s, stepMs, &p, &m);
        // Saved before the new position is set, so that the body still knows where this step
        // began.
        object->body.previousPosition = object->body.position;
        SetSceneObjectPosition(object, p.x, p.y, p.z);
    }
    StepAnimation(s, stepMs);
    CollideSceneObject(object);
    SoundAt(s, InstancePlace(s));
    return 0;
}

// Pays when the local player's bike touches the pickup while a profile is active. The other exits
// leave without paying, and the return value is 1 in each case.
int32_t OnPickupContact(int32_t event, ContactInfo* info, void* user) {
    DynamicObjectState* s = StateOf(user);
    if (!s || !info || event != CONTACT_EVENT_OBJECT) return 1;
    SceneObject* other = info->object.other;
    if (!other || other->type != BIKE_OBJECT_TYPE || !PickupProfileActive()) return 1;
    if (!PickupRacers.isPlayer || !PickupRacers.isPlayer(other)) return 1;
    if (!PickupEnabled(s)) {
        if (s->object) s->object->body.contact = nullptr;
        return 1;
    }
    // An unknown name gives index -1 and then a null sound, so a missing file just stays silent.
    // The sound is shared, hence the stop before it is set up and played anew.
    if (SoundObject* sound = GetEventSound(FindEventSound("beh5.wav"))) {
        sound->Stop();
        // Not attenuated by distance: the place only gives the direction, the rider's.
        sound->SetPosition(other->body.position);
        sound->SetDistances(1000.0f, 1000.0f);
        sound->SetVolume(0);
        sound->Play(0);
    }
    const int32_t kind = s->record->word44;
    const int32_t amount = s->record->amount;
    char text[64] = {};
    switch (kind) {
        case PICKUP_EXTRA_POINTS:
            SetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS,
                                  GetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS) + static_cast<float>(amount));
            std::snprintf(text, sizeof text, "%d EXTRA POINTS", amount);
            break;
        case PICKUP_TRACK_1:
        case PICKUP_TRACK_2:
        case PICKUP_TRACK_4:
        case PICKUP_SPECIAL_BIKE:
            // When nothing is granted the text stays empty, and that suppresses the message
            // further down.
            if (!Owned(kind)) {
                SetPickupProfileControl(PICKUP_PROFILE_UNLOCKS,
                                        GetPickupProfileControl(PICKUP_PROFILE_UNLOCKS) | UnlockBit(kind));
                std::snprintf(text, sizeof text, "%s", kind == PICKUP_SPECIAL_BIKE ? "SPECIAL BIKE UNLOCKED" : "NEW TRACK UNLOCKED");
            }
            break;
        case PICKUP_BIKE_POINTS: {
            const float now = GetPickupProfileValue(PICKUP_PROFILE_BIKE_POINTS);
            // At 340 points an amount of 20 is cut to the cap of 350, so 10 are added and shown.
            // At or above the cap nothing is written, and the total is not lowered.
            float next = now + static_cast<float>(amount > 0 ? amount : 0);
            if (next > PICKUP_BIKE_POINTS_CAP) next = PICKUP_BIKE_POINTS_CAP;
            const int32_t added = static_cast<int32_t>(FloatToInt(next - now));
            if (added > 0) {
                SetPickupProfileValue(PICKUP_PROFILE_BIKE_POINTS, now + static_cast<float>(added));
                std::snprintf(text, sizeof text, "%d BIKE POINTS", added);
            }
            break;
        }
        default:
            break;
    }
    if (text[0] && PickupRacers.showMessage) PickupRacers.showMessage(other, text, PICKUP_MESSAGE_MS);
    // Collected once; it stays to be seen.
    if (s->object) s->object->body.contact = nullptr;
    return 1;
}

// Plays the current state's frames to the end, then picks the next state by weight. State -1 has
// no frames yet and picks at once.
void StepRandomStateAnimator(DynamicObjectState* s, uint32_t stepMs) {
    if (!s) return;
    const DynamicObject& d = *s->record;
    if (s->state >= 0) {
        const float rate = d.animationRate == 0.0f ? 7.0f : d.animationRate;
        // At the default rate of 7, a step of 50 ms advances 0.35 of a frame.
        s->frame += static_cast<float>(stepMs) * rate * 0.001f;
        if (!(s->frame > static_cast<float>(d.lastFrame[s->state]))) return;
    }
    int32_t pick = 0;
    // A sum of 1 leaves one possible state, so no random number is drawn.
    if (s->weightSum == 1) {
        for (int32_t k = 0; k < DYNAMIC_ANIMATION_STATES; ++k) {
            if (d.weight[k] > 0) {
                pick = k;
                break;
            }
        }
    } else if (s->weightSum > 0) {
        // With weights 1 and 3 the remainder is 0 to 3: 0 picks the first state, 1 to 3 the
        // second. A weight of 0 is never picked this way. weightSum has to equal the sum of the
        // weights, or the walk may end without a pick and fall back to state 0.
        const int32_t r = (os::Rand() >> 2) % s->weightSum;
        int32_t sum = 0;
        for (int32_t k = 0; k < DYNAMIC_ANIMATION_STATES; ++k) {
            sum += d.weight[k];
            if (sum > r) {
                pick = k;
                break;
            }
        }
    }
    s->state = pick;
    s->frame = static_cast<float>(d.firstFrame[pick]);
}
