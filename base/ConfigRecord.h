// The persistent settings record, kept as the binary value "Config" in the
// registry store: plain data, its defaults, stored form and range checks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t CONFIG_VERSION = 18;
constexpr size_t CONFIG_RECORD_SIZE = 368;
constexpr size_t CONFIG_GUID_SIZE = 16;
constexpr size_t CONFIG_PROFILE_NAME_SIZE = 64;
constexpr size_t CONFIG_SESSION_NAME_SIZE = 96;
constexpr size_t CONFIG_PASSWORD_SIZE = 32;

// The registry key and value the game keeps its settings under.
constexpr const char* CONFIG_KEY_PATH = "Software\\Morvex\\Trelk2000";
constexpr const char* CONFIG_VALUE_NAME = "Config";

// In memory the record is plain fields; the stored form (368 bytes, little-endian,
// offsets in the comments) is written and read field by field.
struct ConfigRecord {
    int32_t version;                                  // 0
    int32_t language;                                 // 4: 0-3, reset to 0 at every load
    uint8_t displayDeviceGuid[CONFIG_GUID_SIZE];      // 8
    uint8_t displayDriverGuid[CONFIG_GUID_SIZE];      // 24
    uint8_t soundDeviceGuid[CONFIG_GUID_SIZE];        // 40: all zero when no sound device
    int32_t perspectiveCorrection;                    // 56
    int32_t bilinearFiltering;                        // 60
    int32_t trilinearFiltering;                       // 64
    int32_t mipMapping;                               // 68
    int32_t runPerformanceTest;                       // 72
    char lastProfile[CONFIG_PROFILE_NAME_SIZE];       // 76
    int32_t screenWidth;                              // 140
    int32_t screenHeight;                             // 144
    int32_t colourDepth;                              // 148
    int32_t brightness;                               // 152
    int32_t contrast;                                 // 156
    int32_t sceneDetail;                              // 160: 0-100
    int32_t terrainDetail;                            // 164: 0-2
    int32_t textureDetail;                            // 168: 0-1
    int32_t reserved172;                              // 172: kept unchanged
    int32_t particleDetail;                           // 176: 0-2
    int32_t musicVolume;                              // 180: 0-100
    int32_t effectsVolume;                            // 184: 0-100
    int32_t reserved188;                              // 188: kept unchanged
    int32_t sound3D;                                  // 192
    int32_t reverseStereo;                            // 196
    int32_t networkHost;                              // 200
    char sessionName[CONFIG_SESSION_NAME_SIZE];       // 204
    int32_t computerRiders;                           // 300
    int32_t laps;                                     // 304: 3-8
    int32_t raceCount;                                // 308: 5-40
    int32_t timeLimit;                                // 312: minutes, 1-20
    int32_t eventMode;                                // 316
    int32_t waitForVsync;                             // 320
    int32_t lanPlayerLimit;                           // 324
    int32_t internetPlayerLimit;                      // 328
    int32_t sessionPasswordOn;                        // 332
    char sessionPassword[CONFIG_PASSWORD_SIZE];       // 336: never shown in clear
};

// The one settings record of the game.
extern ConfigRecord Config;

// The record as it stands at first start.
ConfigRecord DefaultConfigRecord();
// Writes the 368-byte stored form.
void EncodeConfigRecord(const ConfigRecord& record, uint8_t out[CONFIG_RECORD_SIZE]);
// Reads a stored form: false (and *out untouched) unless size is 368 and the
// version word is 18. The result is clamped and its strings terminated.
bool DecodeConfigRecord(const uint8_t* data, size_t size, ConfigRecord* out);
// Brings every field into its range and terminates the three strings.
void ClampConfigRecord(ConfigRecord* record);
