// Screenshot files: "PIC0000.BMP" onward in the grabs folder, 24-bit
// bottom-up bitmaps of the 3D view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {
class RenderDevice;
}

constexpr int32_t SCREENSHOT_MAX_NUMBER = 9999;

// "PIC" + four digits + ".BMP".
std::string ScreenshotFileName(int32_t number);

// The whole file for width x height pixels of 0xFFRRGGBB, rows top first.
std::vector<uint8_t> EncodeScreenshotBmp(const uint32_t* pixels, int32_t width, int32_t height);

// Creates the first free name in the folder (never replacing a file) and
// writes the bytes, flushed to disk. The number used, or -1 when no file
// was written (all names taken, or any other failure).
int32_t WriteScreenshotFile(const std::string& folder, const std::vector<uint8_t>& bytes);

// Reads width x height pixels of the frame the device keeps and writes them.
// The number used, or -1.
int32_t WriteScreenshotFromDevice(os::RenderDevice* device, const std::string& folder, int32_t width,
                                  int32_t height);
