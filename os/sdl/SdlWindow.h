// The SDL side of the main window, for the os code that needs the handle (the
// GL device attaches its context to it). Only os/ includes this header.
#pragma once

#include "os/Window.h"

#include <SDL.h>

#include <deque>

namespace os {

class SdlWindow final : public Window {
public:
    ~SdlWindow() override;

    bool Create(const WindowDesc& desc) override;
    void Destroy() override;
    bool Exists() const override { return window_ != nullptr; }
    void SetTitle(const std::string& title) override;
    void SetSize(int width, int height) override;
    void GetSize(int& width, int& height) const override;
    void Show() override;
    void Activate() override;
    void Minimise() override;
    bool HasFocus() const override;
    void ShowCursor(bool shown) override;
    bool PollEvent(WindowEvent& event) override;
    void WaitEvent(uint32_t timeoutMs) override;
    void PostQuit() override;

    SDL_Window* Handle() const { return window_; }
    bool HasGl() const { return hasGl_; }

private:
    void Translate(const SDL_Event& e);

    SDL_Window* window_ = nullptr;
    bool videoStarted_ = false;
    bool hasGl_ = false;
    // Drivers without a window manager (offscreen) never report focus: there
    // a shown, unminimised window counts as focused.
    bool noWindowManager_ = false;
    bool shown_ = false;
    bool minimised_ = false;
    bool focused_ = false;      // only without a window manager
    bool cursorShown_ = true;
    std::deque<WindowEvent> pending_;
};

// The SDL window behind a Window, or null when it is not an SDL window or not created.
SDL_Window* GetSdlWindowHandle(Window* window);

// Code that needs the raw SDL events the window takes off the queue (input
// devices) registers here; the window hands each event to it before translating.
using SdlEventObserver = void (*)(const SDL_Event& event, void* user);
void SetSdlEventObserver(SdlEventObserver observer, void* user);

}  // namespace os
