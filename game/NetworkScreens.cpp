/*
 * Passes the installation on to the session list, host and lobby screens.
 */
#include "game/NetworkScreens.h"

#include "game/HostGameScreen.h"
#include "game/LobbyScreen.h"
#include "game/SessionListScreen.h"

void InstallNetworkScreens() {
    InstallSessionListScreens();
    InstallHostGameScreen();
    InstallLobbyScreen();
}
