// Skin texture sets: the bike's and the rider's lists of skin pictures (built
// in, then the player's loose ".bmp" files), each with a stable id (its
// image's checksum) and a texture made on first use, again whenever the
// texture-detail setting changed since. The bike and rider models load and
// draw them; the game flow picks skins from them by index and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/RenderDeviceAdapter.h"

struct ImageBuffer;

constexpr size_t SKIN_NAME_SIZE = 16;
// Loose skin files larger than this on either side are skipped.
constexpr int32_t SKIN_MAX_SIDE = 2048;

struct SkinEntry {
    ImageBuffer* image = nullptr;       // full size
    ImageBuffer* smallImage = nullptr;  // half size, or none when the picture cannot be halved
    int32_t texture = 0;                // number in the set's texture table, 0 = not made
    uint32_t id = 0;
    int32_t detail = 1;                 // the texture-detail setting the texture was made for
    char name[SKIN_NAME_SIZE] = {};
};

struct SkinSet {
    RenderDeviceAdapter* adapter = nullptr;
    ImageBuffer* alphaImage = nullptr;
    ImageBuffer* alphaSmall = nullptr;
    std::vector<SkinEntry> entries;
    int32_t count = 0;
};

// Counts every skin added to any set, so texture names never repeat.
extern int32_t SkinNameCounter;

// The bike and rider models' two sets.
extern SkinSet RiderSkinSet;
extern SkinSet BikeSkinSet;

SkinSet* InitSkinSet(SkinSet& set, RenderDeviceAdapter* adapter, const char* alphaImageName);
// From the packed data file; -1 when it has no such bitmap.
int32_t AddSkinFromBitmap(SkinSet& set, const char* fileName);
// Takes the image (destroyed when it cannot be added); -1 for none.
int32_t AddSkinImage(SkinSet& set, ImageBuffer* image);
// Every ".bmp" of an absolute folder (any case, in sorted order); files that do
// not load are skipped. -1 when the folder cannot be read.
int32_t AddSkinsFromFolder(SkinSet& set, const char* folder);
// A loose bitmap: a regular file of sides up to SKIN_MAX_SIDE; null otherwise.
ImageBuffer* LoadSkinImageFile(const char* path);

// The texture number (on the adapter's own table, where the models' meshes
// look their material textures up) for the current detail setting;
// 0 for an index outside the set or when it cannot be made.
int32_t GetSkinTexture(SkinSet& set, int32_t index);
// Makes the skin's texture current for drawing; 0 when it has one.
int32_t SelectSkinTexture(SkinSet& set, int32_t index);
uint32_t GetSkinId(const SkinSet& set, int32_t index);
// The first skin with the id; 0 when none has it.
int32_t FindSkinIndex(const SkinSet& set, uint32_t id);
int32_t GetSkinCount(const SkinSet& set);
void FreeSkinSet(SkinSet& set);

// The models' sets as they load: the bike set over "BIKES\TEXTURES\bike-a.bmp"
// with "BIKET01.BMP" on until one is missing, the rider set with "RIDERT01.BMP"
// on; then each skins folder (absolute; null or empty for none). Each frees
// what the set held first.
void LoadBikeSkinSet(RenderDeviceAdapter* adapter, const char* bikeSkinsFolder);
void LoadRiderSkinSet(RenderDeviceAdapter* adapter, const char* riderSkinsFolder);
void LoadModelSkinSets(RenderDeviceAdapter* adapter, const char* bikeSkinsFolder, const char* riderSkinsFolder);
void FreeModelSkinSets();
