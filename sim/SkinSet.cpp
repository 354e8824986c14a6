/*
 * Keeps lists of skin pictures and turns them into textures on demand. Each entry holds a full
 * picture and, where possible, a half-size one; textures are built from copies, so they can be
 * made again when the detail setting changes. A set is initialised, filled, asked for textures by
 * index and then freed, and the two load functions at the end run that sequence for bikes and
 * riders. The set owns its pictures but only borrows the adapter, which must outlive its textures.
 */
#include "sim/SkinSet.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/ConfigRecord.h"
#include "os/FileReplace.h"
#include "os/FolderList.h"
#include "os/Paths.h"
#include "os/Services.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/Texture.h"

// Not reset when a set is freed, so reloaded skins get new names too.
int32_t SkinNameCounter = 0;
SkinSet RiderSkinSet;
SkinSet BikeSkinSet;

namespace {

// The alpha is the texture's from here on (destroyed when there is none).
void SetAlphaOfTexture(RenderDeviceAdapter* adapter, int32_t number, ImageBuffer* alpha) {
    // Texture numbers start at 1, so number 3 is slots[2]; 0 or a number past the capacity counts
    // as no texture.
    TextureTable& table = adapter->ownTable;
    const TextureHandle handle =
        number > 0 && number <= table.Capacity() ? table.slots[static_cast<size_t>(number - 1)] : 0;
    if (handle == 0) {
        DestroyImage(alpha);
        return;
    }
    ::SetTextureAlpha(handle, alpha, 1);
}

// A texture takes over the picture it is given (and may convert and free it),
// so it always gets a copy; the set keeps its own.
ImageBuffer* CopyImage(const ImageBuffer* source) {
    if (!source) return nullptr;
    ImageBuffer* copy = CreateImage(*source);
    if (!copy) return nullptr;
    // The rows are copied as one block, so the copy must have the source's row size. The cast
    // comes first so that the product is computed in size_t.
    std::memcpy(copy->pixels, source->pixels, static_cast<size_t>(source->rowBytes) * source->height);
    if (copy->palette && source->palette) std::memcpy(copy->palette, source->palette, IMAGE_PALETTE_BYTES);
    copy->checksum = source->checksum;
    return copy;
}

// Two half-size levels; the chain is kept apart from the full image.
ImageBuffer* SplitHalfChain(ImageBuffer* image) {
    // BuildMipChain hangs the smaller levels on image->next. Unhooking them gives the picture and
    // the chain separate owners, and FreeSkinSet destroys each through its own field.
    if (!image || BuildMipChain(image, 2) != 0) return nullptr;
    ImageBuffer* chain = image->next;
    image->next = nullptr;
    return chain;
}

bool ValidIndex(const SkinSet& set, int32_t index) { return index >= 0 && index < set.count; }

// Zeroing the number is what makes GetSkinTexture build a new texture next time.
void ReleaseSkinTexture(SkinSet& set, SkinEntry& e) {
    if (e.texture == 0 || !set.adapter) return;
    set.adapter->ReleaseTableTexture(nullptr, e.texture);
    e.texture = 0;
}

// Uses the installed path service if there is one, otherwise a host resolver created on first
// need.
const os::PathResolver& Paths() {
    static os::HostPathResolver host;
    const os::PathResolver* r = os::GetServices().paths;
    return r ? *r : host;
}

}  // namespace

// Overwrites the picture pointers and entries without releasing them, so a set already in use must
// go through FreeSkinSet first.
SkinSet* InitSkinSet(SkinSet& set, RenderDeviceAdapter* adapter, const char* alphaImageName) {
    set.adapter = adapter;
    set.alphaImage = nullptr;
    set.alphaSmall = nullptr;
    set.entries.clear();
    set.count = 0;
    if (alphaImageName) {
        set.alphaImage = LoadCachedBitmap(alphaImageName);
        set.alphaSmall = SplitHalfChain(set.alphaImage);
    }
    return &set;
}

int32_t AddSkinImage(SkinSet& set, ImageBuffer* image) {
    if (!image) return -1;
    SkinEntry e;
    e.image = image;
    e.smallImage = SplitHalfChain(image);
    // Identical pictures share an id, and FindSkinIndex then returns the earlier one.
    e.id = image->checksum;
    e.detail = 1;
    // The longest name, "Skin2147483647", takes 15 bytes with its terminator and fits the 16-byte
    // field.
    std::snprintf(e.name, sizeof e.name, "Skin%d", SkinNameCounter++);
    set.entries.push_back(e);
    set.count = static_cast<int32_t>(set.entries.size());
    return 0;
}

// A bitmap that does not load arrives as null and gives -1, which is how the numbered loops below
// find their end.
int32_t AddSkinFromBitmap(SkinSet& set, const char* fileName) { return AddSkinImage(set, LoadCachedBitmap(fileName)); }

ImageBuffer* LoadSkinImageFile(const char* path) {
    // A bitmap of the largest sides at 32 bits, with room for its headers.
    constexpr uint64_t kMaxBytes = static_cast<uint64_t>(SKIN_MAX_SIDE) * SKIN_MAX_SIDE * 4 + 65536;
    std::vector<uint8_t> bytes;
    const os::FileReadStatus status = os::ReadFileChunks(path, kMaxBytes, [&](const uint8_t* b, size_t n) {
        bytes.insert(bytes.end(), b, b + n);
        return true;
    });
    if (status != os::FileReadStatus::Ok || bytes.empty()) return nullptr;
    BitmapHandle bitmap;
    if (DecodeBmpFile(bytes.data(), bytes.size(), &bitmap) != BMP_OK) return nullptr;
    // The byte limit alone does not bound the sides: a 4096 x 4096 picture at 8 bits is about 16.8
    // million bytes and fits under it, yet is refused here.
    if (bitmap->width > static_cast<uint32_t>(SKIN_MAX_SIDE) || bitmap->height > static_cast<uint32_t>(SKIN_MAX_SIDE))
        return nullptr;
    return CreateImageFromBitmapHandle(std::move(bitmap));
}

int32_t AddSkinsFromFolder(SkinSet& set, const char* folder) {
    if (!folder || folder[0] != '/') return -1;
    std::string path = Paths().Resolve(folder);
    if (path.empty() || !Paths().FolderExists(path)) return -1;
    if (path.back() != '/') path.push_back('/');
    // Results are ignored on purpose: a file that fails to load passes null to AddSkinImage, which
    // adds nothing, and the loop goes on. The call returns 0 even if no skin was added.
    for (const std::string& name : os::ListFolderFiles(path, "*.bmp"))
        AddSkinImage(set, LoadSkinImageFile((path + name).c_str()));
    return 0;
}

int32_t GetSkinTexture(SkinSet& set, int32_t index) {
    if (!set.adapter || !ValidIndex(set, index)) return 0;
    SkinEntry& e = set.entries[static_cast<size_t>(index)];
    const int32_t detail = Config.textureDetail;
    // Any change of value counts, even between two nonzero settings that both use the full
    // picture. Only the skin asked for is rebuilt; the others follow when they are requested.
    if (e.detail != detail) {
        ReleaseSkinTexture(set, e);
        e.detail = detail;
    }
    if (e.texture != 0) return e.texture;
    // Half size only where the picture could be halved.
    const bool small = e.detail == 0 && e.smallImage;
    int32_t number = 0;
    set.adapter->LoadTableTexture(nullptr, e.name, CopyImage(small ? e.smallImage : e.image), &number, 1);
    if (number != 0 && set.alphaImage) {
        // The alpha follows the colour picture's size.
        const ImageBuffer* alpha = small && set.alphaSmall ? set.alphaSmall : set.alphaImage;
        // The texture takes ownership of the alpha, and the set's single alpha picture serves
        // every skin, so each texture gets its own copy.
        SetAlphaOfTexture(set.adapter, number, CopyImage(alpha));
    }
    // A failed load stores 0, so the next request tries again.
    e.texture = number;
    return number;
}

int32_t SelectSkinTexture(SkinSet& set, int32_t index) {
    const int32_t number = GetSkinTexture(set, index);
    if (number == 0) return -1;
    // The adapter is not null here, because GetSkinTexture returns 0 without one.
    return set.adapter->SetTableTexture(nullptr, number);
}

uint32_t GetSkinId(const SkinSet& set, int32_t index) {
    return ValidIndex(set, index) ? set.entries[static_cast<size_t>(index)].id : 0;
}

// A result of 0 can mean the first skin or no match, so an unknown id falls back to the first
// skin. A caller that needs to tell them apart can compare GetSkinId.
int32_t FindSkinIndex(const SkinSet& set, uint32_t id) {
    for (int32_t i = 0; i < set.count; ++i)
        if (set.entries[static_cast<size_t>(i)].id == id) return i;
    return 0;
}

int32_t GetSkinCount(const SkinSet& set) { return set.count; }

void FreeSkinSet(SkinSet& set) {
    // Without an adapter there are no textures, but the pictures are still ours.
    for (SkinEntry& e : set.entries) {
        ReleaseSkinTexture(set, e);
        DestroyImage(e.image);
        DestroyImage(e.smallImage);
    }
    DestroyImage(set.alphaImage);
    DestroyImage(set.alphaSmall);
    set.alphaImage = nullptr;
    set.alphaSmall = nullptr;
    set.entries.clear();
    set.count = 0;
    // Cleared last, because ReleaseSkinTexture needs the adapter to give the textures back.
    set.adapter = nullptr;
}

namespace {

// The models' skins are all made as they load, so a race draws with textures
// the front end already holds; only a changed detail setting makes them again.
void MakeAllTextures(SkinSet& set) {
    for (int32_t i = 0; i < set.count; ++i) GetSkinTexture(set, i);
}

}  // namespace

// Built-in skins go in before the folder's, so their indices do not depend on which loose files
// the player has.
void LoadBikeSkinSet(RenderDeviceAdapter* adapter, const char* bikeSkinsFolder) {
    char name[64];
    FreeSkinSet(BikeSkinSet);
    InitSkinSet(BikeSkinSet, adapter, "BIKES\\TEXTURES\\bike-a.bmp");
    // Stops at the first missing number: without BIKET05, BIKET06 is not loaded even if present.
    // At most 99 are tried.
    for (int i = 1; i < 100; ++i) {
        std::snprintf(name, sizeof name, "BIKES\\TEXTURES\\BIKET%02d.BMP", i);
        if (AddSkinFromBitmap(BikeSkinSet, name) != 0) break;
    }
    if (bikeSkinsFolder && bikeSkinsFolder[0]) AddSkinsFromFolder(BikeSkinSet, bikeSkinsFolder);
    MakeAllTextures(BikeSkinSet);
}

void LoadRiderSkinSet(RenderDeviceAdapter* adapter, const char* riderSkinsFolder) {
    char name[64];
    FreeSkinSet(RiderSkinSet);
    // No alpha picture is given, so rider textures keep whatever alpha their own bitmaps bring.
    InitSkinSet(RiderSkinSet, adapter, nullptr);
    for (int i = 1; i < 100; ++i) {
        std::snprintf(name, sizeof name, "RIDER\\TEXTURE\\RIDERT%02d.BMP", i);
        if (AddSkinFromBitmap(RiderSkinSet, name) != 0) break;
    }
    if (riderSkinsFolder && riderSkinsFolder[0]) AddSkinsFromFolder(RiderSkinSet, riderSkinsFolder);
    MakeAllTextures(RiderSkinSet);
}

void LoadModelSkinSets(RenderDeviceAdapter* adapter, const char* bikeSkinsFolder, const char* riderSkinsFolder) {
    LoadBikeSkinSet(adapter, bikeSkinsFolder);
    LoadRiderSkinSet(adapter, riderSkinsFolder);
}

// Has to run while the adapter still exists, since the textures are released through it.
void FreeModelSkinSets() {
    FreeSkinSet(BikeSkinSet);
    FreeSkinSet(RiderSkinSet);
}
