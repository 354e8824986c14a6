// Hands the pickups (world/PickupProfile.h) the current profile's values and
// unlock bits and the replay panel's used flag.
#pragma once

void InstallPickupProfileCalls();
