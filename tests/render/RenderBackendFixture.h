// Shared set-up of the renderer tests: a recording device installed as the
// machine's 3D device, a fresh image heap and settings, and a display to start.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/RecordingRenderDevice.h"
#include "os/WindowScripted.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"
#include "tests/support/DisplayScope.h"

// A data stream over bytes in memory.
class MemoryStream : public DataStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* buffer, uint32_t count) override {
        if (count > bytes_.size() - pos_) {
            pos_ = bytes_.size();
            return kStreamReadError;
        }
        std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : bytes_.size();
        pos_ = base + offset;
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.HeapCreated()); }

    // Starts full screen (or windowed) on the primary driver's device.
    int32_t Start(bool windowed = false, int32_t width = 640, int32_t height = 480) {
        return display_.Start(windowed, width, height);
    }

    // State changes sent to the device since the log was cleared, as (state, value).
    std::vector<std::pair<int64_t, int64_t>> StatesSent() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : device_.calls) {
            if (c.name == "SetRenderState") out.emplace_back(c.args[0], c.args[1]);
        }
        return out;
    }
    bool Sent(int64_t state, int64_t value) const {
        for (const auto& s : StatesSent()) {
            if (s.first == state && s.second == value) return true;
        }
        return false;
    }
    bool SentState(int64_t state) const {
        for (const auto& s : StatesSent()) {
            if (s.first == state) return true;
        }
        return false;
    }

    // A solid RGB24 picture.
    static ImageBuffer* Solid(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b) {
        ImageBuffer* image = CreateImage(w, h, IMAGE_RGB24, "");
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            image->pixels[i * 3] = r;
            image->pixels[i * 3 + 1] = g;
            image->pixels[i * 3 + 2] = b;
        }
        return image;
    }

    os::RecordingRenderDevice device_;
    testsupport::DisplayScope display_{&device_};
    os::ScriptedWindow& window_ = display_.window;
};

// One triangle at depth z.
inline std::vector<TLVertex> Triangle(float z, float x = 0.0f) {
    std::vector<TLVertex> v(3);
    for (int i = 0; i < 3; ++i) {
        v[i] = TLVertex{x + static_cast<float>(i) * 10.0f, static_cast<float>(i % 2) * 10.0f, z, 1.0f,
                        0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f};
    }
    return v;
}

inline const uint16_t kTriangleIndices[3] = {0, 1, 2};
