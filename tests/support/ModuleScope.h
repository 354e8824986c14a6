// A module taken through its lifecycle for the length of a scope: its state
// is reset on entry and again on every way out, after a failed ASSERT too, so
// no test sees what the one before it left.
#pragma once

#include "world/ObjectManager.h"

#include <functional>
#include <utility>

namespace testsupport {

class ModuleScope {
public:
    // `reset` puts the module's state record back to its start values,
    // releasing what it holds; it must be safe on a record never started.
    explicit ModuleScope(std::function<void()> reset) : reset_(std::move(reset)) { reset_(); }
    ~ModuleScope() { reset_(); }
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

private:
    std::function<void()> reset_;
};

// The object manager started on a sector grid box (the game's by default)
// for the scope and shut down when it ends.
class ObjectManagerScope {
public:
    struct Box {
        uint32_t cellsX = 1, cellsY = 1, cellsZ = 1;
        float minX = -4100.0f, minY = -4100.0f, minZ = -2000.0f;
        float maxX = 8100.0f, maxY = 8100.0f, maxZ = 7000.0f;
    };
    ObjectManagerScope() : ObjectManagerScope(Box{}) {}
    explicit ObjectManagerScope(const Box& b)
        : reset_([] { ShutdownObjectManager(); }),
          started_(InitObjectManager(0, b.cellsX, b.cellsY, b.cellsZ, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ) ==
                   0) {}

    bool Started() const { return started_; }

private:
    ModuleScope reset_;
    bool started_;
};

}  // namespace testsupport
