// The patch program's replacement killed at each step of its write: the
// installed program is the old build or the new one, whole, and keeps its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/ChildProcess.h"
#include "os/FileSystemKiller.h"
#include "patch/PatchModel.h"
#include "tests/patch/PatchFixture.h"

namespace {

TEST(PatchKill, AReplacementKilledAtAnyStepLeavesAWholeProgram) {
    constexpr size_t kChunk = 8192;
    int steps = 0;
    {
        patchtest::PatchFixture f;
        patch::PatchModel m = f.Start(f.OldSum());
        os::KillingFileSystem counter(0, kChunk);
        ASSERT_TRUE(patch::WritePatchedProgram(m, counter));
        ASSERT_EQ(patchtest::ReadBytes(f.program), f.payload);
        steps = counter.Steps();
        ASSERT_GT(steps, 8);
    }
    for (int step = 1; step <= steps + 1; ++step) {
        SCOPED_TRACE(step);
        patchtest::PatchFixture f;
        patch::PatchModel m = f.Start(f.OldSum());
        ASSERT_FALSE(m.programPath.empty());
        const os::ChildResult child = os::RunInChild([&] {
            os::KillingFileSystem killer(step, kChunk);
            return patch::WritePatchedProgram(m, killer) ? 0 : 1;
        });
        EXPECT_EQ(child.killed, step <= steps);
        const std::vector<uint8_t> got = patchtest::ReadBytes(f.program);
        EXPECT_TRUE(got == f.oldProgram || got == f.payload) << got.size() << " bytes";
        if (!child.killed) {
            EXPECT_EQ(got, f.payload);
        }
        struct stat st = {};
        ASSERT_EQ(stat(f.program.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        // A run after the kill sees a program it can judge: the old build
        // still asks for the patch, the new one needs none.
        patch::PatchModel again = f.Start(f.OldSum());
        EXPECT_EQ(again.state, got == f.oldProgram ? patch::PATCH_STATE_NEEDS_DISC : patch::PATCH_STATE_NOT_NEEDED);
    }
}

}  // namespace
