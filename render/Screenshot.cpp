/*
 * Turns the frame held by the device into a numbered BMP file. The pixels are read into memory,
 * encoded as a complete file image and then written under the first free number. Each step checks
 * its input, and the encoder's empty result for bad input makes the writer return -1.
 */
#include "render/Screenshot.h"

#include <cstdio>

#include "os/FileWrite.h"
#include "os/RenderDevice.h"
#include "base/ByteOrder.h"

std::string ScreenshotFileName(int32_t number) {
    char name[16];
    // Numbers below 0 become 0 and large ones wrap at 10000, so the name has 11 characters and
    // fits the buffer with its terminator.
    std::snprintf(name, sizeof name, "PIC%04d.BMP", number < 0 ? 0 : number % 10000);
    return name;
}

std::vector<uint8_t> EncodeScreenshotBmp(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return {};
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // buffer starts zeroed, so padding and header fields not set below are 0.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out(54 + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    WriteU32LE(&out[2], imageSize + 54);
    WriteU32LE(&out[10], 54);
    WriteU32LE(&out[14], 40);
    WriteU32LE(&out[18], static_cast<uint32_t>(width));
    WriteU32LE(&out[22], static_cast<uint32_t>(height));
    WriteU16LE(&out[26], 1);
    WriteU16LE(&out[28], 24);
    WriteU32LE(&out[34], imageSize);
    for (int32_t y = 0; y < height; ++y) {
        // Bottom row first.
        const uint32_t* row = pixels + static_cast<size_t>(height - 1 - y) * width;
        uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // BMP stores blue first and has no alpha at 24 bits: 0xFF336699 becomes the bytes 99
            // 66 33.
            dst[x * 3 + 0] = static_cast<uint8_t>(row[x]);
            dst[x * 3 + 1] = static_cast<uint8_t>(row[x] >> 8);
            dst[x * 3 + 2] = static_cast<uint8_t>(row[x] >> 16);
        }
    }
    return out;
}

int32_t WriteScreenshotFile(const std::string& folder, const std::vector<uint8_t>& bytes) {
    if (folder.empty() || bytes.empty()) return -1;
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    for (int32_t number = 0; number <= SCREENSHOT_MAX_NUMBER; ++number) {
        const std::string path = base + ScreenshotFileName(number);
        // The write itself reports a taken name, so there is no gap between a check and the
        // creation. Exists moves on to the next number; Failed ends the search at once.
        switch (os::WriteNewFileAtomic(path, bytes.data(), bytes.size())) {
        case os::FileWriteStatus::Written:
            return number;
        case os::FileWriteStatus::Exists:
            continue;
        case os::FileWriteStatus::Failed:
            return -1;
        }
    }
    return -1;
}

int32_t WriteScreenshotFromDevice(os::RenderDevice* device, const std::string& folder, int32_t width,
                                  int32_t height) {
    if (!device || width <= 0 || height <= 0) return -1;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (device->ReadColour(os::Rect{0, 0, width, height}, pixels.data()) != 0) return -1;
    return WriteScreenshotFile(folder, EncodeScreenshotBmp(pixels.data(), width, height));
}
