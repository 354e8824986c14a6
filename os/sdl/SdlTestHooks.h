// Ways for tests to drive the SDL window without seeing SDL: a factory and
// synthetic events pushed onto SDL's own queue.
#pragma once

#include "os/Window.h"

#include <memory>

namespace os {

std::unique_ptr<Window> CreateSdlWindow();
bool HasSdlHandle(Window* window);

enum class TestKey { Backspace, Return, KeypadEnter, Escape, LetterA };
void PushSdlTestKey(TestKey key);
void PushSdlTestText(const char* utf8);
void PushSdlTestClose(Window* window);
void PushSdlTestMove(Window* window, int x, int y);
void PushSdlTestQuit();

}  // namespace os
