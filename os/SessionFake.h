// Sessions in memory: a network object stands for the wire, and sessions
// made on it host, join and exchange messages at once, with the same rules
// as the real service (the host stamps senders, a client speaks only for its
// own players). A filter can drop chosen messages.
#pragma once

#include "os/SessionService.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace os {

class FakeSession;

class FakeSessionNetwork {
public:
    // (from, to, bytes) of a message about to be delivered; true drops it.
    using DropFilter = std::function<bool(SessionPlayerId, SessionPlayerId, const std::vector<uint8_t>&)>;
    void SetDropFilter(DropFilter filter);
    std::unique_ptr<SessionService> MakeSession(uint32_t address);

private:
    friend class FakeSession;
    struct Player {
        std::string name;
        std::vector<uint8_t> data;
        FakeSession* owner;
    };
    struct Hosted {
        FakeSession* host = nullptr;
        SessionHostParams params;
        SessionGuid instance{};
        std::vector<FakeSession*> members;  // the host first
        std::map<SessionPlayerId, Player> players;
        SessionPlayerId nextId = 1;
    };
    std::mutex mutex_;
    std::map<uint32_t, Hosted> hosted_;  // by host address
    DropFilter drop_;
    uint32_t instances_ = 0;
};

}  // namespace os
