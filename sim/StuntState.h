// The stunt code's process-wide state: the combo matcher's mode, code
// sequence and last buttons, and the balance wobble's redirection counter,
// which every body's wobble shares. One record, reset at race start.
#pragma once

#include <cstdint>

constexpr int32_t COMBO_MAX_CODES = 3;
constexpr int32_t WOBBLE_REDIRECTION_PERIOD = 20;

struct StuntProcessState {
    int32_t comboMode = 0;
    int32_t comboCodes[COMBO_MAX_CODES] = {};
    int32_t comboCount = 0;
    int32_t comboLastBits = 0;
    int32_t wobbleCounter = WOBBLE_REDIRECTION_PERIOD;
    int32_t wobblePeriod = WOBBLE_REDIRECTION_PERIOD;
};
extern StuntProcessState StuntGlobals;

void ResetStuntState();
