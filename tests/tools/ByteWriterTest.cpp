/*
 * Checks that numbers are appended low byte first and that a patch at offset 4 overwrites the
 * first U32 in place.
 */
#include "tools/ByteWriter.h"

#include <gtest/gtest.h>

TEST(ByteWriter, WritesLittleEndianAndPatches) {
    tools::ByteWriter w;
    w.Tag("CBED");
    w.U32(0x11223344);
    w.U16(0xABCD);
    w.PatchU32(4, 0xA1B2C3D4);
    const std::vector<uint8_t> want = {'C', 'B', 'E', 'D', 0xD4, 0xC3, 0xB2, 0xA1, 0xCD, 0xAB};
    EXPECT_EQ(w.Data(), want);
}
