// The module states the replay tests hash after every step. A module opts in
// by adding a function that feeds its state into the hash: to HashedModules()
// for good, or for one test through a HashedStateScope.
#pragma once

#include "sim/ChaseCamera.h"
#include "sim/RaceCamera.h"
#include "tests/support/StateHash.h"
#include "sim/StuntState.h"
#include "world/DynamicObjects.h"
#include "world/Fences.h"
#include "world/ObjectManager.h"
#include "world/PickupProfile.h"

#include <string>
#include <vector>

namespace testsupport {

struct HashedState {
    std::string name;
    StateFeeder feed;
};

// The object manager's live objects in live-list order: pool slot, name,
// type, sector, placement and collision body. Nothing when not started.
inline void FeedObjectManagerState(StateHash& hash) {
    const ObjectManagerState& m = ObjectManager;
    if (!m.pool) return;
    hash.Add(m.count);
    hash.Add(m.collisionPass);
    for (SceneObject* o = m.liveHead; o; o = o->liveNext) {
        hash.Add(static_cast<uint32_t>(o - m.pool));
        hash.Text(o->name, OBJECT_NAME_SIZE);
        hash.Add(o->type);
        for (uint32_t c : o->cell) hash.Add(c);
        float matrix[16] = {};
        GetSceneObjectMatrix(o, matrix);
        for (float f : matrix) hash.Add(f);
        for (const Vec3* v : {&o->cellOffset, &o->body.position, &o->body.previousPosition}) {
            hash.Add(v->x);
            hash.Add(v->y);
            hash.Add(v->z);
        }
        hash.Add(o->body.sphereCount);
        hash.Add(o->body.boundingRadius);
        hash.Add(o->collisionStamp);
    }
}

// Each dynamic object's path parameter, rate, lift travel and direction,
// its randomised path and whether a pickup still pays; the profile the
// pickups pay into. The animation states and the sound timers draw from the
// presentation stream and stay out.
inline void FeedDynamicObjectState(StateHash& hash) {
    hash.Add(static_cast<uint32_t>(DynamicObjects.states.size()));
    for (const DynamicObjectState* s : DynamicObjects.states) {
        const DynamicObject& d = *s->record;
        hash.Add(d.id);
        const int sounding = d.kind == DYNAMIC_SOUNDING_FOLLOWER ? 6 : 8;
        for (int i = 0; i < sounding; ++i) hash.Add(d.params[i]);
        hash.Add(static_cast<uint32_t>(d.word44));
        hash.Add(static_cast<uint32_t>(s->object && s->object->body.contact ? 1 : 0));
        if (s->path)
            for (int32_t k = 0; k < s->path->curve.count; ++k) {
                hash.Add(s->path->curve.points[k].x);
                hash.Add(s->path->curve.points[k].y);
                hash.Add(s->path->curve.points[k].z);
            }
    }
    if (PickupProfileActive()) {
        hash.Add(GetPickupProfileValue(PICKUP_PROFILE_EXTRA_POINTS));
        hash.Add(GetPickupProfileValue(PICKUP_PROFILE_BIKE_POINTS));
        hash.Add(GetPickupProfileControl(PICKUP_PROFILE_UNLOCKS));
    }
}

// Which fence segments are broken, and the material each shows.
inline void FeedFenceState(StateHash& hash) {
    for (const FenceBatch& b : Fences.batches)
        for (size_t j = 0; j < b.segments.size(); ++j)
            if (b.hit[j]) {
                hash.Add(static_cast<uint32_t>(&b - Fences.batches.data()));
                hash.Add(static_cast<uint32_t>(j));
                hash.Add(static_cast<uint32_t>(b.materials[j]));
            }
}

// The stunt code's shared state: combo mode, sequence and last buttons, the
// wobble's redirection counter and period.
inline void FeedStuntState(StateHash& hash) {
    const StuntProcessState& s = StuntGlobals;
    hash.Add(s.comboMode);
    for (int32_t c : s.comboCodes) hash.Add(c);
    hash.Add(s.comboCount);
    hash.Add(s.comboLastBits);
    hash.Add(s.wobbleCounter);
    hash.Add(s.wobblePeriod);
}

// The race camera: the chase camera's points, settings and matrix, and the
// director's mode, distances, angles and look adjustments.
inline void FeedRaceCameraState(StateHash& hash) {
    const ChaseCamera& c = RaceChaseCamera;
    for (const Vec3* v : {&c.position, &c.lookPoint, &c.goalPosition, &c.goalLook}) {
        hash.Add(v->x);
        hash.Add(v->y);
        hash.Add(v->z);
    }
    for (float f : c.matrix.m) hash.Add(f);
    hash.Add(c.distanceMode);
    hash.Add(c.lookIn);
    hash.Add(c.fixedDistance);
    const RaceCameraState& r = RaceCamera;
    hash.Add(r.mode);
    hash.Add(r.rememberedMode);
    hash.Add(r.labelTimer);
    for (float f : {r.trailingDistance, r.orbitDistance, r.freeDistance, r.orbitYaw, r.orbitPitch, r.slopeTilt,
                    r.crashBlend, r.lookRise, r.lookLead.x, r.lookLead.y, r.flyoverParameter})
        hash.Add(f);
    hash.Add(r.lastZone);
}

inline const std::vector<HashedState>& HashedModules() {
    static const std::vector<HashedState> modules = {
        {"object manager", FeedObjectManagerState},
        {"dynamic objects", FeedDynamicObjectState},
        {"fences", FeedFenceState},
        {"stunts", FeedStuntState},
        {"race camera", FeedRaceCameraState},
    };
    return modules;
}

// States added by the running test, after the modules.
inline std::vector<HashedState>& ExtraHashedStates() {
    static std::vector<HashedState> extra;
    return extra;
}

class HashedStateScope {
public:
    HashedStateScope(std::string name, StateFeeder feed) : name_(name) {
        ExtraHashedStates().push_back({std::move(name), feed});
    }
    ~HashedStateScope() {
        auto& extra = ExtraHashedStates();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            if (it->name == name_) {
                extra.erase(it);
                break;
            }
    }
    HashedStateScope(const HashedStateScope&) = delete;
    HashedStateScope& operator=(const HashedStateScope&) = delete;

private:
    std::string name_;
};

// One hash over every opted-in state; each is prefixed by its name so that
// states cannot run into one another.
inline uint64_t HashOptedInStates() {
    StateHash hash;
    auto feed = [&](const HashedState& s) {
        hash.Text(s.name.c_str(), s.name.size());
        s.feed(hash);
    };
    for (const HashedState& s : HashedModules()) feed(s);
    for (const HashedState& s : ExtraHashedStates()) feed(s);
    return hash.Value();
}

}  // namespace testsupport
