// The network screens one step at a time: the game list's lines, store and
// search cycle, its password field and join; the host screen's slider,
// switch and fields; the lobby's players, pings, chat, options, adoption of
// the host's setup, Start and a host that has gone. Sessions run in memory:
// the screens' player talks through the default session on a transport of
// the in-memory network, the other players through sessions of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/BikeSetup.h"
#include "game/EventListScreen.h"
#include "game/GameFlow.h"
#include "game/HostGameScreen.h"
#include "game/LobbyScreen.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/NetPlayerSetup.h"
#include "game/Profile.h"
#include "game/SessionListScreen.h"
#include "net/DPlayTransport.h"
#include "net/GameDirectory.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/SessionFake.h"
#include "world/WorldList.h"

namespace {

// A clock that runs with real time plus all the time slept on it: Sleep(500) moves it on by 500 ms
// but costs about one real millisecond. Code that only polls NowMs still sees time pass. The sum
// is atomic because threads other than the test's may sleep on the same clock.
class FastClock final : public os::Clock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(os::MonotonicMs64()) + skipped_.load(); }
    void Sleep(uint32_t ms) override {
        skipped_ += ms;
        // The short real sleep lets other threads run; without it a waiting loop could use up its
        // whole timeout before they had done anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<uint32_t> skipped_{0};
};

// Polls until the predicate holds or the limit has passed in real time, not in FastClock time. The
// predicate runs at least once and may run many times, so one that calls Step moves the menu on by
// an unknown number of steps.
template <typename Pred>
bool Eventually(Pred pred, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The player counts are fixed, which is why the expected lines below end in 2/4. The id fills both
// the instance and the address, so entries with different ids differ in both.
GameListEntry Entry(const char* name, uint8_t id, int32_t password = 0, int32_t running = 0) {
    GameListEntry e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.players = 2;
    e.maxPlayers = 4;
    e.instance[0] = id;
    e.hostAddresses[0] = id;
    e.passwordRequired = password;
    e.raceRunning = running;
    return e;
}

// Another player's game on the in-memory network.
struct Peer {
    // The session keeps to its own copy of the default settings, so a test can change the global
    // Config without touching the other player. The service has to exist before the transport, and
    // the transport before the session, as each is handed a pointer to the one before.
    Peer(os::FakeSessionNetwork& net, uint32_t address) : config(DefaultConfigRecord()) {
        service = net.MakeSession(address);
        transport = std::make_unique<DPlayTransport>(service.get(), &clock);
        session = std::make_unique<NetGameSession>(transport.get(), &config);
        session->InitNetSession(0);
    }
    // Taken down in the reverse order of building: the session shuts down while its transport
    // still works and goes before it. The service and then the clock follow as members, since the
    // clock is declared first.
    ~Peer() {
        session->ShutdownNetSession();
        session.reset();
        transport.reset();
    }
    FastClock clock;
    ConfigRecord config;
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
    std::unique_ptr<NetGameSession> session;
};

struct NetworkScreens : ::testing::Test {
    ProfileRecord profile{};
    // Read when the fixture is constructed, before SetUp writes the defaults over the global; the
    // same holds for savedHooks.
    ConfigRecord savedConfig = Config;
    os::FakeSessionNetwork net;
    FastClock clock;
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
    GameDirectoryHookTable savedHooks = GameDirectoryHooks;
    // The internet half: a browse the test answers itself.
    static inline GameListCallback browseCallback;
    // Static, like the callback, so that the hook's lambda can reach it without a capture. SetUp
    // therefore has to clear both, or a count would carry over from the test before.
    static inline int browses = 0;

    void SetUp() override {
        FreeWorldList();
        ResetEventList();
        ResetMenuFramework();
        InstallRaceMenuScreens();
        Config = DefaultConfigRecord();
        InitProfile(profile);
        CurrentProfile = &profile;
        NetworkKind = 1;
        AppState = AppStateRecord{};
        service = net.MakeSession(0x0B00000A);
        transport = std::make_unique<DPlayTransport>(service.get(), &clock);
        transport->SetEnumerationWindow(20);
        SetDefaultTransport(transport.get());
        DefaultNetSession().SetTransport(transport.get());
        browseCallback = nullptr;
        browses = 0;
        // The browse only keeps the callback and returns success. The test then plays the
        // directory: it calls the callback with an entry for a found game and with null to end the
        // round.
        GameDirectoryHooks.browse = [](GameListCallback cb) {
            browseCallback = std::move(cb);
            ++browses;
            return 0;
        };
        GameDirectoryHooks.stopBrowse = [] {};
    }
    // The screen goes first, then the search and the session, all while the transport is still
    // there. The pointers to it are cleared before it is destroyed, and the globals are put back
    // last.
    void TearDown() override {
        LeaveScreen();
        StopGameEnumeration();
        ShutdownNetSession();
        DefaultNetSession().SetTransport(nullptr);
        SetDefaultTransport(nullptr);
        transport.reset();
        StopFakeNetSession();
        GameDirectoryHooks = savedHooks;
        browseCallback = nullptr;
        FreeWorldList();
        ResetEventList();
        CurrentProfile = nullptr;
        Config = savedConfig;
        NetworkKind = 0;
        AppState = AppStateRecord{};
    }
    static MenuItem& It(int32_t screen, int32_t item) { return Screens[screen].items[item]; }
    // One turn of the menu loop with 10 ms: input first, then the update of whichever screen is
    // open after it, as Esc may have changed it. 100 steps are one second of menu time.
    static void Step() {
        MenuInput(10);
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        // The activated flag has to last for one update only, or the next step would press the
        // item again. The items are read after the update, so after a change of screen it is the
        // new screen's items that are cleared.
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
    }
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    // Presses an item by setting its flag and running a single update, without MenuInput, so keys
    // still waiting are not taken. If another screen is open the assertion fails and leaves this
    // helper, but the test goes on.
    static void Press(int32_t screen, int32_t item) {
        ASSERT_EQ(CurrentScreen, &Screens[screen]);
        It(screen, item).state |= ITEM_ACTIVATED;
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
    }
    // One step for each character, since there is room for just one. Return, backspace and Esc can
    // be sent within the text as \r, \b and \x1b.
    static void Type(const std::string& text) {
        for (char c : text) {
            LastTypedChar = static_cast<uint8_t>(c);
            Step();
        }
    }
    static int32_t Current() {
        for (int32_t s = 0; s < SCREEN_COUNT; ++s)
            if (CurrentScreen == &Screens[s]) return s;
        return -1;
    }
    // The item's text is an array of C strings that ends with a null pointer. The lines are copied
    // out, so a later step can change the list without changing what a test holds. No text gives
    // no lines.
    static std::vector<std::string> Lines(int32_t screen, int32_t item) {
        std::vector<std::string> out;
        const char* const* list = static_cast<const char* const*>(It(screen, item).text);
        for (int32_t i = 0; list && list[i]; ++i) out.emplace_back(list[i]);
        return out;
    }
    static void AddTrack(uint32_t id, uint32_t category, const char* name) {
        WorldListEntry e;
        e.trackId = id;
        e.category = category;
        e.name = std::string(name) + '\0';
        e.fileName = std::string(name) + ".wld";
        AddWorldListEntry(e);
    }
};

// ---- the game list ----

TEST_F(NetworkScreens, LinesShowPasswordAndRaceLettersAndStayWithinALine) {
    // The name begins in column 4 with or without the letters in columns 0 and 2, and for these
    // short names the 2 of 2/4 stands in column 26.
    char line[SESSION_LIST_LINE_BYTES];
    FormatGameLine(Entry("Mud Run", 1, 1, 1), line);
    EXPECT_EQ(std::string(line), "P R Mud Run               2/4");
    FormatGameLine(Entry("Open", 1), line);
    EXPECT_EQ(std::string(line), "    Open                  2/4");
    GameListEntry wide = Entry("", 1);
    std::memset(wide.name, 'N', sizeof wide.name);  // no terminator at all
    // Ten digits are the most a uint32_t can print. With the name filling its whole field, this is
    // the case that strains the line buffer.
    wide.players = 4000000000u;
    wide.maxPlayers = 4000000000u;
    FormatGameLine(wide, line);
    EXPECT_EQ(std::strlen(line), 62u);
    EXPECT_EQ(std::string(line, 35), "    " + std::string(31, 'N'));
}

TEST_F(NetworkScreens, TheStoreDropsLocalDoublesHoldsItsLimitAndRefusesLateReports) {
    auto store = std::make_shared<GameListStore>();
    const GameListEntry a = Entry("A", 1), b = Entry("B", 2);
    EXPECT_EQ(SessionListAdd(store, &a, 1), 1);
    // A dropped double still returns 1. The calls that return 0 here are the null entry that ends
    // a round and those on a revoked or missing store.
    EXPECT_EQ(SessionListAdd(store, &a, 1), 1);
    EXPECT_EQ(SessionListAdd(store, &b, 1), 1);
    EXPECT_EQ(store->entries.size(), 2u) << "the same local session twice is listed once";
    EXPECT_EQ(SessionListAdd(store, &a, 0), 1);
    EXPECT_EQ(store->entries.size(), 3u) << "internet entries are not tested for doubles";
    // Three entries are in already, so 303 would be held without the limit.
    for (int i = 0; i < 300; ++i) SessionListAdd(store, &b, 0);
    EXPECT_EQ(store->entries.size(), static_cast<size_t>(SESSION_LIST_MAX_GAMES));
    store->searching = 1;
    EXPECT_EQ(SessionListAdd(store, nullptr, 0), 0);
    EXPECT_EQ(store->searching.load(), 0);
    store->revoked = true;
    // The flag is raised again so that the null entry can be seen to leave it alone once the store
    // is revoked.
    store->searching = 1;
    EXPECT_EQ(SessionListAdd(store, &a, 0), 0);
    EXPECT_EQ(SessionListAdd(store, nullptr, 0), 0);
    EXPECT_EQ(store->searching.load(), 1) << "a revoked store takes nothing";
    EXPECT_EQ(SessionListAdd(nullptr, &a, 0), 0);
}

TEST_F(NetworkScreens, TheFirstSearchStartsASecondAfterEnteringAndRefreshWaitsForTheRound) {
    NetworkKind = 2;
    GotoScreen(15);
    EXPECT_EQ(It(15, 0).labelTextId, 9);
    EXPECT_EQ(SessionList.list->searching.load(), 1);
    // 99 steps make 990 ms; the next one completes the second. The searching flag is up from the
    // moment of entering, although no browse has been made yet.
    Steps(99);
    EXPECT_EQ(browses, 0);
    Step();
    ASSERT_EQ(browses, 1);
    // Refresh while the round runs does nothing.
    Press(15, 4);
    // 1500 ms is longer than the wait before a search, so a refresh that had been taken would show
    // as a second browse.
    Steps(150);
    EXPECT_EQ(browses, 1);
    const GameListEntry a = Entry("Alpha", 1, 1, 1), b = Entry("Beta", 2);
    browseCallback(&a);
    browseCallback(&b);
    browseCallback(nullptr);
    Step();
    EXPECT_EQ(Lines(15, 5), (std::vector<std::string>{"P R Alpha                 2/4", "    Beta                  2/4"}));
    // The range is kept just under the number of lines: 1.9 cut to a whole number is 1, the index
    // of the second and last line.
    EXPECT_FLOAT_EQ(It(15, 5).range, 1.9f);
    // A refresh empties the list at once, but the new browse comes only after the waiting time.
    Press(15, 4);
    EXPECT_TRUE(Lines(15, 5).empty());
    Steps(100);
    EXPECT_EQ(browses, 2);

    // A failed directory read: text 187, and the screen offers nothing but Back.
    browseCallback(GAME_LIST_FAILED);
    // The failure arrives through the same callback as the games, with a special pointer in place
    // of an entry, and the screen acts on it in its next step.
    Step();
    EXPECT_EQ(SessionList.list->statusText.load(), TEXT_DIRECTORY_FAILED);
    EXPECT_EQ(NetworkKind, 0);
    Press(15, 2);
    EXPECT_EQ(Current(), 15);
    Press(15, 1);
    EXPECT_EQ(Current(), 0);
}

TEST_F(NetworkScreens, AReportAfterLeavingIsDroppedAndStatusTextsFollowTheFailures) {
    NetworkKind = 2;
    GotoScreen(15);
    Steps(100);
    // The copy keeps the callback of this search callable after its screen has gone, as a slow
    // directory thread would.
    GameListCallback late = browseCallback;
    ASSERT_TRUE(late);
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(Current(), 0);
    // The browse's thread reports after the screen has gone.
    const GameListEntry a = Entry("Late", 1);
    std::thread t([&] {
        for (int i = 0; i < 50; ++i) late(&a);
        late(nullptr);
    });
    t.join();
    EXPECT_EQ(SessionList.list, nullptr);

    // No search can start: 188.
    NetworkKind = 2;
    // A browse that returns a negative value has not started, so the searching flag has to drop
    // although no callback will ever end the round.
    GameDirectoryHooks.browse = [](GameListCallback) { return -1; };
    GotoScreen(15);
    Steps(100);
    EXPECT_EQ(SessionList.list->statusText.load(), TEXT_SEARCH_FAILED);
    EXPECT_EQ(SessionList.list->searching.load(), 0);
    LeaveScreen();

    // No network at all: 186.
    ShutdownNetSession();
    // A transport without a service stands for a machine with no network. The running session is
    // shut down before its transport is exchanged.
    DPlayTransport none(nullptr, &clock);
    DefaultNetSession().SetTransport(&none);
    NetworkKind = 1;
    GotoScreen(9);
    EXPECT_EQ(SessionList.list->statusText.load(), TEXT_NO_NETWORK);
    EXPECT_EQ(NetworkKind, 0);
    // Long enough for a search to start if one were going to. Join and Create are then pressed,
    // and neither may leave the screen.
    Steps(150);
    Press(9, 3);
    Press(9, 2);
    EXPECT_EQ(Current(), 9);
    LeaveScreen();
    // The local transport is about to be destroyed, while TearDown still shuts the session down,
    // so the session gets the fixture's transport back first.
    DefaultNetSession().SetTransport(transport.get());
}

TEST_F(NetworkScreens, JoinsDuringAddsReadACopyAndAnEmptyListJoinsNothing) {
    NetworkKind = 2;
    GotoScreen(15);
    Steps(100);
    Press(15, 3);
    EXPECT_EQ(Current(), 15) << "joining with an empty list does nothing";
    std::atomic<bool> stop{false};
    // The thread works on its own copy of the callback and so does not touch the shared static. It
    // adds entries without a pause while this thread draws up the list and joins from it.
    GameListCallback cb = browseCallback;
    std::thread adder([&] {
        const GameListEntry e = Entry("Busy", 9);
        while (!stop.load()) cb(&e);
    });
    for (int i = 0; i < 50; ++i) {
        Step();
        Press(15, 3);  // no host at that address: the join fails and the screen stays
        EXPECT_EQ(Current(), 15);
    }
    // The thread has to be joined on all paths, as destroying a running std::thread ends the
    // process. The loop above keeps to that: EXPECT does not return, and the assertion in Press
    // leaves only Press.
    stop = true;
    adder.join();
}

TEST_F(NetworkScreens, ThePasswordFieldShowsStarsAndOnlyForAGameThatNeedsOne) {
    NetworkKind = 2;
    GotoScreen(15);
    Steps(100);
    const GameListEntry open = Entry("Open", 1), locked = Entry("Locked", 2, 1);
    browseCallback(&open);
    browseCallback(&locked);
    browseCallback(nullptr);
    Step();
    EXPECT_NE(It(15, 8).flags & ITEM_HIDDEN, 0);
    // Down moves the choice from the open game to the locked one, and the field follows in the
    // same step.
    MenuKeyFlags[MENU_KEY_DOWN] = 1;
    Step();
    EXPECT_EQ(It(15, 8).flags & ITEM_HIDDEN, 0);
    Press(15, 8);
    EXPECT_EQ(MenuInputMode, 2);
    // 20 characters are typed and 16 are kept, "open sesame and " with its last space. The
    // underscore is the cursor and is shown only while typing.
    Type("open sesame and more");
    EXPECT_EQ(std::string(static_cast<const char*>(It(15, 8).text)), std::string(16, '*') + "_");
    Type("\r");
    EXPECT_EQ(std::string(SessionList.joinPassword), "open sesame and ");
    EXPECT_EQ(std::string(static_cast<const char*>(It(15, 8).text)), std::string(16, '*'));
    // Esc drops what was typed.
    Press(15, 8);
    Type("xyz\x1b");
    Step();
    EXPECT_EQ(std::string(SessionList.joinPassword), "open sesame and ");
    // Going back to the open game hides the field again.
    MenuKeyFlags[MENU_KEY_UP] = 1;
    Step();
    EXPECT_NE(It(15, 8).flags & ITEM_HIDDEN, 0);
    EXPECT_EQ(MenuInputMode, 1);
}

TEST_F(NetworkScreens, ALocalGameIsListedOnceAndJoinedIntoTheLobby) {
    Peer host(net, 0x0100000A);
    NetPlayerSettings hs;
    ASSERT_EQ(host.session->HostGame("Hosty", hs, "Mud Run", 4, nullptr), 0);
    NetworkKind = 1;
    GotoScreen(9);
    EXPECT_EQ(It(9, 0).labelTextId, 65);
    Steps(100);
    // The local search ends in its own time, so the test steps until the flag drops and then once
    // more to have the lines rebuilt.
    ASSERT_TRUE(Eventually([] {
        Step();
        return SessionList.list->searching.load() == 0;
    }));
    Step();
    ASSERT_EQ(Lines(9, 5).size(), 1u);
    EXPECT_EQ(Lines(9, 5)[0].substr(4, 7), "Mud Run");
    // A second round lists the same session once again, not twice.
    Press(9, 4);
    Steps(100);
    ASSERT_TRUE(Eventually([] {
        Step();
        return SessionList.list->searching.load() == 0;
    }));
    Step();
    EXPECT_EQ(Lines(9, 5).size(), 1u);
    // The name is set before Join is pressed, because joining takes the player's name along.
    std::snprintf(profile.name, sizeof profile.name, "Joiner");
    Press(9, 3);
    EXPECT_EQ(Current(), 13);
    EXPECT_EQ(GetNetSessionState(), 1);
    // Slots count from 1 and the host has the first, so the first to join is slot 2, which is row
    // 1 in the host's table below.
    EXPECT_EQ(GetLocalSlot(), 2);
    // The join reaches the host's session on its own schedule. The row is read under the table's
    // lock, which is released before the answer is returned.
    ASSERT_TRUE(Eventually([&] {
        NetPlayerInfo* t = host.session->LockPlayerTable();
        const bool in = t[1].inUse != 0;
        host.session->UnlockPlayerTable();
        return in;
    }));
}

TEST_F(NetworkScreens, ThePlayersSettingsComeFromTheProfileAndItsSetupChoice) {
    SetProfileRiderSkin(profile, 7);
    SetProfileBikeSkin(profile, 5);
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 2.7f);
    NetPlayerSettings s = BuildNetPlayerSettings(profile);
    EXPECT_EQ(s.riderSkinId, GetProfileRiderSkin(profile));
    // The comparison with the profile's own getters lets the profile settle which skin ids it
    // accepts.
    EXPECT_EQ(s.bikeSkinId, GetProfileBikeSkin(profile));
    EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE), 2.0f) << "the preset is written back whole";
    BikeSetup setup;
    ASSERT_TRUE(DecodeBikeSetup({s.setup, NET_SETUP_BYTES}, setup));
    // 2.7 is cut to preset 2, whose four values are 11, 36, 59 and 44; the first and last are
    // checked.
    EXPECT_FLOAT_EQ(setup.value1, 11.0f * BIKE_SETUP_SCALE);
    EXPECT_FLOAT_EQ(setup.value4, 44.0f * BIKE_SETUP_SCALE);
    // Engine classes at the custom value 4 edges, and the special preset.
    struct Case {
        // A fourth value of 32 gives class 0, 33 gives 1 and 66 gives 2. Preset 3 gives class 2
        // although the stored custom value is 0, which shows that custom values count only with
        // preset 4.
        int32_t preset, value4, engineClass;
    } cases[] = {{3, 0, 2}, {4, 33, 1}, {4, 32, 0}, {4, 66, 2}};
    for (const Case& c : cases) {
        SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(c.preset));
        SetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + 3, static_cast<float>(c.value4));
        BuildNetPlayerSettings(profile);
        BikeSetup out;
        EXPECT_EQ(ComputeBikeSetup(out), c.engineClass) << c.preset << " " << c.value4;
    }
}

// ---- the host screen ----

TEST_F(NetworkScreens, TheSliderHoldsEachNetworksRangeAndRepairsStoredValues) {
    // The slider shows the limit less two, since a game has at least two players. On the local
    // network 8 is shown as 6; 99 is also held to 6 and stored back as 8; 0 is shown as 0 and
    // stored back as 2. The internet stops at 4 players.
    struct Case {
        int32_t kind, stored, shown, held;
        float range;
    } cases[] = {{1, 8, 6, 8, 6.5f}, {1, 0, 0, 2, 6.5f}, {1, 99, 6, 8, 6.5f}, {2, 4, 2, 4, 2.5f},
                 {2, 8, 2, 4, 2.5f}, {2, -3, 0, 2, 2.5f}};
    for (const Case& c : cases) {
        NetworkKind = c.kind;
        (c.kind == 2 ? Config.internetPlayerLimit : Config.lanPlayerLimit) = c.stored;
        GotoScreen(10);
        EXPECT_FLOAT_EQ(It(10, 7).range, c.range);
        EXPECT_FLOAT_EQ(It(10, 7).value, static_cast<float>(c.shown)) << c.kind << " " << c.stored;
        // Entering places the slider, but the repaired limit is written to Config only by the
        // step.
        Step();
        EXPECT_EQ(c.kind == 2 ? Config.internetPlayerLimit : Config.lanPlayerLimit, c.held);
        char shown[8];
        std::snprintf(shown, sizeof shown, "%2d", c.held);
        EXPECT_STREQ(static_cast<const char*>(It(10, 7).text), shown);
    }
    NetworkKind = 1;
    GotoScreen(10);
    // The far end of the slider is 6.5, which is cut to 6 and gives 8 players, not 9.
    It(10, 7).value = 6.5f;
    Step();
    EXPECT_EQ(Config.lanPlayerLimit, 8);
}

TEST_F(NetworkScreens, TheSwitchShowsThePasswordFieldAndFieldsStoreWhatEnterFinishes) {
    NetworkKind = 1;
    Config.sessionPasswordOn = 0;
    std::snprintf(Config.sessionName, sizeof Config.sessionName, "Old");
    std::snprintf(Config.sessionPassword, sizeof Config.sessionPassword, "pw");
    GotoScreen(10);
    Step();
    EXPECT_EQ(It(10, 3).labelTextId, 197);
    EXPECT_NE(It(10, 8).flags & ITEM_HIDDEN, 0);
    Press(10, 5);
    EXPECT_EQ(Config.sessionPasswordOn, 1);
    EXPECT_EQ(It(10, 3).labelTextId, 196);
    EXPECT_EQ(It(10, 8).flags & ITEM_HIDDEN, 0);
    EXPECT_STREQ(static_cast<const char*>(It(10, 8).text), "**");
    Press(10, 4);
    EXPECT_EQ(Config.sessionPasswordOn, 0);
    Press(10, 4);

    Press(10, 6);
    EXPECT_EQ(MenuInputMode, 2);
    EXPECT_STREQ(static_cast<const char*>(It(10, 6).text), "Old_");
    // The field opens with the stored text, so three backspaces are needed to remove "Old". Of the
    // new name the first 16 characters are kept.
    Type("\b\b\bA very long session name");
    EXPECT_STREQ(static_cast<const char*>(It(10, 6).text), "A very long sess_");
    Type("\r");
    EXPECT_STREQ(Config.sessionName, "A very long sess");
    Press(10, 6);
    // Esc ends the typing without storing, so the earlier name remains.
    Type("zz\x1b");
    Step();
    EXPECT_STREQ(Config.sessionName, "A very long sess");

    Press(10, 8);
    Type("hidden");
    // Two stars for the stored "pw", six for the new letters, then the cursor. The text goes on
    // from the stored password and does not replace it.
    EXPECT_STREQ(static_cast<const char*>(It(10, 8).text), "********_");
    Type("\r");
    EXPECT_STREQ(Config.sessionPassword, "pwhidden");
    Press(10, 1);
    EXPECT_EQ(Current(), 9);
}

TEST_F(NetworkScreens, CreateHostsWithTheSettingsAndGoesToTheEventList) {
    NetworkKind = 1;
    Config.lanPlayerLimit = 5;
    Config.sessionPasswordOn = 1;
    std::snprintf(Config.sessionName, sizeof Config.sessionName, "Hosted");
    std::snprintf(Config.sessionPassword, sizeof Config.sessionPassword, "k");
    GotoScreen(9);
    Press(9, 2);
    ASSERT_EQ(Current(), 10);
    Press(10, 2);
    EXPECT_EQ(Current(), 12);
    EXPECT_EQ(GetNetSessionState(), 2);
    // A second player searches the network, so the checks are made on what the session announces
    // and not on the settings it was made from.
    Peer other(net, 0x0200000A);
    const std::vector<os::SessionListing> found = other.service->Enumerate(NET_APPLICATION_GUID, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Hosted");
    EXPECT_EQ(found[0].maxPlayers, 5u);
    EXPECT_TRUE(found[0].passwordRequired);
}

// ---- the lobby ----

TEST_F(NetworkScreens, TheLobbyPingsAtOnceAndEveryFiveSecondsAndSendsChat) {
    StartFakeNetSession(2, 100, 1);
    AddTrack(1001, 0, "MxValley");
    NetTrackId = 1001;
    Config.laps = 5;
    Config.eventMode = 1;
    GotoScreen(13);
    // Byte 1 of a message is its type. Those counted here are 24 for the race settings, 161 for a
    // ping and 13 for chat.
    auto count = [](uint8_t type) {
        int n = 0;
        for (const auto& e : FakeNetOutbox()) n += e.bytes.size() > 1 && e.bytes[1] == type;
        return n;
    };
    EXPECT_EQ(count(24), 1) << "the host's race settings on entering";
    Step();
    EXPECT_EQ(count(161), 1);
    // The first ping goes out in the first step. 499 more steps make 4990 ms, and the one after
    // them completes the five seconds.
    Steps(499);
    EXPECT_EQ(count(161), 1);
    Step();
    EXPECT_EQ(count(161), 2);
    // No language is loaded: the texts are empty, the values and names are not.
    EXPECT_EQ(Lines(13, 6)[10], " :  ");
    EXPECT_EQ(Lines(13, 6)[11], "     : 5");
    EXPECT_EQ(Lines(13, 6)[12], "    MxValley");

    // Return on an empty entry sends nothing; 40 characters keep the first 37.
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    EXPECT_EQ(count(13), 0);
    Type(std::string(40, 'c'));
    EXPECT_EQ(TextEntry.length, 37);
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    ASSERT_EQ(count(13), 1);
    for (const auto& e : FakeNetOutbox())
        if (e.bytes[1] == 13) {
            // 37 letters and the zero are 38 bytes of text; with the five bytes before them the
            // message is 43 long.
            EXPECT_EQ(e.bytes[0], 43);
            EXPECT_EQ(e.bytes[4], 38);
            EXPECT_EQ(e.guaranteed, 1);
        }
    EXPECT_EQ(TextEntry.length, 0);
    const auto chat = Lines(13, 4);
    ASSERT_EQ(chat.size(), 17u);
    // The newest line stands last, at index 16 of 17.
    EXPECT_EQ(chat[16], std::string(37, 'c'));
    Type("abc");
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(TextEntry.length, 0);
}

TEST_F(NetworkScreens, StartWaitsForATrackThenStartsTheRace) {
    StartFakeNetSession(2, 100, 1);
    NetTrackId = 0;
    GotoScreen(13);
    Step();
    Press(13, 3);
    EXPECT_EQ(AppState.loopExitFlag, 0) << "no track: Start waits";
    EXPECT_EQ(Lines(13, 6)[10], " : ????");
    AddTrack(1001, 0, "MxValley");
    // The track is set while the lobby is open, and the next press finds it without the screen
    // being entered again.
    NetTrackId = 1001;
    Press(13, 3);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_START);
    bool sent = false;
    for (const auto& e : FakeNetOutbox()) sent = sent || (e.bytes[1] == 16 && e.guaranteed);
    EXPECT_TRUE(sent);
}

TEST_F(NetworkScreens, AClientAdoptsEachPresetAndCustomValuesAndStartsOnTheHostsWord) {
    struct Case {
        float values[4];  // value 1-4
        int32_t preset;
        int32_t custom[4];
    } cases[] = {
        {{64, 48, 25, 12}, 0, {64, 48, 25, 12}},
        {{23, 41, 39, 21}, 1, {23, 41, 39, 21}},
        {{11, 36, 59, 44}, 2, {11, 36, 59, 44}},
        {{100, 100, 100, 100}, 3, {100, 100, 100, 100}},
        {{50, 40, 30, 20}, 4, {50, 40, 30, 20}},
    };
    for (const Case& c : cases) {
        StartFakeNetSession(1, 100, 2);
        // The setup holds its values in the order 4, 2, 3, 1, so the indices run 3, 1, 2, 0.
        BikeSetup s{1, c.values[3] * BIKE_SETUP_SCALE, c.values[1] * BIKE_SETUP_SCALE, c.values[2] * BIKE_SETUP_SCALE,
                    c.values[0] * BIKE_SETUP_SCALE, 1};
        NetPlayerSettings hs;
        EncodeBikeSetup(s, hs.setup);
        NetPlayerInfo* t = LockPlayerTable();
        t[0].inUse = 1;
        std::snprintf(t[0].name, sizeof t[0].name, "Hosty");
        t[0].settings = hs;
        t[0].roundTrip = 42;
        UnlockPlayerTable();
        GotoScreen(13);
        Step();
        EXPECT_EQ(BikeChoice.preset, c.preset) << c.values[0];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(BikeChoice.custom[i], c.custom[i]) << i;
        EXPECT_EQ(Lines(13, 6)[0], "Hosty               42 ms");
        EXPECT_NE(It(13, 3).flags & ITEM_HIDDEN, 0) << "a client has no Start";
        LeaveScreen();
    }
    // Values that are not numbers or out of range are held.
    StartFakeNetSession(1, 100, 2);
    uint8_t bytes[NET_SETUP_BYTES] = {};
    // From byte 4 on the floats are values 4, 2, 3 and 1. Not-a-number and -5 become 0, while 1e30
    // and infinity become 100. The bounds have to come before the change to an integer, which C++
    // leaves undefined for such floats.
    WriteF32LE(bytes + 4, std::numeric_limits<float>::quiet_NaN());
    WriteF32LE(bytes + 8, -5.0f);
    WriteF32LE(bytes + 12, 1e30f);
    WriteF32LE(bytes + 16, std::numeric_limits<float>::infinity());
    AdoptHostBikeSetup(bytes);
    EXPECT_EQ(BikeChoice.preset, 4);
    EXPECT_EQ(BikeChoice.custom[0], 100);
    EXPECT_EQ(BikeChoice.custom[1], 0);
    EXPECT_EQ(BikeChoice.custom[2], 100);
    EXPECT_EQ(BikeChoice.custom[3], 0);

    NetPlayerInfo* t = LockPlayerTable();
    t[0].inUse = 1;
    UnlockPlayerTable();
    GotoScreen(13);
    Step();
    // The flag is raised by hand in place of the host's message. The lobby clears it as it takes
    // it, so one request starts one race.
    StartRequested = 1;
    Step();
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_START);
    EXPECT_EQ(StartRequested.load(), 0);
}

TEST_F(NetworkScreens, AClientsOptionsAreHeldPublishedAndTheSecondHiddenAtZero) {
    StartFakeNetSession(1, 100, 2);
    NetPlayerInfo* t = LockPlayerTable();
    t[0].inUse = 1;
    UnlockPlayerTable();
    SetProfileOption(profile, 0, 1);
    GotoScreen(13);
    Step();
    EXPECT_EQ(It(13, 14).flags & ITEM_HIDDEN, 0);
    // Item 12 lowers the first option and item 13 raises it. It stays between 0 and 2: a second
    // press at 0 changes nothing, and three presses upwards from 0 end at 2.
    Press(13, 12);
    EXPECT_EQ(GetProfileOption(profile, 0), 0);
    EXPECT_NE(It(13, 14).flags & ITEM_HIDDEN, 0);
    EXPECT_EQ(It(13, 11).labelTextId, 79);
    Press(13, 12);
    EXPECT_EQ(GetProfileOption(profile, 0), 0);
    Press(13, 13);
    Press(13, 13);
    Press(13, 13);
    EXPECT_EQ(GetProfileOption(profile, 0), 2);
    EXPECT_EQ(It(13, 11).labelTextId, 83);
    Press(13, 16);
    EXPECT_EQ(It(13, 14).labelTextId, 121 + GetProfileOption(profile, 1));
    // Two of the six presses above met an end of the range. The lower bound leaves open whether
    // those publish as well.
    EXPECT_GE(DefaultNetSession().inMemory.published, 5);
}

TEST_F(NetworkScreens, AClientWhoseHostHasGoneShutsDownAndReturnsToTheMainMenu) {
    Peer host(net, 0x0100000A);
    NetPlayerSettings hs;
    ASSERT_EQ(host.session->HostGame("Hosty", hs, "Mud Run", 4, nullptr), 0);
    // This client has not been through a game list, so the test starts the session itself before
    // it joins by the host's address with an empty session id.
    ASSERT_EQ(InitNetSession(0), 0);
    const uint32_t at[4] = {0x0100000A, 0, 0, 0};
    ASSERT_EQ(JoinGame("Joiner", hs, os::SessionGuid{}, at, nullptr), 0);
    GotoScreen(13);
    ASSERT_TRUE(Eventually([] {
        Step();
        // The host's name has to show up first; only then does the next wait prove that the client
        // noticed the host leaving and not that it had yet to see one.
        return Lines(13, 6).size() == 20 && Lines(13, 6)[0].rfind("Hosty", 0) == 0;
    }));
    // Peer's destructor shuts this session down a second time at the end of the test.
    host.session->ShutdownNetSession();
    ASSERT_TRUE(Eventually([] {
        Step();
        return Current() == 0;
    }));
    EXPECT_EQ(GetNetSessionState(), 0);
}

}  // namespace
