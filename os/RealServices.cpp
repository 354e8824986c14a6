#include "os/RealServices.h"

#include "os/Clock.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/Registry.h"
#include "os/sdl/SdlWindow.h"

#include <memory>

namespace os {

namespace {

struct Owned {
    std::unique_ptr<SystemClock> clock;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<SystemMessageBoxes> messageBoxes;
    std::unique_ptr<FileRegistry> registry;
    std::unique_ptr<HostPathResolver> paths;
};

Owned& Made() {
    static Owned owned;
    return owned;
}

template <typename Real, typename Member>
void Fill(std::unique_ptr<Real>& own, Member*& slot) {
    if (slot) return;
    own = std::make_unique<Real>();
    slot = own.get();
}

template <typename Real, typename Member>
void Drop(std::unique_ptr<Real>& own, Member*& slot) {
    if (own && slot == own.get()) slot = nullptr;
    own.reset();
}

}  // namespace

void CreateRealServices(Services& s) {
    Owned& o = Made();
    Fill(o.clock, s.clock);
    Fill(o.window, s.window);
    Fill(o.messageBoxes, s.messageBoxes);
    Fill(o.registry, s.registry);
    Fill(o.paths, s.paths);
}

void DestroyRealServices(Services& s) {
    Owned& o = Made();
    Drop(o.paths, s.paths);
    Drop(o.registry, s.registry);
    Drop(o.messageBoxes, s.messageBoxes);
    Drop(o.window, s.window);
    Drop(o.clock, s.clock);
}

}  // namespace os
