/*
 * Holds the one services record, created on first use.
 */
#include "os/Services.h"

namespace os {

Services& GetServices() {
    static Services services;
    return services;
}

}  // namespace os
