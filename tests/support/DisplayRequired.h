// The test script runs the GTK window tests on a virtual X server and sets
// TRELK_REQUIRE_DISPLAY: there a missing display is a failure, elsewhere the
// tests skip.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool DisplayRequired() {
    const char* required = std::getenv("TRELK_REQUIRE_DISPLAY");
    return required && *required && std::strcmp(required, "0") != 0;
}

// Whether an X or Wayland display is named in the environment.
inline bool DisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace testsupport
