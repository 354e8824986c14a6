// Received rider states, one slot per player, and the messages the racers
// send. The receive thread stores states without a lock; each slot carries a
// sequence counter, so a reader on the main thread never takes a torn copy.
// Other messages that change racers are queued and run on the main thread by
// the handler the layers above register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t NET_RIDER_SLOTS = 8;
constexpr uint32_t NET_RIDER_STATE_BYTES = 144;
constexpr uint8_t GM_RIDER_STATE = 19;
constexpr uint8_t GM_START_GRID = 27;
constexpr uint8_t GM_STUNT_SCORE = 29;
constexpr uint32_t GM_HEADER_BYTES = 4;

// Own slot 1-8, 0 when not connected, -1 while the host has not assigned one.
int32_t GetLocalSlot();
// Sends message 19 to every player; clears the send-due flag. 0, or -1 for
// a size other than 144.
int32_t SendRiderState(uint32_t unused, const uint8_t* payload, uint32_t size);
// The clock of the newest state of slot 0-7 received since the last call
// (0: none), copied into `out`; slots outside 0-7 give 0.
uint32_t ReadRiderState(int32_t slot, uint8_t* out, uint32_t size);
int32_t SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed, uint32_t unused);

// Called by the receive side with a whole message. Malformed messages
// (short, wrong size, sender outside 1-8) are dropped. A state older than
// the slot's newest is dropped.
void ReceiveGameMessage(const uint8_t* message, size_t size);

// Main thread: runs the queued racer messages through the handler.
using GameMessageHandler = void (*)(const uint8_t* message, size_t size);
void SetRacerMessageHandler(GameMessageHandler handler);
void RunQueuedRacerMessages();

// Empties every slot and the queue.
void ResetRiderStateSlots();

// ---- In-process session for tests and tools ------------------------------------------------
struct FakeNetOutboxEntry {
    std::vector<uint8_t> bytes;
    int32_t slot;
    int32_t guaranteed;
};
// Starts a session (1 client, 2 host) with a tick period and own slot;
// messages sent go to the outbox.
void StartFakeNetSession(int32_t state, uint32_t tickPeriod, int32_t localSlot);
void StopFakeNetSession();
std::vector<FakeNetOutboxEntry>& FakeNetOutbox();
