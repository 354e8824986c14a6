// A settings save killed at each step of its write leaves a store that loads:
// the previous record or the new one, and the key's other values with it.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ConfigRecord.h"
#include "os/ChildProcess.h"
#include "os/FileSystemKiller.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "shell/Setup.h"

namespace {

const char* kKey = "Software\\Morvex\\Trelk2000";

struct SettingsSaveKill : ::testing::Test {
    os::TempFolder tmp;
    std::string root = tmp.Path() + "store";

    void TearDown() override {
        GetSetupState().registry = nullptr;
        GetSetupState().keyPath.clear();
        Config = DefaultConfigRecord();
    }
    // Saves the record through the setup code, as the game does at its end.
    int32_t Save(os::FileSystem* files, int32_t laps) {
        os::FileRegistry registry(root, files);
        GetSetupState().registry = &registry;
        GetSetupState().keyPath = kKey;
        Config = DefaultConfigRecord();
        Config.laps = laps;
        const int32_t result = SaveConfig();
        GetSetupState().registry = nullptr;
        return result;
    }
    // What the next start reads.
    int32_t LoadedLaps() {
        os::FileRegistry registry(root);
        Config = DefaultConfigRecord();
        Config.laps = 99;
        os::RegistryValue value;
        if (registry.ReadValue(kKey, "Config", value) != os::RegistryStatus::Ok) return -1;
        ConfigRecord loaded{};
        if (!DecodeConfigRecord(value.data.data(), value.data.size(), &loaded)) return -2;
        return loaded.laps;
    }
};

TEST_F(SettingsSaveKill, ASaveKilledAtAnyStepLeavesTheNewOrThePreviousRecord) {
    os::KillingFileSystem counter(0, 64);
    ASSERT_EQ(Save(&counter, 3), 0);
    ASSERT_EQ(LoadedLaps(), 3);
    ASSERT_GT(counter.Steps(), 6);
    for (int step = 1; step <= counter.Steps() + 1; ++step) {
        SCOPED_TRACE(step);
        std::filesystem::remove_all(root);
        ASSERT_EQ(Save(nullptr, 4), 0);
        {
            os::FileRegistry registry(root);
            ASSERT_TRUE(registry.WriteValue(kKey, "HomePage", os::RegistryValue::String("https://home.example/")));
        }
        const os::ChildResult child = os::RunInChild([&] {
            os::KillingFileSystem killer(step, 64);
            return Save(&killer, 6) == 0 ? 0 : 1;
        });
        EXPECT_EQ(child.killed, step <= counter.Steps());
        const int32_t laps = LoadedLaps();
        EXPECT_TRUE(laps == 4 || laps == 6) << laps;
        if (!child.killed) {
            EXPECT_EQ(laps, 6);
        }
        os::FileRegistry registry(root);
        os::RegistryValue home;
        ASSERT_EQ(registry.ReadValue(kKey, "HomePage", home), os::RegistryStatus::Ok);
        EXPECT_EQ(home.AsString(), "https://home.example/");
        // The start after a kill loads the record and writes it back whole.
        Config = DefaultConfigRecord();
        ASSERT_TRUE(LoadConfigFromStore(&registry, kKey));
        EXPECT_EQ(Config.laps, laps);
        std::vector<std::string> keys;
        ASSERT_TRUE(registry.ListSubKeys("Software\\Morvex", keys));
        EXPECT_EQ(keys, (std::vector<std::string>{"trelk2000"}));
    }
}

}  // namespace
