/*
 * Runs display enumeration and selection against a recording render device whose drivers, modes
 * and desktop depth the tests set by hand. Small builder functions make the driver, device and
 * mode descriptions, the fixture installs the device as the render service, and Enumerate hands it
 * a driver list before calling the code under test. Results are then read from the driver list or
 * from the current selection, so an enumeration has to come before any selection call. List and
 * selection are global state: a new enumeration replaces them, and the fixture's destructor frees
 * them after each test.
 */
#include "render/DisplayLists.h"

#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The tag tells these GUIDs apart. The fixed last byte keeps even tag 0 different from the empty
// GUID, which the tests give to the primary driver.
os::Guid GuidOf(uint8_t tag) {
    os::Guid g;
    g.bytes[0] = tag;
    g.bytes[15] = 0x5A;
    return g;
}

// Hardware and software descriptions both carry the filled flag. The filter test compares the
// whole flags word, so it expects the filled bit alone for software and both bits for hardware.
os::DeviceDesc Desc(bool hardware, uint32_t depths, uint32_t colourModel = os::kColourModelRgb) {
    os::DeviceDesc d;
    d.flags = os::kDeviceDescFilled | (hardware ? os::kDeviceDescHardware : 0);
    d.colourModel = colourModel;
    d.renderDepths = depths;
    return d;
}

// The software description is filled in for hardware devices too. Such a device therefore offers
// two descriptions, and the enumeration has to choose the hardware one;
// FilterSeesDriverCapsAndTheChosenDescription depends on this.
os::DeviceInfo Device(const os::Guid& guid, const char* name, bool hardware, uint32_t depths = os::kDepth16 | os::kDepth32) {
    os::DeviceInfo info;
    info.guid = guid;
    info.name = name;
    info.description = name;
    if (hardware) info.hardware = Desc(true, depths);
    info.software = Desc(false, depths);
    return info;
}

// Each triple is width, height and bits per pixel. The order is kept, and it matters: when no
// preferred mode exists, the selection falls back to the first mode that was kept.
std::vector<os::DisplayModeDesc> Modes(std::initializer_list<std::array<uint32_t, 3>> list) {
    std::vector<os::DisplayModeDesc> out;
    for (const auto& m : list) out.push_back({m[0], m[1], 0, m[2]});
    return out;
}

// An empty guid makes this the primary driver, whose record ends up with a null guidPtr. The modes
// belong to the driver; which of them a device keeps depends on that device's render depths.
os::DriverInfo Driver(const os::Guid& guid, std::vector<os::DeviceInfo> devices,
                      std::vector<os::DisplayModeDesc> modes, bool windowed = true) {
    os::DriverInfo d;
    d.guid = guid;
    d.description = "Driver";
    d.name = "drv";
    d.hardwareCaps = {true, windowed};
    d.devices = std::move(devices);
    d.modes = std::move(modes);
    return d;
}

// Holds the fake device and the installed services for one test. The order of the members is part
// of how it works, see scope_.
class DisplayListsTest : public ::testing::Test {
protected:
    DisplayListsTest() : scope_(MakeServices()) {}
    // The body of the destructor runs before the members are destroyed, so the lists are freed
    // while the services and the device still exist.
    ~DisplayListsTest() override { FreeDisplayDeviceLists(); }

    // Called from the initialiser of scope_. It may take the address of dev because dev is
    // declared earlier and is already constructed by then.
    os::Services MakeServices() {
        os::Services s;
        s.render = &dev;
        return s;
    }

    // Replaces the drivers the fake device reports, then enumerates and passes the status on.
    // Tests that want the device's own default driver call EnumerateDisplayDevices directly
    // instead.
    int32_t Enumerate(std::vector<os::DriverInfo> drivers, DisplayDeviceFilter filter = nullptr) {
        dev.drivers = std::move(drivers);
        return EnumerateDisplayDevices(filter);
    }

    os::RecordingRenderDevice dev;
    // Has 640 x 480 x 16, the preferred mode, but not in first place, and has no 24-bit mode. A
    // device that renders only to 24 bits therefore keeps none of these modes.
    const std::vector<os::DisplayModeDesc> kStandard =
        Modes({{512, 384, 16}, {640, 480, 16}, {640, 480, 32}, {800, 600, 16}, {800, 600, 32}});
    const os::Guid kHw = GuidOf(1), kSw = GuidOf(2), kSecondary = GuidOf(3);

private:
    // Has to stay the last member: it is then constructed after dev, whose address it is given,
    // and destroyed before it. Moved above dev, it would be built while dev does not exist yet.
    os::ServicesScope scope_;
};

// Needs no fixture, since the answer depends on the mode and the description alone. The rows pin
// the limits from both sides: 400 x 300 is the smallest size kept and 1280 x 1024 the largest,
// with an aspect from 1.2 to 1.4 inclusive. 1600 x 1200 has a good aspect of 1.33 and fails by
// size only, while 705 x 500 has a good size and fails by its aspect of 1.41.
TEST(DisplayModeFitsTest, SizeAspectAndDepthTable) {
    // Renders to 16 bits only, so a row that fails with this description and passes with the other
    // one fails because of the depth.
    const os::DeviceDesc d16 = Desc(true, os::kDepth16);
    const os::DeviceDesc all = Desc(true, os::kDepth16 | os::kDepth24 | os::kDepth32);
    struct Case {
        uint32_t w, h, bits;
        const os::DeviceDesc* desc;
        bool kept;
    } cases[] = {
        {1280, 720, 16, &all, false},   // aspect 1.78
        {720, 480, 16, &all, false},    // 1.5
        {1280, 1024, 16, &all, true},   // 1.25
        {1152, 864, 16, &all, true},
        {400, 300, 16, &all, true},
        {1600, 1200, 16, &all, false},  // too wide
        {399, 300, 16, &all, false},
        {400, 299, 16, &all, false},
        {1280, 1025, 16, &all, false},
        {480, 400, 16, &all, true},     // exactly 1.2
        {700, 500, 16, &all, true},     // exactly 1.4
        {705, 500, 16, &all, false},
        {640, 480, 8, &all, false},     // 8-bit never
        {640, 480, 32, &d16, false},    // needs the 32-bit render depth
        {640, 480, 24, &d16, false},
        {640, 480, 24, &all, true},
        {640, 480, 15, &d16, true},     // other depths pass the depth test
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayModeFits({c.w, c.h, 0, c.bits}, *c.desc), c.kept) << c.w << "x" << c.h << "x" << c.bits;
    }
}

TEST_F(DisplayListsTest, EnumerationBuildsTheListsWithTextsAndSelectedModes) {
    // The preferred 640 x 480 x 16 comes last, so choosing it proves a search and not just the
    // first entry. 1280 x 720 is in the middle to show that a dropped mode leaves the others
    // linked in their order. The device name has 50 characters, to force the cut to 39.
    os::DriverInfo primary = Driver({}, {Device(kHw, "A device name that is much longer than thirty-nine", true)},
                                    Modes({{800, 600, 16}, {1280, 720, 16}, {640, 480, 32}, {640, 480, 16}}));
    primary.description = "Primary";
    ASSERT_EQ(Enumerate({primary}), 0);
    DisplayDriverRecord* drv = GetDisplayDriverList();
    ASSERT_NE(drv, nullptr);
    // The primary driver is marked by a null pointer, not by a pointer to an empty GUID.
    // SelectDisplayDevice accepts either form for it.
    EXPECT_EQ(drv->guidPtr, nullptr);
    EXPECT_STREQ(drv->description, "Primary");
    ASSERT_NE(drv->devices, nullptr);
    DisplayDeviceRecord* d = drv->devices;
    EXPECT_EQ(std::strlen(d->name), 39u);
    // The pointer leads into the record itself, so a plain copy of a record would still point at
    // the GUID of the old one.
    EXPECT_EQ(d->guidPtr, &d->guid);
    EXPECT_EQ(d->hardware, 1);
    std::vector<std::string> texts;
    for (DisplayModeRecord* m = d->modes; m != nullptr; m = m->next) texts.push_back(m->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"800 x 600 x 16", "640 x 480 x 32", "640 x 480 x 16"}));
    ASSERT_NE(d->selectedMode, nullptr);
    EXPECT_STREQ(d->selectedMode->text, "640 x 480 x 16");  // even though others came first
    EXPECT_EQ(drv->selectedDevice, d);
    EXPECT_EQ(drv->next, nullptr);

    // Without 640 x 480 x 16 the first kept mode is selected.
    ASSERT_EQ(Enumerate({Driver({}, {Device(kHw, "hw", true)}, Modes({{1280, 720, 16}, {1024, 768, 32}, {800, 600, 16}}))}),
              0);
    // 1280 x 720 comes first in the driver's list but has an aspect of 1.78 and is dropped. The
    // next one is taken although it has 32 bits and a 16-bit mode follows.
    EXPECT_STREQ(GetDisplayDriverList()->devices->selectedMode->text, "1024 x 768 x 32");
    EXPECT_EQ(GetDisplayDriverList()->next, nullptr);  // a second enumeration replaces the lists
}

// Each row enumerates one driver and then selects again with the row's flags. Flag 1 rules out
// hardware devices, 2 rules out a window, and 3 rules out both; the DISPLAYSELECT_ values ask for
// a particular kind of device instead.
TEST_F(DisplayListsTest, DefaultSelectionPasses) {
    struct Case {
        const char* name;
        std::vector<os::DeviceInfo> devices;
        uint32_t desktopBits;
        bool driverWindowed;
        uint32_t flags;
        int32_t status;
        const char* chosen;  // device name, or null
        int32_t windowed;
    };
    // Where two devices are present, the unwanted one often comes first, so that list order alone
    // would give the wrong answer. In the second row the device renders to 16 bits only while the
    // desktop has 32: a window has to share the desktop's depth, so the same device is chosen with
    // windowed 0.
    const std::vector<Case> cases = {
        {"hardware in a window", {Device(kSw, "sw", false), Device(kHw, "hw", true)}, 16, true, 0, 0, "hw", 1},
        {"desktop depth the device lacks: full screen", {Device(kHw, "hw", true, os::kDepth16)}, 32, true, 0, 0,
         "hw", 0},
        {"driver cannot render in a window", {Device(kHw, "hw", true)}, 16, false, 0, 0, "hw", 0},
        {"no hardware: software in a window", {Device(kHw, "hw", true), Device(kSw, "sw", false)}, 16, true, 1, 0,
         "sw", 1},
        {"no window: hardware full screen", {Device(kSw, "sw", false), Device(kHw, "hw", true)}, 16, true, 2, 0,
         "hw", 0},
        {"neither: software full screen", {Device(kHw, "hw", true), Device(kSw, "sw", false)}, 16, true, 3, 0, "sw",
         0},
        {"only hardware, no hardware allowed", {Device(kHw, "hw", true)}, 16, true, 1, DISPLAYLIST_E_NONEFITS,
         nullptr, 0},
        {"no device at all", {}, 16, true, 0, DISPLAYLIST_E_NODEVICE, nullptr, 0},
        {"the null device is not a device", {Device(os::kNullDeviceGuid, "null", true)}, 16, true, 0,
         DISPLAYLIST_E_NODEVICE, nullptr, 0},
        {"special: software RGB", {Device(kHw, "hw", true), Device(os::kRgbDeviceGuid, "rgb", false)}, 16, true,
         DISPLAYSELECT_RGB, 0, "rgb", 0},
        {"special: reference", {Device(os::kReferenceDeviceGuid, "ref", false), Device(kHw, "hw", true)}, 16, true,
         DISPLAYSELECT_REFERENCE, 0, "ref", 0},
        {"special: another device on the first driver",
         {Device(os::kRgbDeviceGuid, "rgb", false), Device(kHw, "hw", true)}, 16, true, DISPLAYSELECT_FIRST_DRIVER, 0,
         "hw", 0},
        {"special: none on a later driver", {Device(kHw, "hw", true)}, 16, true, DISPLAYSELECT_LATER_DRIVER,
         DISPLAYLIST_E_NOSPECIAL, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the enumeration, because enumerating already makes a default selection, and
        // that depends on the desktop depth.
        dev.desktopMode.bitsPerPixel = c.desktopBits;
        // Enumeration fails only in the rows without a real device. The row that has only hardware
        // but forbids it still enumerates with 0, since the row's flags first come into play in
        // the selection call below.
        ASSERT_EQ(Enumerate({Driver({}, c.devices, kStandard, c.driverWindowed)}), c.devices.empty() ||
                                                                                       c.devices[0].guid == os::kNullDeviceGuid
                                                                                   ? DISPLAYLIST_E_NODEVICE
                                                                                   : 0);
        EXPECT_EQ(SelectDefaultDisplayDevice(c.flags), c.status);
        if (c.chosen == nullptr) continue;
        DisplayDriverRecord* drv = nullptr;
        DisplayDeviceRecord* d = nullptr;
        ASSERT_EQ(GetSelectedDisplayDevice(&drv, &d), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, c.chosen);
        // In rows with flags at or above DISPLAYSELECT_RGB the last column is only a filler and is
        // not compared.
        if (c.flags < DISPLAYSELECT_RGB) {
            EXPECT_EQ(d->windowed, c.windowed);
        }
    }
}

TEST_F(DisplayListsTest, ReferenceRasteriserWithoutModesGivesItsOwnCode) {
    // The reference rasteriser renders only to 24 bits, which no mode offers.
    dev.desktopMode.bitsPerPixel = 16;
    // The five standard modes have 16 or 32 bits, so the depth test drops all of them and the
    // device is left without a mode.
    EXPECT_EQ(Enumerate({Driver({}, {Device(os::kReferenceDeviceGuid, "ref", false, os::kDepth24)}, kStandard)}),
              DISPLAYLIST_E_NONEFITS_REF);
    EXPECT_EQ(GetDisplayDriverList(), nullptr);  // a driver without devices is not listed
    DisplayDriverRecord* drv = reinterpret_cast<DisplayDriverRecord*>(1);
    // Either out pointer may be null. With no device listed there is no selection to return.
    EXPECT_EQ(GetSelectedDisplayDevice(&drv, nullptr), DISPLAYLIST_E_NODEVICE);
    // Filtered out, it does not count as seen.
    auto rejectAll = [](const os::DriverCaps&, const os::DeviceDesc&) -> int32_t { return -1; };
    // This time the device has the default 16 and 32-bit depths and would keep modes, so the
    // filter's negative result is the only reason it is dropped. The status is then the general
    // code, not the one for the reference rasteriser.
    EXPECT_EQ(Enumerate({Driver({}, {Device(os::kReferenceDeviceGuid, "ref", false)}, kStandard)}, rejectAll),
              DISPLAYLIST_E_NONEFITS);
}

TEST_F(DisplayListsTest, FilterSeesDriverCapsAndTheChosenDescription) {
    // Static so that the lambda can reach it without a capture, which keeps the lambda convertible
    // to a plain function pointer. It outlives the test, so it is cleared first in case the test
    // is repeated in one process.
    static std::vector<uint32_t> seenFlags;
    seenFlags.clear();
    // A result of 0 keeps the device and a negative one drops it.
    auto hardwareOnly = [](const os::DriverCaps& caps, const os::DeviceDesc& desc) -> int32_t {
        seenFlags.push_back(desc.flags);
        return caps.has3D && (desc.flags & os::kDeviceDescHardware) != 0 ? 0 : -1;
    };
    ASSERT_EQ(Enumerate({Driver({}, {Device(kSw, "sw", false), Device(kHw, "hw", true)}, kStandard)}, hardwareOnly), 0);
    // One call for each device, in the order the driver gives them. The hardware device also has a
    // software description, but the filter is not called for that one.
    EXPECT_EQ(seenFlags, (std::vector<uint32_t>{os::kDeviceDescFilled, os::kDeviceDescFilled | os::kDeviceDescHardware}));
    DisplayDriverRecord* drv = GetDisplayDriverList();
    ASSERT_NE(drv, nullptr);
    ASSERT_NE(drv->devices, nullptr);
    EXPECT_STREQ(drv->devices->name, "hw");
    EXPECT_EQ(drv->devices->next, nullptr);
}

TEST_F(DisplayListsTest, SecondaryDriversTakeOnlyHardwareAndPrimaryStaysCurrent) {
    // The secondary driver is put first to show that the list keeps the order of enumeration. Its
    // software device is dropped although its modes fit, while the primary driver may list a
    // software device.
    ASSERT_EQ(Enumerate({Driver(kSecondary, {Device(kSw, "sw2", false), Device(kHw, "hw2", true)}, kStandard),
                         Driver({}, {Device(kSw, "sw", false)}, kStandard)}),
              0);
    DisplayDriverRecord* first = GetDisplayDriverList();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->guidPtr, nullptr);
    EXPECT_STREQ(first->devices->name, "hw2");
    EXPECT_EQ(first->devices->next, nullptr);
    ASSERT_NE(first->next, nullptr);
    // The default selection prefers hardware in a window: the secondary's device.
    DisplayDriverRecord* drv = nullptr;
    // The primary driver offers only software here, so a selection that simply took the primary
    // would fail this check.
    ASSERT_EQ(GetSelectedDisplayDevice(&drv, nullptr), 0);
    EXPECT_EQ(drv, first);
}

TEST_F(DisplayListsTest, SoftwareDeviceWithoutModesIsNeverSelected) {
    // A software RGB device that keeps no mode must not stay the driver's choice.
    ASSERT_EQ(Enumerate({Driver({}, {Device(kSw, "sw", false, os::kDepth24), Device(kHw, "hw", true)}, kStandard)}), 0);
    // The software device comes first but renders to 24 bits only, so it keeps none of the
    // standard modes. Without a check for modes it would remain the choice merely by being first.
    DisplayDriverRecord* drv = GetDisplayDriverList();
    ASSERT_NE(drv, nullptr);
    ASSERT_NE(drv->selectedDevice, nullptr);
    EXPECT_STREQ(drv->selectedDevice->name, "hw");
}

TEST_F(DisplayListsTest, SelectByGuidPicksTheModeWithFallbacks) {
    const os::Guid drvZero{};
    // The hardware device keeps all four modes, the software one only the two with 32 bits. The
    // 32-bit modes come first, so the rows that expect 16 bits show that depth is preferred over
    // position.
    ASSERT_EQ(Enumerate({Driver({}, {Device(kHw, "hw", true), Device(kSw, "sw32", false, os::kDepth32)},
                                Modes({{800, 600, 32}, {640, 480, 32}, {800, 600, 16}, {640, 480, 16}}))}),
              0);
    // A row with a null mode expects a failure: status 1 stands for a driver or a device that is
    // not in the lists. Size and depth are tried together first. 1024 x 768 on the hardware device
    // has no match, so the first 16-bit mode, 800 x 600, is taken even though an 800 x 600 x 32
    // stands before it.
    struct Case {
        const os::Guid* driver;
        os::Guid device;
        int32_t w, h;
        int32_t status;
        const char* mode;
    } cases[] = {
        {nullptr, kHw, 640, 480, 0, "640 x 480 x 16"},
        {&drvZero, kHw, 800, 600, 0, "800 x 600 x 16"},
        {nullptr, kHw, 1024, 768, 0, "800 x 600 x 16"},   // no such size: first 16-bit mode
        {nullptr, kSw, 640, 480, 0, "640 x 480 x 32"},    // no 16-bit mode: that size at any depth
        {nullptr, kSw, 1024, 768, 0, "800 x 600 x 32"},   // else the first mode
        {nullptr, GuidOf(9), 640, 480, 1, nullptr},
        {&kSecondary, kHw, 640, 480, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " status " << c.status);
        ASSERT_EQ(SelectDisplayDevice(c.driver, &c.device, c.w, c.h), c.status);
        if (c.mode == nullptr) continue;
        DisplayDeviceRecord* d = nullptr;
        ASSERT_EQ(GetSelectedDisplayDevice(nullptr, &d), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->guid, c.device);
        ASSERT_NE(d->selectedMode, nullptr);
        EXPECT_STREQ(d->selectedMode->text, c.mode);
    }
    // A missing device GUID is answered with the same status as an unknown one.
    EXPECT_EQ(SelectDisplayDevice(nullptr, nullptr, 640, 480), 1);
}

// The library can be missing in two ways, and both give the same code: the render device reports
// it absent, or the services hold no render device at all.
TEST_F(DisplayListsTest, NoDisplayLibrary) {
    dev.libraryPresent = false;
    EXPECT_EQ(Enumerate({Driver({}, {Device(kHw, "hw", true)}, kStandard)}), DISPLAYLIST_E_NOLIBRARY);
    os::ServicesScope none{os::Services{}};
    EXPECT_EQ(EnumerateDisplayDevices(nullptr), DISPLAYLIST_E_NOLIBRARY);
}

TEST_F(DisplayListsTest, TheDefaultDeviceListsItsOwnModes) {
    // Calls the function directly, so the driver, device and modes are the ones the fake device
    // starts with.
    ASSERT_EQ(EnumerateDisplayDevices(nullptr), 0);
    DisplayDriverRecord* drv = nullptr;
    DisplayDeviceRecord* d = nullptr;
    ASSERT_EQ(GetSelectedDisplayDevice(&drv, &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->guid, os::kHardwareDeviceGuid);
    EXPECT_EQ(d->windowed, 1);
    ASSERT_NE(d->selectedMode, nullptr);
    EXPECT_STREQ(d->selectedMode->text, "640 x 480 x 16");
    int count = 0;
    for (DisplayModeRecord* m = d->modes; m != nullptr; m = m->next) ++count;
    EXPECT_EQ(count, 16);  // eight sizes from 400x300 to 1280x1024 at 16 and 32 bits
    // Freeing drops the selection along with the lists; otherwise it would point into freed
    // records. The destructor frees once more afterwards, so a second call on empty lists has to
    // be harmless.
    FreeDisplayDeviceLists();
    EXPECT_EQ(GetDisplayDriverList(), nullptr);
    EXPECT_EQ(GetSelectedDisplayDevice(nullptr, nullptr), DISPLAYLIST_E_NODEVICE);
}

}  // namespace
