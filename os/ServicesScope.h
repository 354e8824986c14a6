// For tests: installs a services record for the length of a scope and puts
// the previous one back afterwards.
#pragma once

#include "os/Services.h"

namespace os {

class ServicesScope {
public:
    explicit ServicesScope(const Services& installed) : saved_(GetServices()) { GetServices() = installed; }
    ~ServicesScope() { GetServices() = saved_; }
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

private:
    Services saved_;
};

}  // namespace os
