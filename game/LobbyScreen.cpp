/*
 * Runs the lobby for host and clients until the race starts or the player leaves. Each update
 * sends the timed ping and checks the ways out, each of which returns at once. It then rebuilds
 * the information lines from the player table, the track id and the bike choice, and handles the
 * chat and the client's bike options. The host's Start sends a message and ends the menu loop,
 * while a client ends its own loop when it finds StartRequested set. The texts lie in Lobby.info,
 * and the menu item gets them through the pointers in Lobby.infoLines.
 */
#include "game/LobbyScreen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/BikeSetup.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/NetPlayerSetup.h"
#include "game/Profile.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "platform/LanguageText.h"
#include "world/WorldList.h"

LobbyRecord Lobby;

namespace {

// Message kinds, written as byte 1 of a message. Byte 0 is the whole length in bytes, so a message
// must stay below 256.
constexpr uint8_t kChat = 13, kStartRace = 16, kRaceSettings = 24, kPing = 161;
// Indices into Items. The option entries from kOption0 to kOption1Up must stay next to each other,
// because loops show and hide them as ranges.
constexpr int32_t kLeave = 1, kStart = 3, kChatLines = 4, kChatEntry = 5, kInfo = 6, kTracks = 9, kBike = 10,
                  kOption0 = 11, kOption0Down = 12, kOption0Up = 13, kOption1 = 14, kOption1Down = 15,
                  kOption1Up = 16;
constexpr int32_t kOption0Texts[3] = {79, 81, 83};
constexpr int32_t kOption1Texts[3] = {121, 122, 123};
// Indexed by the preset number, so BIKE_PRESET_SPECIAL must not exceed 3 unless this table grows.
constexpr int32_t kPresetTexts[4] = {74, 75, 76, 151};

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text, int32_t flags = 0) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    m.flags = flags;
    return m;
}

MenuItem Items[18] = {
    Item(22, 28, 18, 87),
    Item(5, 518, 430, 3),
    Item(5, 0, 0, 0, ITEM_HIDDEN),
    Item(5, 399, 430, 53),
    Item(29, 330, 78, 200),
    Item(28, 330, 348, 0, ITEM_SMALL_FONT),
    Item(21, 20, 78, 0),
    Item(5, 0, 0, 0, ITEM_HIDDEN),
    Item(5, 0, 0, 0, ITEM_HIDDEN),
    Item(5, 40, 430, 146),
    Item(5, 160, 430, 68),
    Item(4, 60, 352, 79),
    Item(8, 24, 354, 0),
    Item(9, 236, 356, 0),
    Item(4, 60, 394, 121),
    Item(8, 24, 396, 0),
    Item(9, 236, 398, 0),
    MenuItem{},
};

// ChatShown points into this copy, so it has to outlive the call that fills it.
ChatLines ChatCopy;
const char* ChatShown[CHAT_LINES + 1] = {};

// Session state 2 is the host; ReadPlayers treats state 1 as a client.
bool Host() { return GetNetSessionState() == 2; }

uint32_t Now() {
    os::Clock* clock = os::GetServices().clock;
    return clock ? clock->NowMs() : 0;
}

void Line(int32_t i, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(int32_t i, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Names and texts of any length end at the line's last byte.
    std::vsnprintf(Lobby.info[i], LOBBY_LINE_BYTES, format, args);
    va_end(args);
}

// A missing text becomes an empty string, because a null pointer must not be given to %s.
const char* Text(int32_t id) {
    const char* t = GetText(id);
    return t ? t : "";
}

// Four header bytes and six little-endian 32-bit values make the 28 bytes given in byte 0. Both
// ends must agree on this layout.
void SendRaceSettings() {
    uint8_t m[28] = {28, kRaceSettings, 1, 0};
    WriteU32LE(m + 4, static_cast<uint32_t>(Config.timeLimit));
    WriteU32LE(m + 8, static_cast<uint32_t>(Config.laps));
    WriteU32LE(m + 12, static_cast<uint32_t>(Config.eventMode));
    WriteU32LE(m + 16, 0);
    WriteU32LE(m + 20, 1);
    WriteU32LE(m + 24, NetTrackId.load());
    SendGameMessage(m, sizeof m, 0, 1, 0);
}

void SendPing() {
    // A slot that is not positive is sent as 0.
    const int32_t own = GetLocalSlot();
    uint8_t m[12] = {12, kPing, static_cast<uint8_t>(own > 0 ? own : 0), 0};
    WriteU32LE(m + 4, 0);
    WriteU32LE(m + 8, Now());
    SendGameMessage(m, sizeof m, 0, 0, 0);
    ++Lobby.pings;
}

// Always starts from empty text, so calling it again also clears the line.
void StartChatEntry() { StartTextEntry(&Items[kChatEntry], "", LOBBY_CHAT_MAX, 4, kChatEntry); }

void SendChat() {
    // Holding the length to 0-37 keeps the message within its 43 bytes. For "hello", n is 5: byte
    // 0 is 11, byte 4 is 6 with the closing zero counted, and the zero goes to m[10].
    const int32_t n = TextEntry.length < 0 ? 0 : TextEntry.length > LOBBY_CHAT_MAX ? LOBBY_CHAT_MAX : TextEntry.length;
    if (n == 0) return;
    const int32_t own = GetLocalSlot();
    uint8_t m[6 + LOBBY_CHAT_MAX] = {static_cast<uint8_t>(n + 6), kChat, static_cast<uint8_t>(own > 0 ? own : 0), 0,
                                     static_cast<uint8_t>(n + 1)};
    std::memcpy(m + 5, TextEntry.buffer, static_cast<size_t>(n));
    m[5 + n] = 0;
    SendGameMessage(m, static_cast<uint32_t>(n + 6), 0, 1, 0);
    // The same bytes are passed to the local message handler, so the player's own line takes the
    // path of a received one.
    OnTransportMessage(m, static_cast<uint32_t>(n + 6), own > 0 ? own : 0);
}

// Lines 0-7 from the table; the client's adoption of the host's setup on the way.
// Returns false when the host has gone.
bool ReadPlayers() {
    const int32_t own = GetLocalSlot();
    const bool client = GetNetSessionState() == 1;
    bool hostGone = false;
    NetPlayerInfo* table = LockPlayerTable();
    // The unlock is called even when no table came back, so every path pairs one lock with one
    // unlock.
    if (!table) {
        UnlockPlayerTable();
        return true;
    }
    if (client && !table[0].inUse) {
        hostGone = true;
    } else {
        // This is repeated on every update, so a later change in the host's entry is taken over
        // too.
        if (client) AdoptHostBikeSetup(table[0].settings.setup);
        for (int32_t s = 0; s < NET_PLAYERS; ++s) {
            const NetPlayerInfo& p = table[s];
            char name[NET_NAME_BYTES];
            // The name is copied and closed by force, since one that fills its whole field may
            // have no zero.
            std::memcpy(name, p.name, sizeof name);
            name[sizeof name - 1] = 0;
            // Slots count from 1 and the table from 0, hence s + 1. The player's own line is shown
            // even while its entry is not marked in use.
            if (!p.inUse && s + 1 != own)
                Lobby.info[s][0] = 0;
            else if (p.roundTrip == 0)
                Line(s, "%-16s", name);
            else
                Line(s, "%-16s  %4u ms", name, static_cast<unsigned>(p.roundTrip > 9999 ? 9999 : p.roundTrip));
        }
    }
    UnlockPlayerTable();
    // Never under the table's lock: the shutdown stops the receive thread, which takes it.
    if (hostGone) ShutdownNetSession();
    return !hostGone;
}

void RaceLines() {
    // The id is read once, so the test for 0 and the lookup work on the same value even if it
    // changes meanwhile.
    const uint32_t id = NetTrackId.load();
    const WorldListEntry* w = id != 0 ? FindWorldById(id) : nullptr;
    if (!w) {
        Line(10, "%s : ????", Text(190));
        Line(11, "    ????????");
        Line(12, "    ????????");
        return;
    }
    const int32_t mode = Config.eventMode;
    const int32_t modeText = mode == 2 ? 148 : mode == 1 ? 47 : 46;
    Line(10, "%s : %s %s", Text(190), Text(modeText), HostRaceRunning.load() ? Text(192) : "");
    // The second line gives what limits the event: the number of races in mode 2, otherwise the
    // time for a world of category 2 and the laps for the others.
    if (mode == 2)
        Line(11, "    %s : %d", Text(191), static_cast<int>(Config.raceCount));
    else if (w->category == 2)
        Line(11, "    %s : %d", Text(116), static_cast<int>(Config.timeLimit));
    else
        Line(11, "    %s : %d", Text(44), static_cast<int>(Config.laps));
    Line(12, "    %s", WorldTextInLanguage(w->name, GetLanguage()));
}

void BikeLines() {
    const int32_t preset = BikeChoice.preset;
    if (preset >= 0 && preset <= BIKE_PRESET_SPECIAL) {
        Line(14, "%s : %s", Text(189), Text(kPresetTexts[preset]));
        for (int32_t i = 15; i <= 18; ++i) Lobby.info[i][0] = 0;
        return;
    }
    Line(14, "%s", Text(189));
    for (int32_t i = 0; i < 4; ++i) Line(15 + i, "%-14s : %3d", Text(69 + i), static_cast<int>(BikeChoice.custom[i]));
}

void ShowChat() {
    CopyChatLines(&ChatCopy);
    for (int32_t i = 0; i < CHAT_LINES; ++i) {
        ChatCopy.lines[i][CHAT_LINE_BYTES - 1] = 0;
        ChatShown[i] = ChatCopy.lines[i];
    }
    ChatShown[CHAT_LINES] = nullptr;
    Items[kChatLines].text = ChatShown;
    Items[kChatEntry].text = TextEntry.buffer;
}

// The result is held to 0-2, so it can index the three-entry text tables: a stored 5 becomes 2,
// and a press down at 0 stays 0. A press is reported even when the value cannot move.
int32_t Step(int32_t value, const MenuItem& down, const MenuItem& up, bool* pressed) {
    if (Activated(down)) --value, *pressed = true;
    if (Activated(up)) ++value, *pressed = true;
    return value < 0 ? 0 : value > 2 ? 2 : value;
}

}  // namespace

void LobbyEnter() {
    // Starting from 0 makes the first update with a positive step send a ping at once.
    Lobby.pingCountdown = 0;
    const bool host = Host();
    ShowItem(Items[kStart], host);
    ShowItem(Items[kTracks], host);
    ShowItem(Items[kBike], host);
    for (int32_t i = kOption0; i <= kOption1Up; ++i) ShowItem(Items[i], !host);
    if (host && CurrentProfile) FillBikeChoiceFromProfile(*CurrentProfile);
    std::memset(Lobby.info, 0, sizeof Lobby.info);
    for (int32_t i = 0; i < LOBBY_INFO_LINES; ++i) Lobby.infoLines[i] = Lobby.info[i];
    Lobby.infoLines[LOBBY_INFO_LINES] = nullptr;
    Items[kInfo].text = Lobby.infoLines;
    if (host) SendRaceSettings();
    StartChatEntry();
    ShowChat();
}

void LobbyUpdate(int32_t stepMs) {
    Lobby.pingCountdown -= stepMs;
    if (Lobby.pingCountdown < 0) {
        // Adding the interval instead of setting it keeps the overshoot, so the pings do not
        // drift: -16 becomes 4984.
        Lobby.pingCountdown += LOBBY_PING_MS;
        SendPing();
    }
    if (GetLocalSlot() == 0) {
        RestartMenuSound(MenuSounds.back);
        GotoScreen(0);
        return;
    }
    const bool host = Host();
    if (host && Activated(Items[kTracks])) {
        GotoScreen(12);
        return;
    }
    if (host && Activated(Items[kBike])) {
        GotoScreen(11);
        return;
    }
    // The session is not closed here; MainMenuEnter does that when screen 0 is entered.
    if (Activated(Items[kLeave])) {
        RestartMenuSound(MenuSounds.back);
        GotoScreen(0);
        return;
    }
    if (host && Activated(Items[kStart])) {
        // A race needs a track: without one Start waits.
        const uint32_t id = NetTrackId.load();
        if (id != 0 && FindWorldById(id)) {
            // The reset comes before the message, so it cannot wipe anything that arrives after
            // the start.
            ResetRaceNetState();
            const uint8_t m[4] = {4, kStartRace, 1, 0};
            SendGameMessage(m, sizeof m, 0, 1, 0);
            RequestLoopExit(LOOP_EXIT_START);
            return;
        }
    }
    // The exchange reads and clears the request in one step, so one request starts one race.
    if (!host && StartRequested.exchange(0)) {
        ResetRaceNetState();
        RequestLoopExit(LOOP_EXIT_START);
        return;
    }
    ReadPlayers();
    RaceLines();
    BikeLines();

    // Esc only empties the chat line here; it does not leave the lobby.
    if (MenuKeyFlags[MENU_KEY_ESC]) {
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        StartChatEntry();
    }
    if (MenuKeyFlags[MENU_KEY_RETURN]) {
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        // The text must be sent before the entry is restarted, since both use TextEntry.
        SendChat();
        StartChatEntry();
    }
    ShowChat();

    if (!host && CurrentProfile) {
        bool pressed = false;
        const int32_t o0 = Step(GetProfileOption(*CurrentProfile, 0), Items[kOption0Down], Items[kOption0Up], &pressed);
        SetProfileOption(*CurrentProfile, 0, o0);
        Items[kOption0].labelTextId = kOption0Texts[o0];
        // The second option is shown only while the first is not 0. When hidden, its stored value
        // is left alone.
        const bool second = o0 != 0;
        for (int32_t i = kOption1; i <= kOption1Up; ++i) ShowItem(Items[i], second);
        if (second) {
            const int32_t o1 =
                Step(GetProfileOption(*CurrentProfile, 1), Items[kOption1Down], Items[kOption1Up], &pressed);
            SetProfileOption(*CurrentProfile, 1, o1);
            Items[kOption1].labelTextId = kOption1Texts[o1];
        }
        // The options are written to the profile on every update, but sent to the session only
        // after a press.
        if (pressed) PublishPlayerSettings(CurrentNetPlayerSettings(*CurrentProfile));
    }
}

// Input mode 1 is restored because the chat entry is still open when the screen is left.
void LobbyLeave() {
    Items[kInfo].text = nullptr;
    MenuInputMode = 1;
}

void InstallLobbyScreen() {
    Screens[13].items = Items;
    Screens[13].update = LobbyUpdate;
    Screens[13].draw = nullptr;
    Screens[13].enter = LobbyEnter;
    Screens[13].leave = LobbyLeave;
}
