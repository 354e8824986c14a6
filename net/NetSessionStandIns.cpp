/*
 * Reports success for each hosted game and ignores stop requests.
 */
#include "net/NetSessionStandIns.h"

int32_t RegisterHostedGame(const char*) { return 0; }

void StopHostDirectoryThread() {}
