#include "net/NetSession.h"

#include "net/NetSessionInternal.h"
#include "net/NetSessionStandIns.h"

NetSessionRecord NetSession;

namespace {
NetSessionRecord& Session = NetSession;
}  // namespace

int32_t GetNetSessionState() { return Session.state; }

int32_t IsPlayerPending() { return 0; }

void AdvanceNetClock(uint32_t stepMs) {
    Session.clock += stepMs;
    if (Session.tickPeriod == 0) Session.tickPeriod = NET_TICK_LAN_MS;
    const uint32_t phase = Session.tickPhase + stepMs;
    Session.sendDue = phase >= Session.tickPeriod ? 1 : 0;
    Session.tickPhase = phase % Session.tickPeriod;
}

uint32_t GetNetClock() { return Session.clock; }

uint32_t GetNetTickPeriod() { return Session.tickPeriod; }

int32_t IsNetSendDue() { return Session.sendDue; }

int32_t ShutdownNetSession() {
    if (Session.state == 0) return 0;
    Session.state = 0;
    ++NetSessionStandIn.shutdowns;
    return 0;
}
