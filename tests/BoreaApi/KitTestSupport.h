// Shared pieces of the kit's socket tests: the real table (optionally behind
// the fault injector) installed for one test, and a 5 s watchdog.
#pragma once

#include "BoreaApi/ClientKit.h"
#include "BoreaApi/IPSocket.h"
#include "os/LoopbackPeer.h"
#include "os/Services.h"
#include "os/SocketTable.h"
#include "os/SocketTableFaulty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program when a test hangs instead of letting CI wait.
class Watchdog {
public:
    explicit Watchdog(int ms = os::PEER_WATCHDOG_MS * 2) {
        thread_ = std::thread([this, ms] {
            std::unique_lock<std::mutex> g(m_);
            if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return done_; })) {
                std::fprintf(stderr, "watchdog: test hangs\n");
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> g(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override { os::GetServices().sockets = &faulty; }
    void TearDown() override {
        EXPECT_TRUE(QELAPI::ShutdownClientKit());
        EXPECT_EQ(QELAPI::GetWinsockIfMade(), nullptr) << "a socket outlived its test";
        os::GetServices().sockets = nullptr;
    }

    static QELAPI::IPSocket::Address Loopback(uint16_t port) {
        return QELAPI::IPSocket::Address(0x0100007Fu, port);  // 127.0.0.1 in network order
    }

    os::PosixSocketTable real;
    os::FaultySocketTable faulty{real};
    Watchdog watchdog;
};

// Waits for a condition set by a completion, up to the peer's watchdog.
template <typename Pred>
bool Eventually(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(os::PEER_WATCHDOG_MS);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
