// Until the front end exists: what its start does with the volumes, the
// opening movies and the menu music, the music of a ride, and the movie at quit.
#pragma once

// Remembers the user's volumes, applies the settings' ones, plays the
// opening movies and starts the menu music (track 1, looping).
void FrontEndMediaStart();
// A random track from 2 on, followed by further random ones.
void RideMusicStart();
// Stops the music, plays the outro and puts the user's volumes back.
void FrontEndMediaQuit();
