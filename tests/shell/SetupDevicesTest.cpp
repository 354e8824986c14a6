/*
 * Checks how the set-up's display table is built from the devices a renderer reports, and how a
 * device description becomes the yes-or-no answers the dialog shows. The table test runs the whole
 * path: the recording device in the services is enumerated, the filter drops drivers without 3D,
 * and the kept modes get their texts. The other tests take the filter and the answers alone, with
 * empty descriptions.
 */
#include <gtest/gtest.h>

#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "render/DisplayLists.h"
#include "shell/Setup.h"

namespace {

// The table comes from the display lists enumerated over the 3D device with
// the hardware filter: one entry per device, its kept modes with their texts.
TEST(SetupDevices, TableFromTheDisplayLists) {
    os::RecordingRenderDevice device;
    // A copy of the working driver with another guid and no 3D, so the missing capability is what
    // tells the filter to drop it.
    os::DriverInfo software = device.drivers[0];
    software.guid.bytes[0] = 9;
    software.description = "No 3D Driver";
    software.hardwareCaps.has3D = false;
    device.drivers.push_back(software);
    os::Services services;
    services.render = &device;
    os::ServicesScope scope(services);

    const std::vector<SetupDisplayEntry> table = EnumerateSetupDisplays(nullptr);
    // The table is read after the lists are released, so its entries must hold their own data.
    ReleaseSetupDisplayLists();
    ASSERT_EQ(table.size(), 1u);  // the driver without 3D is filtered out
    const SetupDisplayEntry& e = table[0];
    EXPECT_EQ(e.name, "Primary Display Driver / OpenGL HAL");
    EXPECT_EQ(e.driverGuid[0], 0);
    EXPECT_EQ(e.deviceGuid[0], os::kHardwareDeviceGuid.bytes[0]);
    ASSERT_FALSE(e.modes.empty());
    bool has640 = false;
    for (const SetupDisplayMode& m : e.modes) {
        EXPECT_GE(m.width, 400);
        EXPECT_LE(m.width, 1280);
        if (m.width == 640 && m.height == 480 && m.depth == 16) {
            has640 = true;
            EXPECT_EQ(m.text, "640 x 480 x 16");
        }
    }
    EXPECT_TRUE(has640);
    const SetupVideoAnswers a = AnswerVideoCaps(e.caps);
    EXPECT_TRUE(a.zBuffer && a.perspective && a.bilinear && a.mipMap && a.trilinear && a.alpha);
}

TEST(SetupDevices, NoRenderDeviceMeansNoTable) {
    os::Services services;
    os::ServicesScope scope(services);
    EXPECT_TRUE(EnumerateSetupDisplays(nullptr).empty());
}

TEST(SetupDevices, FilterNeedsHardware3D) {
    os::DriverCaps caps;
    caps.has3D = true;
    EXPECT_EQ(AcceptHardwareDevice(caps, os::DeviceDesc{}), 0);
    caps.has3D = false;
    // The refusal is the COM code E_FAIL, which is negative as a signed 32-bit result, hence the
    // cast.
    EXPECT_EQ(AcceptHardwareDevice(caps, os::DeviceDesc{}), static_cast<int32_t>(0x80004005u));
}

TEST(SetupDevices, EmptyDescriptionAnswersNothing) {
    const SetupVideoAnswers a = AnswerVideoCaps(SetupCapsFromDeviceDesc(os::DeviceDesc{}));
    EXPECT_FALSE(a.zBuffer || a.gouraud || a.perspective || a.chromaKey || a.alpha || a.bilinear || a.trilinear ||
                 a.mipMap);
}

}  // namespace
