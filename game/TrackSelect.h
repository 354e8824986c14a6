// Screen 7: the track of a single event and its settings (laps, minutes or
// start points, computer riders, event mode), the track's picture and text.
#pragma once

#include <cstdint>

struct RenderContext;
struct ProfileRecord;

constexpr uint32_t SECRET_TRACK_FIRST = 4001;
constexpr uint32_t SECRET_TRACK_LAST = 4003;

// The chosen track (0: none) and its category.
extern uint32_t SelectedTrackId;
extern uint32_t SelectedTrackCategory;

struct TrackSelectRecord {
    int32_t selected = 0;  // kept between visits
    int32_t count = 0;
};
extern TrackSelectRecord TrackSelect;

// False for a secret track the unlock bits do not open.
bool TrackAllowed(uint32_t trackId, uint32_t unlockBits);
// The current profile's unlock bits (none without a profile).
uint32_t CurrentUnlockBits();
// Draws a world's picture into the picture frame of screens 7 and 12.
void DrawTrackPicture(uint32_t trackId);

void TrackSelectEnter();
void TrackSelectUpdate(int32_t stepMs);
void TrackSelectDraw(RenderContext* context);
void TrackSelectLeave();
void InstallTrackSelectScreen();
