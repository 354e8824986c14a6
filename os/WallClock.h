// Seconds of the wall clock since 1970, in 64 bits. Certificates are stamped
// with the servers' clock, so what expires when is judged against this one;
// tests put a clock of their own in its place.
#pragma once

#include <cstdint>

namespace os {

using WallSecondsSource = int64_t (*)();

int64_t WallSeconds();
// Null puts the system clock back.
void SetWallSecondsSource(WallSecondsSource source);

}  // namespace os
