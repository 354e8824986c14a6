#include "net/NetSessionStandIns.h"

#include "net/NetSessionInternal.h"

NetSessionStandInRecord NetSessionStandIn;

void SetNetSessionStateForTest(int32_t state) { NetSession.state = state == 1 || state == 2 ? state : 0; }

int32_t IsNetSessionInitialised() { return NetSession.state != 0 ? 1 : 0; }

void PublishPlayerSettings(const NetPlayerSettings& settings) {
    NetSessionStandIn.last = settings;
    ++NetSessionStandIn.published;
}
