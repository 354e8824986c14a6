/*
 * Builds a list of skin textures and lets models read it by index. Bitmaps come from the load
 * cache and go to the adapter, whose texture numbers are kept in the set in the order they were
 * added. The set has to be initialised before skins are added, and freed while its adapter still
 * exists, because freeing releases the textures through it.
 */
#include "sim/SkinStandIns.h"

#include <cstring>

#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/RenderDeviceAdapter.h"

namespace {

ImageBuffer* CopyImage(const ImageBuffer* source) {
    if (!source) return nullptr;
    ImageBuffer* copy = CreateImage(*source);
    if (!copy) return nullptr;
    std::memcpy(copy->pixels, source->pixels, static_cast<size_t>(source->rowBytes) * source->height);
    if (copy->palette && source->palette) std::memcpy(copy->palette, source->palette, IMAGE_PALETTE_BYTES);
    return copy;
}

}  // namespace

void InitRacerSkinSet(RacerSkinSet& set, RenderDeviceAdapter* adapter, const char* alphaName) {
    // Old textures go back through the old adapter, so this must come before the pointer is
    // replaced.
    FreeRacerSkinSet(set);
    set.adapter = adapter;
    set.alphaImage = alphaName ? LoadCachedBitmap(alphaName) : nullptr;
}

int32_t AddRacerSkinFromBitmap(RacerSkinSet& set, const char* name) {
    if (!set.adapter || !name) return 1;
    ImageBuffer* image = LoadCachedBitmap(name);
    if (!image) return 1;
    int32_t number = 0;
    set.adapter->LoadTexture(name, image, &number, 1);
    if (number != 0 && set.alphaImage) {
        // The adapter gets a fresh copy for each skin; the set's own picture stays for
        // FreeRacerSkinSet to destroy.
        ImageBuffer* alpha = CopyImage(set.alphaImage);
        if (alpha) set.adapter->SetTextureAlpha(number, alpha, 1);
    }
    // A 0 is stored too, so the skin still counts and later indices hold.
    set.textures.push_back(number);
    return 0;
}

int32_t GetRacerSkinCount(const RacerSkinSet& set) { return static_cast<int32_t>(set.textures.size()); }

int32_t GetRacerSkinTexture(const RacerSkinSet& set, int32_t index) {
    if (index < 0 || index >= GetRacerSkinCount(set)) return 0;
    return set.textures[static_cast<size_t>(index)];
}

void FreeRacerSkinSet(RacerSkinSet& set) {
    if (set.adapter)
        for (int32_t n : set.textures)
            if (n != 0) set.adapter->ReleaseTexture(n);
    set.textures.clear();
    DestroyImage(set.alphaImage);
    set.alphaImage = nullptr;
    set.adapter = nullptr;
}
