// The screenshot key in the running game: the grabs folder is spelled the way
// start-up builds it (a backslash at the end, any letter case), so the file
// must be found through the path resolver.
#include "tests/render/RenderBackendFixture.h"

#include <cstdio>
#include <filesystem>

#include "os/Paths.h"
#include "base/AppState.h"

namespace {

class ScreenshotGrabsFolder : public RendererTest {};

TEST_F(ScreenshotGrabsFolder, GameSpelledFolderGetsTheFile) {
    char pattern[] = "/tmp/trelk_grabs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    std::filesystem::create_directory(root + "/grabs");
    os::HostPathResolver resolver;
    os::GetServices().paths = &resolver;
    ASSERT_EQ(Start(true), 0);

    std::snprintf(GrabsFolder, sizeof GrabsFolder, "%s/GRABS\\", root.c_str());
    GrabsFolderOk = 1;
    ASSERT_EQ(BeginRender(), 0);
    ScreenshotRequested = 1;
    EndRender();
    EXPECT_EQ(ScreenshotRequested, 0);
    const std::string written = root + "/grabs/PIC0000.BMP";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::filesystem::file_size(written), 921654u);
    // Nothing lands beside the folder under the literal name.
    EXPECT_FALSE(std::filesystem::exists(root + "/GRABS\\"));
    EXPECT_FALSE(std::filesystem::exists(root + "/GRABS\\/PIC0000.BMP"));

    GrabsFolderOk = 0;
    GrabsFolder[0] = '\0';
    os::GetServices().paths = nullptr;
    std::filesystem::remove_all(root);
}

}  // namespace
