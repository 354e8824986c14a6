/*
 * Computes each pixel on its own from its column and row: sky, pale stripe or ground is chosen
 * first, then the disc is painted over it.
 */
#include "patch/PatchModel.h"

namespace patch {

// A disc over a dirt track at dusk, in whole numbers.
void MakePatchPicture(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
    constexpr int W = 376, H = 136;
    *width = W;
    *height = H;
    rgb->assign(static_cast<size_t>(W) * H * 3, 0);
    constexpr int cx = W / 2, cy = 58, outer = 46, hole = 9;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // Hills: a triangle wave on the skyline.
            const int phase = (x * 3) % 160;
            // The height stays between 72 and 92: at x = 20 phase is 60 and hill is 92 - 15 = 77.
            // It is never zero, which the sky's divisions by it need.
            const int hill = 92 - (phase < 80 ? phase : 160 - phase) / 4;
            int r, g, b;
            if (y < hill) {
                r = 30 + 200 * y / hill;
                g = 40 + 100 * y / hill;
                b = 120 - 60 * y / hill;
            } else if (y >= 112 && y < 117) {
                r = 235, g = 225, b = 200;
            } else {
                const int t = (y - hill) * 100 / (H - hill + 1);
                r = 120 - t / 2, g = 75 - t / 3, b = 40 - t / 5;
            }
            const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            if (d2 <= outer * outer && d2 > hole * hole) {
                // Silver, with a rainbow sheen by angle quadrant.
                const int shade = 170 + (dx + dy) / 2;
                r = shade + (dx > 0 ? 30 : 0);
                g = shade + (dy > 0 ? 25 : 0);
                b = shade + (dx < 0 && dy < 0 ? 40 : 10);
                if (d2 > (outer - 2) * (outer - 2) || d2 < (hole + 2) * (hole + 2)) r = g = b = 90;
            }
            auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            // Rows follow each other from the top without padding, three bytes a pixel: x = 2, y =
            // 1 starts at byte (376 + 2) * 3 = 1134.
            uint8_t* p = rgb->data() + (static_cast<size_t>(y) * W + x) * 3;
            p[0] = clamp(r);
            p[1] = clamp(g);
            p[2] = clamp(b);
        }
    }
}

}  // namespace patch
