// The kit's start and end as the program sees them.
#pragma once

namespace QELAPI {
// Stops the kit's threads and closes its sockets; the kit starts again on its
// next use. Called once at program end, after the network session is down.
bool ShutdownClientKit();
}  // namespace QELAPI
