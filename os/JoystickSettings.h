// Opens the desktop's joystick settings program, where the player calibrates
// and tests the stick the game reads.
#pragma once

#include <cstdint>

namespace os {

class JoystickSettingsLauncher {
public:
    virtual ~JoystickSettingsLauncher() = default;
    // Starts the program; false when it could not start.
    virtual bool Launch() = 0;
};

// Runs "jstest-gtk" found on the PATH, without a shell and without arguments.
class SystemJoystickSettings final : public JoystickSettingsLauncher {
public:
    bool Launch() override;
};

// For tests: counts the launches and answers as told.
class RecordingJoystickSettings final : public JoystickSettingsLauncher {
public:
    bool Launch() override {
        ++launches;
        return starts;
    }
    int32_t launches = 0;
    bool starts = true;
};

}  // namespace os
