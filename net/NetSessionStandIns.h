// Stand-ins for the internet game directory the session calls: a hosted
// game is never listed, and there is no directory thread to stop.
#pragma once

#include <cstdint>

// The session calls tests set up sessions with (SetNetSessionStateForTest) live here.
#include "net/NetSession.h"

// 0: the hosted session counts as listed.
int32_t RegisterHostedGame(const char* password);
void StopHostDirectoryThread();
