// What the player tells the other players of a session about his ride,
// built from the profile before a host, a join or a change in the lobby.
#pragma once

#include "net/NetSession.h"

#include <cstdint>

struct ProfileRecord;

// Skins from the profile; BikeChoice reloaded from it (its preset written back
// as the setup choice) and its setup computed into the settings.
NetPlayerSettings BuildNetPlayerSettings(ProfileRecord& profile);
// The same from BikeChoice as it stands (a client's adopted setup), with the
// profile's skins and options.
NetPlayerSettings CurrentNetPlayerSettings(const ProfileRecord& profile);
// Takes the host's bike setup into BikeChoice as custom values 1-4 and the
// first preset they match (else custom). Values that are not numbers count as 0.
void AdoptHostBikeSetup(const uint8_t setup[NET_SETUP_BYTES]);
