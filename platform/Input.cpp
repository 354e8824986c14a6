#include "platform/Input.h"

int32_t InitInput(void*, os::Window*) { return INPUT_E_FAIL; }
void ReleaseInput() {}
int32_t SetInputActive(int32_t) { return 1; }
void PollInput() {}
int32_t BindKey(const KeyBinding*) { return 0; }
int32_t UnbindKey(const KeyBinding*) { return 0; }
void FirePressBindings(KeyBinding*) {}
void FireReleaseBindings(KeyBinding*) {}
void GetMouseDelta(int32_t* x, int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
void GetJoystickState(int32_t* x, int32_t* y, int32_t* rz, int32_t* hats, int32_t* z) {
    if (x) *x = 0;
    if (y) *y = 0;
    if (rz) *rz = 0;
    if (z) *z = 0;
    if (hats)
        for (int i = 0; i < 4; ++i) hats[i] = -1;
}
int32_t GetFirstPressedCode() { return 0; }
int32_t ResetKeyEdges() { return 0; }
const KeyBinding* GetKeyBindings(int32_t) { return nullptr; }
