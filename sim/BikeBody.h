// One racer's simulation object: a four-particle spring body standing for
// bike and rider, with everything the fixed 5 ms step reads and writes.
// Positions are world units, z up; the spring body is integrated in a space
// of twice the world scale.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "sim/BalanceWobble.h"
#include "sim/BikeSounds.h"
#include "sim/EventSoundPlay.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderSkeleton.h"
#include "sim/SpringBody.h"
#include "sim/TrackProgress.h"
#include "world/ObjectManager.h"

struct AiTrackNode;

constexpr float BIKE_STEP_SECONDS = 0.005f;
constexpr float BIKE_GRAVITY_Z = -60.0f;
constexpr float BIKE_WORLD_SCALE = 0.5f;
constexpr float BIKE_BODY_SCALE = 2.0f;
constexpr int32_t BIKE_PARTICLES = 4;
constexpr int32_t BIKE_SPRINGS = 8;

// Body kinds.
constexpr int32_t BODY_PLAYER = 0;
constexpr int32_t BODY_COMPUTER = 1;
constexpr int32_t BODY_PASSIVE = 2;
constexpr int32_t BODY_SHOWCASE = 3;
constexpr int32_t BODY_REPLAY = 4;

// Particles.
constexpr uint32_t BIKE_REAR = 0;
constexpr uint32_t BIKE_FRONT = 1;
constexpr uint32_t BIKE_SEAT = 2;
constexpr uint32_t BIKE_BAR = 3;

// ---- Response curves -----------------------------------------------------------------
struct ResponseCurve {
    float* samples = nullptr;
    float stepCount = 0.0f;
    int32_t sampleCount = 0;
};
extern ResponseCurve TurnRateCurve;
extern ResponseCurve DriveCurveHigh;
extern ResponseCurve DriveCurveLow;
extern ResponseCurve DriveCurveLowCat1;
extern ResponseCurve DriveCurveHighCat1;

// Copies the samples only into a curve that has none.
void SetCurveSamples(ResponseCurve* curve, int32_t count, const float* samples);
float EvaluateCurve(const ResponseCurve* curve, float x);
// Fills the five shared curves (no-op once filled); released at exit.
void FillResponseCurves();
void FreeResponseCurves();

// ---- Surfaces and handling ----------------------------------------------------------
struct SurfaceParams {
    int32_t id;
    float rolling;     // axial friction factor
    float sideGrip;    // side friction factor
    float word3;       // 0.7 everywhere, read by nobody
    float bumpiness;   // noise amplitude on the ground height
    float softness;    // the ground is lowered by 0.3 x this
};

constexpr int32_t HANDLING_WORDS = 12;
constexpr int32_t HANDLING_BYTES = 48;

struct HandlingSettings {
    int32_t controlScheme;    // 0 brain flies in the air, 1 keys or axes, 2 keys only
    float independence;       // 1 ignores the uphill drive loss
    float engineMix;          // low (0) to high (1) drive curve
    float topSpeed;           // top speed = 70 + 80 x this
    float airControl;         // air-control strength
    int32_t landingAssist;    // 0 none, 1 attitude assist, 2 brain when it has a target
    SurfaceParams surface;    // under the rear wheel
};

// Little-endian, word by word, as replays and network keyframes carry them.
void WriteHandlingSettings(const HandlingSettings& h, uint8_t out[HANDLING_BYTES]);
void ReadHandlingSettings(const uint8_t in[HANDLING_BYTES], HandlingSettings* h);
// Outside words can hold anything: schemes and assists to 0-2, words 1-4 to
// [0, 1] with NaN as 0.
void SanitizeHandlingSettings(HandlingSettings* h);

// Taken around the last physics step of a slice; drawing blends two.
struct BikePoseSnapshot {
    Vec3 position[4];
    float steering;      // minus the rider model's fourth pose value
    float pose[4];       // the model's pose values three, two, one and four
    float frontWheelAngle, rearWheelAngle;
};
constexpr int32_t SNAPSHOT_BEFORE = 0;
constexpr int32_t SNAPSHOT_AFTER = 1;
constexpr int32_t SNAPSHOT_SHOWN = 2;

struct RiderRagdoll;

struct SideLeanHistory {
    float values[10];
    int32_t count;
    int32_t start;
    int32_t capacity;
};

// ---- The body -------------------------------------------------------------------------
struct BikeBody {
    BikeSoundSet* soundSet;
    int32_t soundParameter;
    RiderEntity* owner;
    HandlingSettings handling;
    HandlingSettings handlingAtPlacement;
    int32_t noLandingAssist;
    SpringBody spring;
    Vec3 startPosition;
    RiderRagdoll* ragdoll;
    SceneObject* crashedRider;
    uint8_t crashedRiderPresent;
    uint8_t crashedRiderDust;
    BikePoseSnapshot poseSnapshots[3];
    int32_t prime;
    Vec3 forward, side, up;
    Vec3 topForward, topSide, topUp;
    Vec3 worldUp;
    Vec3 rearSide, frontSide, driveDirection;
    Vec3 contactNormal;
    int32_t airSteps;
    // Scrape sound: wanted id (-1 none), hold timer, playing id (-1 none), playing sound.
    int32_t scrapeWanted;
    int32_t scrapeHold;
    int32_t scrapePlayingId;
    SoundObject* scrapePlaying;
    SoundObject* scoreSound;
    int32_t airControlArmed;
    int32_t stickMoved;
    int32_t beforeStart;
    BalanceWobble wobble;
    // Stunt state.
    int32_t trick;
    int32_t stuntStartDelay;
    int32_t stuntAwardDelay;
    int32_t stuntStartNow;
    int32_t stuntNumber;
    int32_t wobbleActive;
    // Air rotation.
    int32_t airTimer;
    float airMultiplier;
    Vec3 airSnapshot[3];
    float score;
    float pendingPoints;
    float displayedScore;
    int32_t stuntPlaceRule;
    int32_t contactBits;
    int32_t previousContactBits;
    int32_t stepsSinceContactChange;
    int32_t wasAirborne;
    int32_t contactThrottle;
    Vec3 centre;
    int32_t analogSteering;
    int32_t analogLean;
    float wheelGains[4];   // rear axial, rear side, front axial, front side
    float speed;
    float slideStart;
    float speedFraction;
    float topSpeedFraction;
    float absSpeedFraction;
    float absTopSpeedFraction;
    float rearClearance;
    float pitchMeasure;
    float absPitchMeasure;
    float sideAccumulator;
    float foreAftAccumulator;
    Vec3 meanVelocity;
    Vec3 previousMeanVelocity;
    Vec3 meanAcceleration;
    float poseTargets[4];   // fourth lean, fore-aft lean, side lean, crouch
    float progressResult;
    int32_t kind;
    uint8_t hasTarget;
    Vec3 rearBeforeStep;
    Vec3 gatePoint, areaPoint;
    int32_t targetSequence, areaSequence, gateSequence;
    int32_t gateLap;
    int32_t chosenAlternative;
    Vec3 targetPoint;
    float progressFraction;   // between the previous node and the target, 0 to 1
    int32_t offTrackSteps;    // since the last node reached (computer riders)
    int32_t insideTrackArea;
    float topSpeed;
    float driveCutOff;
    float worldScale;
    float bodyScale;
    float leanAngle;       // radians
    float steeringAngle;   // degrees
    float targetLean;      // degrees
    float leanError;
    float leanErrorRate;
    int32_t sliding;
    int32_t hopPending;
    float frontWheelAngle, rearWheelAngle;
    int32_t riding;
    // Control inputs, one step long.
    int32_t throttle, brake, steerLeft, steerRight, leanBack, leanForward, hop, spinLeft, spinRight;
    int32_t bail;
    float slideRamp;
    float axes[4];         // fourth, steering, lean, third
    int32_t hopTimer;
    Vec3 hopNormal;
    float steeringRate;
    int32_t crashTimer;
    int32_t receivedRiding;   // riding flag of the last received state or recording
    int32_t gatePassed;       // the track progress passed a gate in the last step
    HandlingSettings savedHandling;
    int32_t savedRiderSkin, savedBikeSkin;
    float previousHeight;
    float rearSpinRate, frontSpinRate;
    uint8_t leanTracking;
    SideLeanHistory sideLeanHistory;
    Vec3 oneWheelSide;
    int32_t idleCounter;
    // The landing assist's memory, apart from the controls' height memory.
    float assistPreviousHeight;
    float assistRollError;
    float assistPitchError;
    const AiTrackNode* startNode;
    // Particle emission: ms since the last exhaust puff, and per emitter.
    int32_t exhaustTimer;
    int32_t emissionTimers[14];
};

constexpr int32_t AXIS_FOURTH = 0;
constexpr int32_t AXIS_STEER = 1;
constexpr int32_t AXIS_LEAN = 2;
constexpr int32_t AXIS_THIRD = 3;

BikeBody* ConstructBikeBody(BikeBody* body, RiderEntity* owner, const HandlingSettings* handling, int32_t kind);
void PlaceBikeBody(BikeBody* body, const Vec3* position, const Vec3* facing, const HandlingSettings* handling);
void DestroyBikeBody(BikeBody* body);
void RotateBikeBody(BikeBody* body, const Vec3* axis, float angle);
void LimitRelativeVelocities(BikeBody* body, float limit, float factor);
// Forward, side and up from the particles.
void ComputeBikeFrame(BikeBody* body);

// The step and its stages.
void StepBikeBody(BikeBody* body);
void UpdateBodyDynamics(BikeBody* body);
void ApplyAtRestPreset(BikeBody* body);
void UpdateAirRotationScore(BikeBody* body);

// Rider controls.
void ApplyRiderControls(BikeBody* body);
void UpdateRiderPose(BikeBody* body);
void UpdateLeanControl(BikeBody* body);
void ApplyAnalogAirControl(BikeBody* body, float roll, float pitch, float spin);
Vec3 ScaleVector(Vec3 v, float factor);

// Wheels and ground.
void GetSurfaceParams(int32_t id, SurfaceParams* out);
// Ground-surface ids that are water levels.
inline bool IsWaterLevel(int32_t id) { return id >= 144 && id <= 255; }
void GetWaterLevelParams(int32_t id, SurfaceParams* out, float* depth);
void UpdateWheelContacts(BikeBody* body);
void ApplyWheelFriction(BikeBody* body);
float SampleNoise(float a, float b, float c);
extern const float NoiseTable[256];
