/*
 * Matches newly pressed buttons, one code a press, against the table of the current mode.
 * SetComboMode changes the table but keeps the codes entered so far, so a sequence begun in one
 * mode can go on in another. Mode, codes and last buttons live in StuntGlobals, so there is one
 * sequence at a time.
 */
#include "sim/ComboTracker.h"

#include "sim/StuntState.h"

namespace {

// Within a table no entry is the beginning of another, so the first full match can be taken at
// once.
constexpr StuntComboEntry kMode0[] = {
    {{1, 1, 99, 0, 9}}, {{2, 2, 99, 0, 4}}, {{1, 4, 99, 0, 11}}, {{1, 8, 99, 0, 12}}, {{1, 2, 99, 0, 8}},
};
constexpr StuntComboEntry kMode1[] = {
    {{4, 1, 99, 0, 1}},  {{2, 4, 99, 0, 22}}, {{2, 8, 99, 0, 24}}, {{2, 1, 99, 0, 2}},
    {{4, 4, 99, 0, 10}}, {{8, 8, 99, 0, 19}}, {{2, 2, 99, 0, 21}},
};
constexpr StuntComboEntry kMode2[] = {
    {{1, 1, 99, 0, 5}},  {{2, 2, 99, 0, 7}},  {{1, 8, 99, 0, 3}},  {{4, 2, 99, 0, 14}},
    {{1, 2, 99, 0, 6}},  {{2, 8, 99, 0, 18}}, {{2, 1, 99, 0, 13}}, {{8, 1, 2, 99, 20}},
    {{4, 8, 2, 99, 16}}, {{8, 2, 1, 99, 23}}, {{4, 1, 8, 99, 15}}, {{8, 4, 1, 99, 17}},
};

// With the last buttons at 0, a button still held counts as a new press at the next feed.
void ClearSequence() {
    StuntGlobals.comboCount = 0;
    StuntGlobals.comboLastBits = 0;
}

}  // namespace

const StuntComboEntry* GetStuntComboTable(int32_t mode, int32_t* count) {
    switch (mode) {
        case 0: *count = sizeof kMode0 / sizeof kMode0[0]; return kMode0;
        case 1: *count = sizeof kMode1 / sizeof kMode1[0]; return kMode1;
        case 2: *count = sizeof kMode2 / sizeof kMode2[0]; return kMode2;
        default: *count = 0; return nullptr;
    }
}

int32_t GetComboMode() { return StuntGlobals.comboMode; }
void SetComboMode(int32_t mode) { StuntGlobals.comboMode = mode; }
void ResetCombo() { ClearSequence(); }

int32_t FeedComboButtons(int32_t bits) {
    StuntProcessState& g = StuntGlobals;
    bits &= 0xFF;
    if (bits == g.comboLastBits) return COMBO_WAITING;
    if (bits == 0) {
        g.comboLastBits = 0;
        return COMBO_WAITING;
    }
    // Only buttons that were up before count: holding 8 and adding 1 gives bits 9 and code 1.
    const int32_t code = bits & ~g.comboLastBits & 0x0F;
    g.comboLastBits = bits;
    int32_t count = 0;
    const StuntComboEntry* table = GetStuntComboTable(g.comboMode, &count);
    if (!table || g.comboCount >= COMBO_MAX_CODES) {
        ClearSequence();
        return COMBO_NONE;
    }
    g.comboCodes[g.comboCount++] = code;
    bool prefix = false;
    for (int32_t e = 0; e < count; ++e) {
        const int32_t* w = table[e].words;
        bool same = true;
        for (int32_t i = 0; i < g.comboCount && same; ++i) same = w[i] == g.comboCodes[i];
        if (!same) continue;
        // In mode 2 the codes 8, 1 find w[2] = 2 and wait for more; a third code 2 finds w[3] = 99
        // and returns 20.
        if (w[g.comboCount] == COMBO_END) {
            ClearSequence();
            return w[4];
        }
        prefix = true;
    }
    if (prefix) return COMBO_WAITING;
    ClearSequence();
    return COMBO_NONE;
}
