// The settings record: defaults, stored form, range checks.
#include "base/ConfigRecord.h"

#include "base/ByteOrder.h"

namespace {

// Constant so the global holds its defaults before any start-up code runs.
constexpr ConfigRecord MakeDefaults() {
    // Value-initialised, so fields not set below, such as language and the password, start at
    // zero.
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
    // A plain loop can run at compile time; sizeof counts the NUL, so 12 bytes are copied.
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

// constinit turns any initialiser that is not constant into a compile error, so other globals'
// constructors can already read Config.
constinit ConfigRecord Config = MakeDefaults();

ConfigRecord DefaultConfigRecord() { return MakeDefaults(); }

namespace {

// One list of (offset, field) for both directions, so reading and writing
// cannot drift apart.
template <typename Record, typename Visit>
void VisitFields(Record& r, Visit&& visit) {
    // These offsets are the stored format, so moving one makes existing records unreadable. Each
    // is the previous offset plus the previous field's size: lastProfile at 76 takes 64 bytes,
    // which puts screenWidth at 140, and the last field ends at 336 + 32 = 368. The visitor's
    // overloads choose the conversion from the field's type.
    visit(0, r.version);
    visit(4, r.language);
    visit(8, r.displayDeviceGuid);
    visit(24, r.displayDriverGuid);
    visit(40, r.soundDeviceGuid);
    visit(56, r.perspectiveCorrection);
    visit(60, r.bilinearFiltering);
    visit(64, r.trilinearFiltering);
    visit(68, r.mipMapping);
    visit(72, r.runPerformanceTest);
    visit(76, r.lastProfile);
    visit(140, r.screenWidth);
    visit(144, r.screenHeight);
    visit(148, r.colourDepth);
    visit(152, r.brightness);
    visit(156, r.contrast);
    visit(160, r.sceneDetail);
    visit(164, r.terrainDetail);
    visit(168, r.textureDetail);
    visit(172, r.reserved172);
    visit(176, r.particleDetail);
    visit(180, r.musicVolume);
    visit(184, r.effectsVolume);
    visit(188, r.reserved188);
    visit(192, r.sound3D);
    visit(196, r.reverseStereo);
    visit(200, r.networkHost);
    visit(204, r.sessionName);
    visit(300, r.computerRiders);
    visit(304, r.laps);
    visit(308, r.raceCount);
    visit(312, r.timeLimit);
    visit(316, r.eventMode);
    visit(320, r.waitForVsync);
    visit(324, r.lanPlayerLimit);
    visit(328, r.internetPlayerLimit);
    visit(332, r.sessionPasswordOn);
    visit(336, r.sessionPassword);
}

// Writes each field at its offset without a bounds check, so out must have room for all
// CONFIG_RECORD_SIZE bytes.
struct Encoder {
    uint8_t* out;
    void operator()(size_t at, int32_t v) const {
        WriteU32LE(out + at, static_cast<uint32_t>(v));
    }
    // N is deduced from the field's declaration, so a resized array changes how many bytes are
    // written and the offsets after it must move too.
    template <size_t N>
    void operator()(size_t at, const uint8_t (&bytes)[N]) const {
        for (size_t i = 0; i < N; i++) out[at + i] = bytes[i];
    }
    template <size_t N>
    void operator()(size_t at, const char (&text)[N]) const {
        for (size_t i = 0; i < N; i++) out[at + i] = static_cast<uint8_t>(text[i]);
    }
};

// The mirror of Encoder. It takes fields by non-const reference, so VisitFields must be given a
// mutable record, and it relies on DecodeConfigRecord having checked the input size.
struct Decoder {
    const uint8_t* in;
    void operator()(size_t at, int32_t& v) const {
        v = ReadI32LE(in + at);
    }
    template <size_t N>
    void operator()(size_t at, uint8_t (&bytes)[N]) const {
        for (size_t i = 0; i < N; i++) bytes[i] = in[at + i];
    }
    template <size_t N>
    void operator()(size_t at, char (&text)[N]) const {
        for (size_t i = 0; i < N; i++) text[i] = static_cast<char>(in[at + i]);
    }
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Flag(int32_t v) { return v != 0 ? 1 : 0; }
// Outside the range the field goes to its fallback rather than to the nearer edge.
int32_t InRangeOr(int32_t v, int32_t lo, int32_t hi, int32_t fallback) { return v < lo || v > hi ? fallback : v; }

// Overwrites the last byte only: a text filling all 64 bytes loses its final character, a shorter
// one is unchanged.
template <size_t N>
void Terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

}  // namespace

void EncodeConfigRecord(const ConfigRecord& record, uint8_t out[CONFIG_RECORD_SIZE]) {
    // Values are stored as they stand; range checks happen on reading or when ClampConfigRecord is
    // called.
    VisitFields(record, Encoder{out});
}

bool DecodeConfigRecord(const uint8_t* data, size_t size, ConfigRecord* out) {
    // The exact size test must come first, because the visitor reads all 368 bytes
    // unconditionally.
    if (!data || !out || size != CONFIG_RECORD_SIZE) return false;
    // Decoding goes into a local record, so a version mismatch leaves the caller's record
    // untouched.
    ConfigRecord r{};
    VisitFields(r, Decoder{data});
    if (r.version != CONFIG_VERSION) return false;
    ClampConfigRecord(&r);
    *out = r;
    return true;
}

// Works in place and leaves the version, device identifiers, reserved words and eventMode as they
// are. Calling it twice gives the same result as calling it once.
void ClampConfigRecord(ConfigRecord* r) {
    if (!r) return;
    r->language = InRangeOr(r->language, 0, 3, 0);
    r->perspectiveCorrection = Flag(r->perspectiveCorrection);
    r->bilinearFiltering = Flag(r->bilinearFiltering);
    r->trilinearFiltering = Flag(r->trilinearFiltering);
    r->mipMapping = Flag(r->mipMapping);
    r->runPerformanceTest = Flag(r->runPerformanceTest);
    // The display mode is checked against the device's modes by the set-up;
    // here it only has to be a size a mode can have.
    if (r->screenWidth <= 0 || r->screenWidth > 65535 || r->screenHeight <= 0 || r->screenHeight > 65535 ||
        (r->colourDepth != 16 && r->colourDepth != 24 && r->colourDepth != 32)) {
        // The three values are replaced together because they form one mode: 1024 x 768 at 8 bits
        // becomes 640 x 480 at 16, not 1024 x 768 at 16.
        r->screenWidth = 640;
        r->screenHeight = 480;
        r->colourDepth = 16;
    }
    // Percentages go to the nearer edge: 120 becomes 100 and -5 becomes 0.
    r->brightness = Clamp(r->brightness, 0, 100);
    r->contrast = Clamp(r->contrast, 0, 100);
    r->sceneDetail = Clamp(r->sceneDetail, 0, 100);
    r->terrainDetail = Clamp(r->terrainDetail, 0, 2);
    r->textureDetail = Clamp(r->textureDetail, 0, 1);
    r->particleDetail = Clamp(r->particleDetail, 0, 2);  // indexes the pool-size table
    r->musicVolume = Clamp(r->musicVolume, 0, 100);
    r->effectsVolume = Clamp(r->effectsVolume, 0, 100);
    r->sound3D = Flag(r->sound3D);
    r->reverseStereo = Flag(r->reverseStereo);
    r->networkHost = Flag(r->networkHost);
    r->computerRiders = Clamp(r->computerRiders, 0, 7);  // seven besides the player
    // Values on either side go to the same fallback: 2 laps and 12 laps both become 8, which is
    // not the first-start default of 4.
    r->laps = InRangeOr(r->laps, 3, 8, 8);
    r->raceCount = InRangeOr(r->raceCount, 5, 40, 10);
    r->timeLimit = InRangeOr(r->timeLimit, 1, 20, 20);
    r->waitForVsync = Flag(r->waitForVsync);
    // The lower bound is 1, so a stored 0 becomes a limit of one player.
    r->lanPlayerLimit = Clamp(r->lanPlayerLimit, 1, 8);
    r->internetPlayerLimit = Clamp(r->internetPlayerLimit, 1, 8);
    r->sessionPasswordOn = Flag(r->sessionPasswordOn);
    // The decoder copies raw bytes, which need not contain a NUL; without this, string functions
    // could run past the arrays.
    Terminate(r->lastProfile);
    Terminate(r->sessionName);
    Terminate(r->sessionPassword);
}
