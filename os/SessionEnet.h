// The session service on ENet. One thread owns the ENet host and the
// discovery socket; calls from other threads queue work for it and wake it
// through an eventfd. Events wait in a queue whose eventfd stays readable
// while any is left.
#pragma once

#include "os/SessionService.h"

#include <memory>

namespace os {

std::unique_ptr<SessionService> MakeEnetSession(const SessionNetSettings& settings);

// 127.0.0.x in network byte order, for sessions side by side on one machine.
uint32_t LoopbackAddress(uint8_t last);

}  // namespace os
