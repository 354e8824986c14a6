// A scripted player for the front end's menus: installed over the frame's
// input poll, it waits for screens, points into items, presses, drags and
// releases the left button, holds menu keys and types, one action at a time.
// Positions come from the items' hit rectangles of the last drawn frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/Menu.h"

namespace menutest {

struct MenuDriver {
    // An action is done when it returns true; it is then dropped.
    using Action = std::function<bool()>;
    std::deque<Action> script;
    std::function<void()> savedPoll;
    std::vector<int32_t> screensSeen;  // each screen change, in order
    int32_t polls = 0;
    int32_t limit = 200000;            // polls before the loop is ended
    int32_t heldKey = -1;

    void Install() {
        savedPoll = Frame.pollInput;
        Frame.pollInput = [this] {
            if (savedPoll) savedPoll();
            Poll();
        };
    }
    void Uninstall() {
        if (savedPoll) Frame.pollInput = savedPoll;
        savedPoll = nullptr;
    }
    static int32_t ScreenNumber() {
        for (int32_t s = 0; s < SCREEN_COUNT; ++s)
            if (CurrentScreen == &Screens[s]) return s;
        return -1;
    }
    void Poll() {
        ++polls;
        const int32_t s = ScreenNumber();
        if (screensSeen.empty() || screensSeen.back() != s) screensSeen.push_back(s);
        if (heldKey >= 0) MenuKeyFlags[heldKey] = 1;
        if (polls > limit) {
            RequestLoopExit(1);
            return;
        }
        // One action a poll, so a press and its release reach different steps.
        if (!script.empty() && script.front()()) script.pop_front();
    }
    bool Done() const { return script.empty(); }

    // ---- actions ----
    static bool Drawn(int32_t screen, int32_t item) {
        if (ScreenNumber() != screen) return false;
        const MenuItem& m = Screens[screen].items[item];
        return (m.flags & ITEM_HIDDEN) == 0 && m.hit[2] > m.hit[0];
    }
    static void PointAt(float fx, float fy) {
        MenuCursorX = static_cast<int32_t>(fx * 640.0f);
        MenuCursorY = static_cast<int32_t>(fy * 480.0f);
    }
    void WaitScreen(int32_t screen) {
        script.push_back([screen] { return ScreenNumber() == screen; });
    }
    // Press and release over the item (waits until it is shown on the screen).
    void Click(int32_t screen, int32_t item) {
        script.push_back([screen, item] {
            if (!Drawn(screen, item)) return false;
            const MenuItem& m = Screens[screen].items[item];
            PointAt((m.hit[0] + m.hit[2]) / 2, (m.hit[1] + m.hit[3]) / 2);
            MenuKeyFlags[MENU_KEY_MOUSE] = 1;
            return true;
        });
        Release();
    }
    // Press and release on a list's visible row (1-based).
    void ClickRow(int32_t screen, int32_t item, int32_t row) {
        script.push_back([screen, item, row] {
            if (ScreenNumber() != screen) return false;
            const MenuItem& m = Screens[screen].items[item];
            if (m.rowsPerUnit <= 0.0f) return false;
            PointAt(m.rows[0] + 0.01f, m.rows[1] + (static_cast<float>(row) - 0.5f) / m.rowsPerUnit);
            MenuKeyFlags[MENU_KEY_MOUSE] = 1;
            return true;
        });
        Release();
    }
    // Grabs a slider's knob and moves it by dx pixels, then lets go.
    void Drag(int32_t screen, int32_t item, int32_t dx, int32_t dy = 0) {
        script.push_back([screen, item] {
            if (!Drawn(screen, item)) return false;
            const MenuItem& m = Screens[screen].items[item];
            PointAt((m.hit[0] + m.hit[2]) / 2, (m.hit[1] + m.hit[3]) / 2);
            MenuKeyFlags[MENU_KEY_MOUSE] = 1;
            return true;
        });
        script.push_back([dx, dy] {
            MenuCursorX += dx;
            MenuCursorY += dy;
            MenuKeyFlags[MENU_KEY_MOUSE] = 1;
            return true;
        });
        Release();
    }
    void Release() {
        script.push_back([] {
            MenuKeyFlags[MENU_KEY_MOUSE] = 0;
            return true;
        });
    }
    // A menu key down for one poll.
    void Key(int32_t key) {
        script.push_back([key] {
            MenuKeyFlags[key] = 1;
            return true;
        });
        script.push_back([] { return true; });
    }
    void HoldKey(int32_t key) {
        script.push_back([this, key] {
            heldKey = key;
            return true;
        });
    }
    void ReleaseKey() {
        script.push_back([this] {
            heldKey = -1;
            return true;
        });
    }
    void Type(const std::string& text) {
        for (char c : text)
            script.push_back([c] {
                LastTypedChar = static_cast<uint8_t>(c);
                return true;
            });
    }
    void Then(std::function<void()> f) {
        script.push_back([f] {
            f();
            return true;
        });
    }
    void Idle(int32_t polls) {
        auto left = std::make_shared<int32_t>(polls);
        script.push_back([left] { return --*left <= 0; });
    }
};

}  // namespace menutest
