// The settings record: defaults, stored form, range checks.
#include "shell/Config.h"

namespace {

// Constant so the global holds its defaults before any start-up code runs.
constexpr ConfigRecord MakeDefaults() {
    // The empty braces give all fields a value, which a constant-initialised global needs; the
    // lines below then set the defaults.
    ConfigRecord r{};
    r.version = CONFIG_VERSION;
    r.displayDeviceGuid[0] = 0xFF;
    r.displayDriverGuid[0] = 0xFF;
    r.soundDeviceGuid[0] = 0xFF;
    r.perspectiveCorrection = 1;
    r.bilinearFiltering = 1;
    r.trilinearFiltering = 1;
    r.mipMapping = 1;
    r.runPerformanceTest = 1;
    r.screenWidth = 640;
    r.screenHeight = 480;
    r.colourDepth = 16;
    r.brightness = 50;
    r.contrast = 50;
    r.sceneDetail = 70;
    r.terrainDetail = 2;
    r.textureDetail = 1;
    r.reserved172 = 1;
    r.particleDetail = 2;
    r.musicVolume = 60;
    r.effectsVolume = 100;
    r.reserved188 = 2;
    r.sound3D = 1;
    const char session[] = "O.Q. Server";
    // A plain loop works in a constant expression, where std::memcpy does not; sizeof counts the
    // ending NUL, so 12 bytes are copied.
    for (size_t i = 0; i < sizeof(session); i++) r.sessionName[i] = session[i];
    r.computerRiders = 7;
    r.laps = 4;
    r.raceCount = 10;
    r.timeLimit = 7;
    r.eventMode = 1;
    r.waitForVsync = 1;
    r.lanPlayerLimit = 8;
    r.internetPlayerLimit = 2;
    return r;
}

}  // namespace

// The build fails if this would need run-time start-up code, so other globals' constructors can
// already read the record.
constinit ConfigRecord Config = MakeDefaults();

// A fresh copy of the defaults, whatever Config holds by now.
ConfigRecord DefaultConfigRecord() { return MakeDefaults(); }

void EncodeConfigRecord(const ConfigRecord&, uint8_t*) {}
bool DecodeConfigRecord(const uint8_t*, size_t, ConfigRecord*) { return false; }
void ClampConfigRecord(ConfigRecord*) {}
