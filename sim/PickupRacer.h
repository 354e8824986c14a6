// The racers' side of the pickups: the world asks through these whether a
// racer is the local player's and hands it the message to show.
#pragma once

// Idempotent; every racer creation makes sure it is done.
void LinkPickupsToRacers();
