// The network screens: the game lists (9 and 15), hosting (10) and the lobby (13).
#pragma once

void InstallNetworkScreens();
