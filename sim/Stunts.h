// Stunts by number (1-24): a request arms a start delay; the trick's rider
// clip then plays while the balance wobble runs, and 30 steps after the clip
// the stunt's points join the pending points that a landing scores.
#pragma once

#include <cstdint>

struct BikeBody;

constexpr int32_t STUNT_COUNT = 24;
constexpr int32_t STUNT_START_DELAY = 30;
constexpr int32_t STUNT_AWARD_DELAY = 30;
constexpr float STUNT_GROUND_POINTS = 10.0f;

// Where a stunt may start.
constexpr int32_t STUNT_PLACE_ANYWHERE = 0;
constexpr int32_t STUNT_PLACE_FAST_ON_GROUND = 1;   // refused on the ground below speed 50
constexpr int32_t STUNT_PLACE_AIR = 2;

struct StuntPose {
    int32_t trick;        // the rider clip played
    int32_t placeRule;
    int32_t wobbleActive;
    int32_t wobbleAxes;
};
// Indexed by stunt number - 1.
extern const StuntPose StuntPoseTable[STUNT_COUNT];
// The table's entry; any other number gives no trick, wobble on one axis
// and the place rule `placeRule` (unchanged).
StuntPose LookUpStuntPose(int32_t stunt, int32_t placeRule);

void RequestStunt(BikeBody* body, int32_t stunt);
int32_t SelectStuntPose(BikeBody* body);
void UpdateStunt(BikeBody* body);
