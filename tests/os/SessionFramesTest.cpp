/*
 * Decodes sample frames, encodes them again and expects the same bytes, then cuts and lengthens
 * them to see both refused. Frames built by hand cover an unknown type, empty input and fields
 * that are too long: the decoder refuses these, while the encoder shortens a long text.
 */
#include "os/SessionFrames.h"

#include "tools/SessionFrameWriter.h"

#include <gtest/gtest.h>

TEST(SessionFrames, EverySampleRoundTripsAndEveryCutIsRefused) {
    for (const auto& [name, bytes] : tools::WriteSessionFrameSamples()) {
        os::SessionFrame f;
        // These samples are malformed on purpose, so they must fail to decode and have no round
        // trip to check.
        const bool bad = name == "accept-short" || name == "mislabelled" || name == "accept-count" ||
                         name == "data-length";
        if (bad) {
            EXPECT_FALSE(os::DecodeFrame(bytes.data(), bytes.size(), &f)) << name;
            continue;
        }
        ASSERT_TRUE(os::DecodeFrame(bytes.data(), bytes.size(), &f)) << name;
        EXPECT_EQ(os::EncodeFrame(f), bytes) << name;
        // Any shorter or longer frame is refused.
        for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(os::DecodeFrame(bytes.data(), n, &f)) << name << " " << n;
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(os::DecodeFrame(longer.data(), longer.size(), &f)) << name;
    }
}

TEST(SessionFrames, UnknownTypesAndOverlongFieldsAreRefused) {
    os::SessionFrame f;
    const uint8_t unknown[] = {'Z', 0, 0};
    EXPECT_FALSE(os::DecodeFrame(unknown, sizeof unknown, &f));
    EXPECT_FALSE(os::DecodeFrame(nullptr, 0, &f));
    // A data length above the largest message, even when the bytes are there.
    std::vector<uint8_t> big = {'D', 1, 0, 0, 0, 0x01, 0x02};
    // The length bytes 0x01, 0x02 read low byte first as 0x201, and that many bytes follow, so
    // only the size limit can refuse the frame.
    big.resize(big.size() + 0x201, 0);
    EXPECT_FALSE(os::DecodeFrame(big.data(), big.size(), &f));
    // Texts are cut to what one length byte holds when written.
    os::SessionFrame join;
    join.type = os::FrameType::Join;
    join.text = std::string(400, 'x');
    const auto bytes = os::EncodeFrame(join);
    ASSERT_TRUE(os::DecodeFrame(bytes.data(), bytes.size(), &f));
    EXPECT_EQ(f.text.size(), os::FRAME_MAX_TEXT);
}
