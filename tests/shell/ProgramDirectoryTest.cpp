// The program's directory: its servers and published address from the
// settings store, the hosted game's name and most players taken from the
// settings when the game is hosted, and the calls of the game directory
// wired to it until it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "BoreaApi/ClientKit.h"
#include "base/ConfigRecord.h"
#include "net/GameDirectory.h"
#include "os/Clock.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "shell/InternetDirectory.h"
#include "shell/ProgramDirectory.h"
#include "tools/kit/DirServer.h"

namespace {

TEST(ProgramDirectory, SettingsComeFromTheStoreAndHostingPublishesTheSettingsName) {
    os::TempFolder tmp;
    os::FileRegistry registry(tmp.Path());
    // The store is still empty here, so the built-in addresses are returned. The next line shows
    // that a null registry gives them too, with the port rising by one for each server, from 27000
    // to 27002.
    EXPECT_EQ(ReadInternetDirectorySettings(&registry).servers[0], "127.0.0.1:27000");
    EXPECT_EQ(ReadInternetDirectorySettings(nullptr).servers[2], "127.0.0.1:27002");

    os::PosixSocketTable table;
    tools::DirServer server(table);
    ASSERT_TRUE(server.Start());
    // The port is asked for only after Start. All three server settings then name this one server,
    // so whichever is used leads to the same place.
    const std::string at = "127.0.0.1:" + std::to_string(server.Port());
    for (const char* name : {"DirectoryServer1", "DirectoryServer2", "DirectoryServer3"})
        ASSERT_TRUE(registry.WriteValue(DIRECTORY_SETTINGS_KEY, name, os::RegistryValue::String(at)));
    ASSERT_TRUE(registry.WriteValue(DIRECTORY_SETTINGS_KEY, "PublishAddress", os::RegistryValue::String("127.0.0.9")));
    const InternetDirectorySettings read = ReadInternetDirectorySettings(&registry);
    EXPECT_EQ(read.servers[1], at);
    EXPECT_EQ(read.publishAddress, "127.0.0.9");

    // Services and Config are global and will refer to locals of this test, so copies are kept to
    // be put back at the end.
    os::Services saved = os::GetServices();
    os::SystemClock clock;
    os::GetServices().clock = &clock;
    os::GetServices().registry = &registry;
    os::GetServices().sockets = &table;
    const ConfigRecord savedConfig = Config;
    Config = DefaultConfigRecord();
    std::snprintf(Config.sessionName, sizeof Config.sessionName, "Evening Cup");
    Config.internetPlayerLimit = 9;  // held to 4 when published

    StartProgramDirectory();
    ASSERT_NE(GameDirectoryHooks.registerHostedGame, nullptr);
    ASSERT_EQ(RegisterHostedGame("pw"), 0);
    const std::string folder = DirectoryFolderPath(DirectoryFolderNumber("Evening Cup"));
    const std::u16string path(folder.begin(), folder.end());
    // The entry must be there as soon as the registration returns. Its data may follow later,
    // which is why the loop below waits for it.
    auto entry = server.FindService(path, u"ZVeldr");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->displayName, u"Evening Cup");
    ServiceInfoRecord r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool published = false;
    // Looks every 5 ms for up to five seconds. If time runs out, the ASSERT after the loop ends
    // the test before the undecoded record is read.
    while (!published && std::chrono::steady_clock::now() < end) {
        auto e = server.FindService(path, u"ZVeldr");
        if (e && !e->dataObjects.empty()) {
            const std::string& d = e->dataObjects.begin()->GetData();
            published = DecodeServiceInfo({reinterpret_cast<const uint8_t*>(d.data()), d.size()}, r);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(published);
    EXPECT_EQ(r.maxPlayers, 4u);
    EXPECT_EQ(r.passwordFlag[0], 1);
    // The address is stored with its first part in the lowest byte: 127 is 0x7F at the bottom and
    // 9 is 0x09 at the top, which gives 0x0900007F for 127.0.0.9.
    EXPECT_EQ(r.hostAddresses[0], 0x0900007Fu);
    UpdateHostDirectoryEntry();
    StopHostDirectoryThread();
    // Ending the hosted game takes its entry away while the program's directory is still running.
    EXPECT_FALSE(server.FindService(path, u"ZVeldr").has_value());

    StopProgramDirectory();
    EXPECT_EQ(GameDirectoryHooks.registerHostedGame, nullptr);
    EXPECT_EQ(RegisterHostedGame(nullptr), 0) << "without the directory a hosted game is simply not listed";
    // With the hooks gone, listing games reports -1, whereas hosting above still returns 0.
    EXPECT_EQ(EnumerateGames([](const GameListEntry*) { return 1; }, 1), -1);

    server.Stop();
    // The kit is shut down while the services still point to the socket table, before the saved
    // ones come back and the table goes.
    EXPECT_TRUE(QELAPI::ShutdownClientKit());
    Config = savedConfig;
    os::GetServices() = saved;
}

}  // namespace
