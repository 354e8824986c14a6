// One frame's input poll with a race's worth of bindings (two per action plus
// the camera keys), with keys going down and up every frame.
#include "os/InputScripted.h"
#include "os/Services.h"
#include "platform/Input.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PollInputFortyBindings(benchmark::State& state) {
    os::ScriptedInputSource source;
    source.present[2] = true;
    os::GetServices().input = &source;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    static int32_t flags[40];
    for (int i = 0; i < 40; ++i) {
        const int32_t code = i < 32 ? 2 + i : 260 + (i - 32);
        KeyBinding b{7, &flags[i], code};
        BindKey(&b);
    }
    int frame = 0;
    for (auto _ : state) {
        const bool down = (frame++ & 1) != 0;
        for (int i = 0; i < 8; ++i) {
            if (down)
                source.PressKey(2 + i * 4);
            else
                source.ReleaseKey(2 + i * 4);
        }
        source.SetJoystickButton(frame & 7, down);
        PollInput();
        benchmark::DoNotOptimize(flags);
    }
    ReleaseInput();
    SetInputActive(0);
    os::GetServices().input = nullptr;
}
BENCHMARK(BM_PollInputFortyBindings);

}  // namespace
