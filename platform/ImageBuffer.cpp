// Creating, naming, checksumming and destroying image blocks.
#include "platform/ImageBuffer.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace {

// Lays an image out as a single heap block, with the header first, then 1024 palette bytes if the
// format has them, then the unpadded pixel rows. The header's palette and pixel pointers aim into
// that block, so one free normally releases everything; a palette attached later as its own block
// is told apart by its address. The checksum runs over a filled image, so loaders call it after
// copying the rows and palette. The two palette searches read entries as blue, green, red from the
// low byte up.
bool KnownFormat(uint32_t format) {
    switch (format) {
        case IMAGE_PAL8:
        case IMAGE_GREY8:
        case IMAGE_RGB16:
        case IMAGE_RGB24:
        case IMAGE_RGB32:
            return true;
        default:
            return false;
    }
}

}  // namespace

ImageBuffer* CreateImage(const ImageBuffer& templ) {
    if (!KnownFormat(templ.format) || templ.width == 0 || templ.height == 0) return nullptr;
    const uint32_t rowBytes = ImageBytesPerPixel(templ.format) * templ.width;
    const size_t pixelBytes = static_cast<size_t>(rowBytes) * templ.height;
    // Widened before multiplying: 65535 x 65535 pixels at 4 bytes need about 17 billion bytes,
    // more than 32 bits hold.
    const size_t paletteBytes = ImageHasPalette(templ.format) ? IMAGE_PALETTE_BYTES : 0;
    uint8_t* block = static_cast<uint8_t*>(ImageHeapAlloc(sizeof(ImageBuffer) + paletteBytes + pixelBytes));
    if (!block) return nullptr;
    ImageBuffer* image = reinterpret_cast<ImageBuffer*>(block);
    // Clears the header alone. The null palette and next pointers are what the checksum and
    // DestroyImage test; palette entries and pixels stay undefined until the caller fills them.
    std::memset(image, 0, sizeof(ImageBuffer));
    image->width = templ.width;
    image->height = templ.height;
    image->rowBytes = rowBytes;
    image->format = templ.format;
    uint8_t* after = block + sizeof(ImageBuffer);
    if (paletteBytes) {
        image->palette = reinterpret_cast<uint32_t*>(after);
        after += paletteBytes;
    }
    image->pixels = after;
    SetImageName(image, templ.name);
    return image;
}

ImageBuffer* CreateImage(uint16_t width, uint16_t height, uint32_t format, const char* name) {
    ImageBuffer templ{};
    templ.width = width;
    templ.height = height;
    templ.format = format;
    if (name) std::strncpy(templ.name, name, IMAGE_NAME_SIZE - 1);
    return CreateImage(templ);
}

void SetImageName(ImageBuffer* image, const char* name) {
    if (!image) return;
    // Clearing first supplies the terminator for the copy below, and also means a name pointing
    // into this same field would come out empty.
    std::memset(image->name, 0, IMAGE_NAME_SIZE);
    if (!name) return;
    // The template's name may itself be unterminated: never read past 127.
    size_t n = 0;
    while (n < IMAGE_NAME_SIZE - 1 && name[n] != '\0') n++;
    std::memcpy(image->name, name, n);
}

void DestroyImage(ImageBuffer* image) {
    while (image) {
        ImageBuffer* next = image->next;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(image);
        const uint8_t* pal = reinterpret_cast<const uint8_t*>(image->palette);
        // A palette between the header and the pixels belongs to the block and must not be freed
        // by itself, since ImageHeapFree expects a size record just in front of its pointer.
        if (pal && (pal < begin || pal >= image->pixels)) ImageHeapFree(image->palette);
        ImageHeapFree(image);
        image = next;
    }
}

namespace {

// The words' plain sum; the 32-bit end-around-carry sum is this folded back.
// Runs stay far below 2^32 words, so the 64-bit total cannot overflow.
uint64_t SumWords(const uint8_t* p, size_t words) {
    uint64_t sum = 0;
    for (size_t w = 0; w < words; w++) sum += ReadU32LE(p + 4 * w);
    return sum;
}

}  // namespace

uint32_t ComputeImageChecksum(const ImageBuffer& image) {
    const uint32_t pixelBytes = static_cast<uint32_t>(image.height) * image.rowBytes;
    // Adding with end-around carry is adding modulo 2^32 - 1, where a total of
    // 0 stays 0 and any other multiple of 2^32 - 1 shows as 0xFFFFFFFF.
    uint64_t total = pixelBytes;
    uint64_t folded = 0;
    // Folding keeps the value modulo 2^32 - 1: 0x100000005 becomes 5 + 1 = 6.
    auto fold = [&folded](uint64_t v) {
        while (v >> 32) v = (v & 0xFFFFFFFFu) + (v >> 32);
        folded += v;
    };
    if (image.palette) {
        total += IMAGE_PALETTE_BYTES;
        for (size_t i = 0; i < IMAGE_PALETTE_ENTRIES; i++) total += image.palette[i];
    }
    // Only whole words are summed: of 9 pixel bytes the last one counts through the length seed
    // alone.
    const size_t words = pixelBytes / 4;
    constexpr size_t kRun = size_t{1} << 28;
    const uint8_t* p = image.pixels;
    for (size_t done = 0; done < words; done += kRun, p += 4 * kRun)
        fold(SumWords(p, words - done < kRun ? words - done : kRun));
    fold(total);
    uint64_t sum = folded;
    while (sum >> 32) sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
    return static_cast<uint32_t>(sum);
}

bool IsGreyRamp(const uint32_t* palette, size_t count) {
    if (!palette) return false;
    if (count > IMAGE_PALETTE_ENTRIES) count = IMAGE_PALETTE_ENTRIES;
    // Each entry may follow either direction by itself: entry 10 passes as 0x0A0A0A or 0xF5F5F5. A
    // count of 0 passes too.
    for (size_t i = 0; i < count; i++) {
        const uint32_t e = palette[i];
        const uint32_t b = e & 0xFF, g = (e >> 8) & 0xFF, r = (e >> 16) & 0xFF;
        if (b != i && b != 255 - i) return false;
        if (g != b || r != b) return false;
    }
    return true;
}

uint8_t FindNearestPaletteIndex(const uint32_t* palette, uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < IMAGE_PALETTE_ENTRIES; i++) {
        const uint32_t e = palette[i];
        const int db = static_cast<int>(e & 0xFF) - blue;
        const int dg = static_cast<int>((e >> 8) & 0xFF) - green;
        const int dr = static_cast<int>((e >> 16) & 0xFF) - red;
        const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        // Strictly less, so the lowest index wins a tie. On a grey ramp, red 10, green 10, blue 13
        // gives 9 at entry 10, 6 at 11 and 9 at 12, so 11 is returned.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}
