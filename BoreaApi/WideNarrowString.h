// A text kept narrow (Windows-1252 bytes) and wide (Unicode), each form made
// from the other once, when first asked for.
#pragma once

#include <cstdint>
#include <string>

std::wstring NarrowToWide(const std::string& narrow);
// Characters without a Windows-1252 byte become '?'.
std::string WideToNarrow(const std::wstring& wide);

class WideNarrowString {
public:
    explicit WideNarrowString(const char* narrow);
    explicit WideNarrowString(const std::wstring& wide);

    const std::wstring& GetWide();
    const std::string& GetNarrow();
    // 0 only narrow, 1 both (wide made), 2 only wide, 3 both (narrow made).
    uint8_t State() const { return state_; }

private:
    std::wstring wide_;
    std::string narrow_;
    uint8_t state_;
};
