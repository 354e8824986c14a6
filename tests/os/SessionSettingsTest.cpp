// The session's ports and addresses come from the settings store; anything
// missing, of the wrong kind or out of range keeps its default.
#include "os/SessionSettings.h"

#include "os/PathsTempFolder.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

TEST(SessionSettings, DefaultsUnlessTheStoreSaysOtherwise) {
    os::TempFolder tmp;
    os::FileRegistry reg(tmp.Path() + "registry");
    // The store is new and empty here, so every value read is a default. A null store gives the
    // default game port too.
    os::SessionNetSettings s = os::ReadSessionNetSettings(&reg);
    EXPECT_EQ(s.gamePort, 27910);
    EXPECT_EQ(s.discoveryPort, 27911);
    EXPECT_EQ(s.bindAddress, 0u);
    EXPECT_TRUE(s.discoveryTargets.empty());
    EXPECT_EQ(os::ReadSessionNetSettings(nullptr).gamePort, 27910);

    reg.WriteValue(os::SESSION_SETTINGS_KEY, "GamePort", os::RegistryValue::Number(31000));
    // 70000 is above 65535. It must be dropped, not cut to 16 bits, which would give 4464. The
    // valid game port beside it still counts.
    reg.WriteValue(os::SESSION_SETTINGS_KEY, "DiscoveryPort", os::RegistryValue::Number(70000));  // no such port
    reg.WriteValue(os::SESSION_SETTINGS_KEY, "BindAddress", os::RegistryValue::String("127.0.0.5"));
    reg.WriteValue(os::SESSION_SETTINGS_KEY, "DiscoveryTarget", os::RegistryValue::String("not an address"));
    s = os::ReadSessionNetSettings(&reg);
    EXPECT_EQ(s.gamePort, 31000);
    EXPECT_EQ(s.discoveryPort, 27911);
    uint32_t five = 0;
    // Parsing the same text gives the expected value without assuming a byte order.
    ASSERT_TRUE(os::ParseIpv4("127.0.0.5", &five));
    EXPECT_EQ(s.bindAddress, five);
    EXPECT_TRUE(s.discoveryTargets.empty());

    // The number is in range, so only its kind can rule it out. The result is the default 27910,
    // not the 31000 read before: each read starts afresh.
    reg.WriteValue(os::SESSION_SETTINGS_KEY, "GamePort", os::RegistryValue::String("31001"));
    reg.WriteValue(os::SESSION_SETTINGS_KEY, "DiscoveryTarget", os::RegistryValue::String("127.0.0.1"));
    s = os::ReadSessionNetSettings(&reg);
    EXPECT_EQ(s.gamePort, 27910) << "a port is a number";
    ASSERT_EQ(s.discoveryTargets.size(), 1u);
}
