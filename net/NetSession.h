// The network session as the frame loop and shutdown see it. No transport is
// built yet, so there is never a session: the calls give the "no session"
// answers, and the network clock still advances for the code that reads it.
#pragma once

#include <cstdint>

constexpr uint32_t NET_TICK_LAN_MS = 100;
constexpr uint32_t NET_TICK_INTERNET_MS = 150;

// 0 no session, 1 client, 2 host.
int32_t GetNetSessionState();
// Nonzero while a joining player holds the race; always 0 without a transport.
int32_t IsPlayerPending();
void AdvanceNetClock(uint32_t stepMs);
uint32_t GetNetClock();
uint32_t GetNetTickPeriod();
int32_t IsNetSendDue();
// Ends any session; returns 0 (nothing to do without one).
int32_t ShutdownNetSession();
