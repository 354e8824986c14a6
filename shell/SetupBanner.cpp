// The picture across the top of the set-up dialog: an evening sky over a line
// of dirt hills, drawn in code so the program carries no image file for it.
#include <cmath>

#include "shell/SetupDialogModel.h"

void MakeSetupBanner(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
    constexpr uint32_t W = 440, H = 84;
    *width = W;
    *height = H;
    rgb->assign(static_cast<size_t>(W) * H * 3, 0);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const double fx = static_cast<double>(x) / W;
            const double ridge = 52.0 + 9.0 * std::sin(fx * 9.0) + 5.0 * std::sin(fx * 23.0 + 1.0);
            const double track = 70.0 + 4.0 * std::sin(fx * 5.0 + 0.5);
            uint8_t r, g, b;
            if (y < ridge) {  // sky: deep blue to orange at the horizon
                const double t = y / ridge;
                r = static_cast<uint8_t>(30 + 220 * t);
                g = static_cast<uint8_t>(40 + 110 * t);
                b = static_cast<uint8_t>(120 - 60 * t);
            } else if (std::fabs(y - track) < 2.5) {  // the track line
                r = 235;
                g = 225;
                b = 200;
            } else {  // dirt
                const double t = (y - ridge) / (H - ridge + 1.0);
                r = static_cast<uint8_t>(120 - 50 * t);
                g = static_cast<uint8_t>(75 - 30 * t);
                b = static_cast<uint8_t>(40 - 20 * t);
            }
            uint8_t* p = rgb->data() + (static_cast<size_t>(y) * W + x) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}
