/*
 * Checks that the program embedded in the patch has the size and word sum of the game program on
 * disk.
 */
#include "patch/PatchResource.h"
#include "patch/PatchTexts.h"
#include "patch/SumFileWords.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(PatchPayload, IsTheBuildsOwnGameProgram) {
    size_t size = 0;
    const uint8_t* bytes = patch::LoadPatchResource(patch::PATCH_RESOURCE_PROGRAM, &size);
    ASSERT_NE(bytes, nullptr);
    uint32_t sum = 0;
    uint64_t fileSize = 0;
    ASSERT_EQ(patch::SumFileWords(TRELK_GAME_PROGRAM, &sum, &fileSize), os::FileReadStatus::Ok);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size, fileSize);
    EXPECT_EQ(patch::SumWords({bytes, size}), sum);
    // Starts nonzero to show that an unknown id clears the size.
    size_t other = 5;
    EXPECT_EQ(patch::LoadPatchResource(125, &other), nullptr);
    EXPECT_EQ(other, 0u);
}
