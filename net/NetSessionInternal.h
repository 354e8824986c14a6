// The session record shared by the session calls and the in-process session.
#pragma once

#include <cstdint>

struct NetSessionRecord {
    int32_t state = 0;
    uint32_t clock = 0;
    uint32_t tickPhase = 0;
    uint32_t tickPeriod = 100;
    int32_t sendDue = 0;
    int32_t localSlot = 0;
};
extern NetSessionRecord NetSession;
