// Screen 12: the ordered events of a championship or of a network game, built
// from the tracks still spare, with the laps, minutes, computer riders and,
// in network play, the event mode.
#pragma once

#include <cstdint>

struct RenderContext;

// World-list indices. The spare tracks stay in ascending order; the first
// EventListTotal - EventCount of them are valid.
extern int32_t* EventList;
extern int32_t EventCount;
extern int32_t* SpareTrackList;
// The spare tracks' count, kept at EventListTotal - EventCount.
extern int32_t SpareTrackCount;
// The tracks that may be chosen.
extern int32_t EventListTotal;
constexpr int32_t CHAMPIONSHIP_MIN_EVENTS = 5;

struct EventListStateRecord {
    int32_t capacity = 0;     // entries of each array
    int64_t builtUnlock = -1; // the unlock bits of the last build
    int32_t focus = 0;        // 0 the spare list, 1 the chosen list
    int32_t settingsChanged = 0;
};
extern EventListStateRecord EventListState;

// A draw of the runtime generator less 16383: about half say less.
int CompareRandom(const void* a, const void* b);
// Puts the events into a random order.
void ShuffleEvents();
void BuildSpareTrackList();

void EventListEnter();
void EventListUpdate(int32_t stepMs);
void EventListDraw(RenderContext* context);
void EventListLeave();
void InstallEventListScreen();
// Frees the lists (the next visit builds them again).
void ResetEventList();
