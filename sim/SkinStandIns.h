// What the models need of the game flow's skin sets: a list of skin
// textures on the adapter's own texture table, the bike's over one alpha
// picture. The player's skin folders, skin ids and the texture-detail
// reloads come with the game flow's sets.
#pragma once

#include <cstdint>
#include <vector>

class RenderDeviceAdapter;
struct ImageBuffer;

struct RacerSkinSet {
    RenderDeviceAdapter* adapter = nullptr;
    ImageBuffer* alphaImage = nullptr;
    std::vector<int32_t> textures;  // adapter texture numbers, 0 where none could be made
};

// alphaName null: skins without alpha.
void InitRacerSkinSet(RacerSkinSet& set, RenderDeviceAdapter* adapter, const char* alphaName);
// 0 when a skin was added, nonzero when the bitmap cannot be had.
int32_t AddRacerSkinFromBitmap(RacerSkinSet& set, const char* name);
int32_t GetRacerSkinCount(const RacerSkinSet& set);
// The texture of a skin below the count; 0 outside it.
int32_t GetRacerSkinTexture(const RacerSkinSet& set, int32_t index);
void FreeRacerSkinSet(RacerSkinSet& set);
